// Runs a program as a child process with captured standard output and error, for tests of the
// built pylon-engine program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
  public:
    // Starts program with args (not including argv[0]) and extra "NAME=value" environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads standard output until it contains text; false on time-out or end of output.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    // The same for standard error.
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout);
    void sendSignal(int signal);
    // Closes the reading end of standard output, as a reader that went away; what the child
    // wrote until then stays in out().
    void closeOutput();
    // Waits for the exit, draining both outputs; returns the exit status, or -signal.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    pid_t pid() const { return pid_; }

  private:
    bool pump(int timeoutMs);
    bool waitFor(const std::string& stream, const std::string& text,
                 std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
};

}  // namespace testsupport
