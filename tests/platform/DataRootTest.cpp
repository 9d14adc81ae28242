#include "platform/DataRoot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "platform/Commands.h"
#include "platform/I2c.h"
#include "platform/Random.h"
#include "tests/support/TempRoot.h"

TEST(DataRoot, SystemPathsResolveUnderTheRoot) {
    testsupport::TempRoot root;
    EXPECT_EQ(platform::hostPath("/mnt/sd/library"), root.path() + "/mnt/sd/library");
    EXPECT_EQ(platform::hostPath("/dev/rtp1"), root.path() + "/dev/rtp1");
    EXPECT_EQ(platform::hostPath("relative/x"), "relative/x");
    // A name that climbs never leaves the root.
    EXPECT_EQ(platform::hostPath("/mnt/sd/library/../../../../etc/passwd"),
              root.path() + "/etc/passwd");
    EXPECT_EQ(platform::hostPath("/mnt/sd/./library"), root.path() + "/mnt/sd/library");
    EXPECT_EQ(platform::dataRoot(), root.path());
}

// A root replaced from another thread while paths are resolved: every path is whole under one
// of the roots, never a mix or freed memory (the sanitizer build shows the latter).
TEST(DataRoot, ReplacingTheRootWhileResolvingIsSafe) {
    testsupport::TempRoot keep;
    // Longer than any short-string buffer, so each replacement frees the old characters.
    const std::string a = keep.path() + "/first-root-with-a-long-enough-name";
    const std::string b = keep.path() + "/second-root-with-an-even-longer-name-here";
    platform::setDataRoot(a);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 0; i < 20000; ++i) platform::setDataRoot(i % 2 ? a : b);
        done = true;
    });
    int bad = 0;
    while (!done) {
        const std::string p = platform::hostPath("/mnt/sd");
        if (p != a + "/mnt/sd" && p != b + "/mnt/sd") ++bad;
    }
    setter.join();
    EXPECT_EQ(bad, 0);
    platform::setDataRoot(keep.path());
}

