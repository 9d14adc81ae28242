/*
 * Forks and executes a program with its standard output and error on two pipes, and collects what
 * arrives in two strings. Nothing reads in the background: bytes move only while a wait function
 * runs the pump loop, which serves both pipes. A descriptor of -1 marks a stream that is closed,
 * and a process id of -1 a child that is not running or already reaped.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = env;

    pid_ = fork();
    if (pid_ == 0) {
        // The copies made by dup2 lack the close-on-exec flag, so they survive execv while the
        // original pipe ends close by themselves.
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // putenv keeps the pointer it is given, so the strings must stay alive in envStore until
        // execv.
        for (auto& e : envStore) putenv(e.data());
        execv(program.c_str(), argv.data());
        // Unlike exit, this does not flush stdio buffers inherited from the parent, which would
        // print their content twice.
        _exit(127);
    }
    // While the parent held a write end, its reads would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

bool ChildProcess::pump(int timeoutMs) {
    // poll skips negative descriptors, so a closed stream can keep its place in the array.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0) return false;
    bool any = false;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
            (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
            any = true;
        } else {
            close(fds[i].fd);
            (i == 0 ? outFd_ : errFd_) = -1;
        }
    }
    return any || outFd_ >= 0 || errFd_ >= 0;
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return waitFor(out_, text, timeout);
}

bool ChildProcess::waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    return waitFor(err_, text, timeout);
}

bool ChildProcess::waitFor(const std::string& stream, const std::string& text,
                           std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Searching from the start finds text split across two reads, and text captured by an earlier
    // wait.
    while (stream.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (outFd_ < 0 && errFd_ < 0)) return false;
        pump(static_cast<int>(left.count()));
    }
    return true;
}

void ChildProcess::sendSignal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

void ChildProcess::closeOutput() {
    if (outFd_ >= 0) close(outFd_);
    outFd_ = -1;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    // Draining comes first because a child blocked on a full pipe could not exit.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while ((outFd_ >= 0 || errFd_ >= 0) && std::chrono::steady_clock::now() < deadline) pump(50);
    int status = 0;
    if (pid_ <= 0) return -1;
    // A child that outlives the time-out is killed, so a hang fails the test instead of CI.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        usleep(10000);
    }
    // The id may be reused once reaped, so the destructor and sendSignal must no longer see it.
    pid_ = -1;
    // An exit with 3 gives 3; death by SIGKILL gives -9.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

}  // namespace testsupport