namespace {

namespace fs = std::filesystem;

// A folder outside the data root that a link inside it points at.
struct Outside {
    Outside() : path(fs::temp_directory_path() / ("pylon-outside-" + std::to_string(getpid()))) {
        fs::create_directories(path);
    }
    ~Outside() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void link(const std::string& target, const std::string& at) {
    fs::create_directories(fs::path(at).parent_path());
    fs::create_symlink(target, at);
}

}  // namespace

TEST(DataRoot, LinksInsideTheRootResolveInsideIt) {
    testsupport::TempRoot root;
    Outside outside;
    const std::string r = root.path();
    link(outside.path.string(), r + "/mnt/sd");
    link("../../../../..", r + "/mnt/up");
    link("b", r + "/loop/a");
    link("a", r + "/loop/b");
    link("/mnt/sd", r + "/mnt/again");
    struct Case {
        const char* path;
        platform::FinalLink last;
        std::string expected;
    };
    const Case cases[] = {
        // An absolute target is a system path: it lands under the root.
        {"/mnt/sd/library/x", platform::FinalLink::Follow,
         r + outside.path.string() + "/library/x"},
        {"/mnt/again/x", platform::FinalLink::Follow, r + outside.path.string() + "/x"},
        // A relative target climbs no further than the root.
        {"/mnt/up/etc/passwd", platform::FinalLink::Follow, r + "/etc/passwd"},
        // Kept as a name: removing it removes the link.
        {"/mnt/sd", platform::FinalLink::Keep, r + "/mnt/sd"},
        {"/loop/a/x", platform::FinalLink::Follow, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::hostPath(c.path, c.last), c.expected) << c.path;
}

TEST(DataRoot, PrepareCreatesAPrivateRootAndRefusesOneOthersCanReach) {
    testsupport::TempRoot parent;
    const std::string r = parent.path() + "/root";
    platform::setDataRoot(r);
    EXPECT_EQ(platform::prepareDataRoot(), "");
    for (const std::string& folder : {r, r + "/dev"}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_EQ(platform::prepareDataRoot(), "") << "checked again on the next start";

    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    const Case cases[] = {
        {"group-writable root", [&] { chmod(r.c_str(), 0770); }, [&] { chmod(r.c_str(), 0700); }},
        {"world-writable dev", [&] { chmod((r + "/dev").c_str(), 0757); },
         [&] { chmod((r + "/dev").c_str(), 0700); }},
        {"dev a link",
         [&] {
             fs::rename(r + "/dev", r + "/real-dev");
             fs::create_symlink(r + "/real-dev", r + "/dev");
         },
         [&] {
             fs::remove(r + "/dev");
             fs::rename(r + "/real-dev", r + "/dev");
         }},
        {"root of another user", [&] { chown(r.c_str(), 65534, 65534); },
         [&] { chown(r.c_str(), geteuid(), getegid()); }},
        {"dev of another user", [&] { chown((r + "/dev").c_str(), 65534, 65534); },
         [&] { chown((r + "/dev").c_str(), geteuid(), getegid()); }},
    };
    for (const Case& c : cases) {
        if (geteuid() != 0 && std::string(c.what).find("another user") != std::string::npos)
            continue;  // only root can hand a folder to someone else
        c.spoil();
        EXPECT_NE(platform::prepareDataRoot(), "") << c.what;
        c.mend();
        EXPECT_EQ(platform::prepareDataRoot(), "") << c.what;
    }
    platform::setDataRoot(parent.path());
}

// Every folder and link on the way to the root is checked, as ssh's strict modes do: another
// user who can change a folder on it, or swap a link on it, could put their own folder in
// its place while the program runs. A sticky shared folder (as /tmp) may be passed through,
// but a link in it is refused; a link in a folder of our own (a linked home) is fine.
TEST(DataRoot, EveryFolderAndLinkOnTheWayToTheRootIsChecked) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can hand a folder to another user";
    testsupport::TempRoot keep;
    const std::string b = keep.path();
    constexpr uid_t OTHER = 12345;
    auto folder = [](const std::string& path, mode_t mode, uid_t owner = geteuid()) {
        fs::create_directories(path);
        chmod(path.c_str(), mode);
        chown(path.c_str(), owner, getegid());
    };
    folder(b + "/private", 0700);
    folder(b + "/home", 0700);
    folder(b + "/shared", 01777);
    folder(b + "/theirs", 0755, OTHER);
    folder(b + "/group", 0775);
    folder(b + "/open", 0777);
    folder(b + "/group/deeper", 0755);
    fs::create_symlink(b + "/private", b + "/shared/link");
    fs::create_symlink(b + "/private", b + "/home/data");
    fs::create_symlink(b + "/theirs", b + "/home/other");
    fs::create_symlink("../shared/link", b + "/home/via-shared");
    const std::string tmpLink =
        fs::temp_directory_path().string() + "/pylon-link-" + std::to_string(getpid());
    fs::create_symlink(b + "/private", tmpLink);

    struct Case {
        std::string root;
        std::string refusal;  // what the message starts with; empty when the root is fine
    };
    const Case cases[] = {
        {b + "/private/root", ""},
        {b + "/shared/root", ""},
        {b + "/home/data/root", ""},
        {b + "/theirs/root", b + "/theirs: owned by another user"},
        {b + "/group/deeper/root", b + "/group: writable by group or others"},
        {b + "/open/root", b + "/open: writable by group or others"},
        {b + "/shared/link/root", b + "/shared/link: a link in a folder others can write"},
        {tmpLink + "/root", tmpLink + ": a link in a folder others can write"},
        {b + "/home/other/root", b + "/theirs: owned by another user"},
        {b + "/home/via-shared/root", b + "/shared/link: a link in a folder others can write"},
    };
    for (const Case& c : cases) {
        platform::setDataRoot(c.root);
        const std::string problem = platform::prepareDataRoot();
        if (c.refusal.empty())
            EXPECT_EQ(problem, "") << c.root;
        else
            EXPECT_EQ(problem.rfind(c.refusal, 0), 0u) << c.root << ": " << problem;
    }
    fs::remove(tmpLink);
    platform::setDataRoot(b);
}

TEST(DataRoot, WithoutRootOrHomeTheUsersOwnHomeHoldsTheRoot) {
    testsupport::TempRoot keep;
    const char* savedRoot = std::getenv(platform::DATA_ROOT_ENV);
    const char* savedHome = std::getenv("HOME");
    const std::string root = savedRoot ? savedRoot : "", home = savedHome ? savedHome : "";
    unsetenv(platform::DATA_ROOT_ENV);
    unsetenv("HOME");
    platform::setDataRoot("");
    const std::string fallback = platform::dataRoot();
    if (savedRoot) setenv(platform::DATA_ROOT_ENV, root.c_str(), 1);
    if (savedHome) setenv("HOME", home.c_str(), 1);
    platform::setDataRoot(keep.path());

    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    if (std::string(pw->pw_dir) != "/")
        EXPECT_EQ(fallback, std::string(pw->pw_dir) + "/.local/share/pylon-engine/root");
    else
        EXPECT_EQ(fallback, "/tmp/pylon-engine-" + std::to_string(geteuid()));
}

// Files under the root are opened without following a link and without waiting: a FIFO planted
// where a device or list is expected fails at once (a child process, so a hang shows as a
// failure and not a stuck test run).
TEST(DataRoot, PlantedFifosAndLinksAreRefusedAtOnce) {
    testsupport::TempRoot root;
    Outside outside;
    const std::string r = root.path();
    fs::create_directories(r + "/dev");
    fs::create_directories(r + "/proc");
    ASSERT_EQ(mkfifo((r + "/dev/urandom").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((r + "/dev/i2c-0").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((r + "/proc/mounts").c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            alarm(5);
            std::uint8_t bytes[8];
            const bool random = platform::readRandomBytes(bytes, sizeof bytes);
            const int dac = platform::i2cOpen("/dev/i2c-0", O_WRONLY);
            const int mounted = platform::commands().mountCheck("usb0");
            _exit(!random && dac == -1 && mounted == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // A list reached through a link outside the root is not read.
    std::ofstream(outside.path / "mounts") << "/dev/sda1 /media/usb0 vfat rw 0 0\n";
    fs::remove(r + "/proc/mounts");
    fs::create_symlink(outside.path / "mounts", r + "/proc/mounts");
    EXPECT_EQ(platform::commands().mountCheck("usb0"), 1);
    EXPECT_EQ(platform::openRootFile("/proc/mounts", O_RDONLY), -1);
    platform::commands().reset();
}

namespace {

// The seam's folder lock fails with this; the lock file's goes through flock, or fails too.
std::atomic<int> gFolderLockError{0};
std::atomic<bool> gFileLockFails{false};

int failingLock(int fd, int operation) {
    struct stat st {};
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (folder || gFileLockFails) {
        errno = folder ? gFolderLockError.load() : ENOLCK;
        return -1;
    }
    return ::flock(fd, operation);
}

struct LockSeam {
    explicit LockSeam(int folderError, bool fileFails = false) {
        gFolderLockError = folderError;
        gFileLockFails = fileFails;
        platform::setLockCallForTest(&failingLock);
    }
    ~LockSeam() { platform::setLockCallForTest(nullptr); }
};

}  // namespace

// Only a lock another holder has means another instance: a second hold in this process (a lock
// of its own open file) is refused as one, on the folder and on the lock file alike.
TEST(DataRoot, OnlyALockHeldElsewhereMeansAnotherInstance) {
    testsupport::TempRoot root;
    std::string problem;
    ASSERT_EQ(platform::lockDataRoot(problem), platform::RootLock::Held) << problem;
    EXPECT_FALSE(fs::exists(root.path() + "/" + platform::LOCK_FILE)) << "the folder held it";
    EXPECT_EQ(platform::lockDataRoot(problem), platform::RootLock::InUse);
    EXPECT_EQ(problem, root.path() + ": another instance runs on it");
}

// Where the folder cannot be locked, the lock file in the root takes its place: created
// owner-only, held, and a second hold is another instance.
TEST(DataRoot, AFolderThatCannotBeLockedFallsBackToALockFile) {
    for (const int error : {ENOLCK, EOPNOTSUPP, EBADF}) {
        SCOPED_TRACE(std::strerror(error));
        testsupport::TempRoot root;
        const LockSeam seam(error);
        const std::string file = root.path() + "/" + platform::LOCK_FILE;
        std::string problem;
        ASSERT_EQ(platform::lockDataRoot(problem), platform::RootLock::Held) << problem;
        struct stat st {};
        ASSERT_EQ(lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(platform::lockDataRoot(problem), platform::RootLock::InUse);
        EXPECT_EQ(problem, root.path() + ": another instance runs on it");
    }
}

// Where neither lock can be had, the start is refused, naming both failures; a lock file that
// is not an owner-only file of ours (a link, another's mode) is never used or written through.
TEST(DataRoot, WhereNeitherLockCanBeTakenItSaysWhatFailed) {
    testsupport::TempRoot root;
    Outside outside;
    const std::string file = root.path() + "/" + platform::LOCK_FILE;
    std::string problem;
    {
        const LockSeam seam(ENOLCK, true);
        EXPECT_EQ(platform::lockDataRoot(problem), platform::RootLock::Failed);
        EXPECT_EQ(problem, root.path() +
                               ": cannot be locked (the folder: " + std::strerror(ENOLCK) +
                               "; the lock file " + file + ": " + std::strerror(ENOLCK) + ")");
    }
    const LockSeam seam(EOPNOTSUPP);
    fs::remove(file);
    const fs::path target = outside.path / "target";
    std::ofstream(target) << "outside";
    fs::create_symlink(target, file);
    EXPECT_EQ(platform::lockDataRoot(problem), platform::RootLock::Failed);
    EXPECT_NE(problem.find(file + ": " + std::strerror(ELOOP)), std::string::npos) << problem;
    fs::remove(file);
    ASSERT_TRUE(std::ofstream(file).good());
    fs::permissions(file, fs::perms(0644));
    EXPECT_EQ(platform::lockDataRoot(problem), platform::RootLock::Failed);
    EXPECT_NE(problem.find("not an owner-only file of this user"), std::string::npos) << problem;
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
}
