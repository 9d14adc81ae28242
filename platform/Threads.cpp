/*
 * Starts threads from a settings record and keeps their long names. startThread builds the
 * attributes step by step, passing results through checked(), where a test can swap in an error.
 * Set-up errors end the process through fatal(), while a refused policy or CPU leads to a second
 * attempt with plain attributes. Names live in a fixed table under one mutex, the armed test
 * failure under another.
 */
#include "platform/Threads.h"
#include "platform/BlockingReport.h"
#include "platform/FailureExit.h"

#include <error.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

constexpr std::size_t MAX_NAMED = 64;
constexpr std::size_t NAME_BYTES = 64;
constexpr std::size_t KERNEL_NAME = 15;

struct NamedThread {
    std::atomic<bool> used{false};
    pthread_t thread{};
    char name[NAME_BYTES] = {};
};

// A slot is not freed when its thread ends; a later thread whose handle compares equal takes it
// over on naming itself.
std::array<NamedThread, MAX_NAMED> gNames;
std::mutex gNamesMutex;

std::atomic<bool> gRealtimeAllowed{true};
// Whether a refusal has been reported yet: the host refuses every real-time thread alike, so
// the first says it for all.
std::atomic<bool> gRefusalReported{false};
// Guards the three fields below; an empty gInjectCall means that no failure is armed.
std::mutex gInjectMutex;
char gInjectCall[16] = {};
char gInjectThread[64] = {};  // empty: any thread
int gInjectCode = 0;

bool realtimeAllowed() {
    if (!gRealtimeAllowed) return false;
    // Unset, empty and exactly "0" leave real time allowed; other values, "1" and "no" alike,
    // forbid it.
    const char* env = std::getenv("PYLON_NO_REALTIME");
    return !(env && *env && std::strcmp(env, "0") != 0);
}

// The injected code for this call of this thread's start, once; else the call's own result.
int checked(const char* thread, const char* call, int result) {
    std::lock_guard<std::mutex> lock(gInjectMutex);
    if (gInjectCall[0] && std::strcmp(gInjectCall, call) == 0 &&
        (gInjectThread[0] == '\0' || std::strcmp(gInjectThread, thread) == 0)) {
        // Disarmed before returning, so an injected create error does not also hit the
        // ordinary-thread attempt of the same start.
        gInjectCall[0] = '\0';
        return gInjectCode;
    }
    return result;
}

[[noreturn]] void fatal(int code, const char* text) {
    // Status 0 makes error() print and return, which leaves the exit itself to exitAfterFailure.
    error(0, code, "%s", text);
    exitAfterFailure(1);
}

}  // namespace

bool allowEveryCpu() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // The process id names the initial thread, which the bring-up never pins.
    if (sched_getaffinity(getpid(), sizeof cpus, &cpus) != 0) return false;
    return pthread_setaffinity_np(pthread_self(), sizeof cpus, &cpus) == 0;
}

void setRealtimeAllowed(bool allowed) {
    gRealtimeAllowed = allowed;
}

void rearmRefusalWarning() {
    gRefusalReported = false;
}

void injectThreadFailure(const char* call, int code, const char* creationName) {
    std::lock_guard<std::mutex> lock(gInjectMutex);
    std::snprintf(gInjectCall, sizeof gInjectCall, "%s", call);
    std::snprintf(gInjectThread, sizeof gInjectThread, "%s", creationName);
    gInjectCode = code;
}

pthread_t startThread(const ThreadSettings& settings, void* (*entry)(void*), void* arg) {
    reportBlocking("thread start");
    char stackText[96];
    if (settings.stackFailureText)
        std::snprintf(stackText, sizeof stackText, "%s", settings.stackFailureText);
    else
        std::snprintf(stackText, sizeof stackText, "pthread_setstacksize(%s)",
                      settings.creationName);
    char createText[96];
    std::snprintf(createText, sizeof createText, "pthread_create(%s)", settings.creationName);

    const auto check = [&settings](const char* call, int result) {
        return checked(settings.creationName, call, result);
    };
    pthread_attr_t attr;
    int rc = check("init", pthread_attr_init(&attr));
    if (rc) fatal(rc, "pthread_attr_init()");
    // Without this the new thread inherits its creator's scheduling, and the policy and priority
    // set below are ignored.
    rc = check("inheritsched", pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED));
    if (rc) fatal(rc, "pthread_attr_setinheritsched()");
    // The policy goes in before the priority because glibc checks a priority against the policy
    // already in the attributes: 50 fits SCHED_FIFO but not the default SCHED_OTHER, which takes
    // only 0.
    rc = check("policy", pthread_attr_setschedpolicy(&attr, settings.policy));
    if (rc) fatal(rc, "pthread_attr_setschedpolicy()");
    sched_param param{};
    param.sched_priority = settings.priority;
    rc = check("param", pthread_attr_setschedparam(&attr, &param));
    if (rc) fatal(rc, "pthread_attr_setschedparam()");
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // A CPU number out of range leaves the mask empty; the kernel refuses that with EINVAL, which
    // leads to the fallback below.
    if (settings.cpu >= 0 && settings.cpu < CPU_SETSIZE) CPU_SET(settings.cpu, &cpus);
    rc = check("affinity", pthread_attr_setaffinity_np(&attr, sizeof cpus, &cpus));
    if (rc) fatal(rc, "pthread_attr_setaffinity_np()");
    rc = check("stack", pthread_attr_setstacksize(&attr, settings.stackBytes));
    if (rc) fatal(rc, stackText);

    pthread_t thread{};
    const bool realtime = settings.policy != SCHED_OTHER;
    // With real time off, EPERM is assumed without trying pthread_create, so both kinds of refusal
    // share one fallback.
    rc = (realtime && !realtimeAllowed()) ? EPERM : check("rt", 0);
    if (rc == 0) rc = check("create", pthread_create(&thread, &attr, entry, arg));
    if (rc == EPERM || rc == EINVAL) {
        // The host refuses the policy or the CPU: an ordinary thread with the same stack.
        if (!gRefusalReported.exchange(true))
            std::fprintf(
                stderr,
                "%s: %s, running as an ordinary thread (and so does every later thread "
                "the host refuses)\n",
                settings.creationName,
                rc == EPERM ? "real-time scheduling refused" : "scheduling or CPU refused");
        // Fresh attributes drop the refused policy, priority and CPU mask; only the stack size is
        // set again.
        pthread_attr_destroy(&attr);
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, settings.stackBytes);
        rc = check("create", pthread_create(&thread, &attr, entry, arg));
    }
    pthread_attr_destroy(&attr);
    if (rc) fatal(rc, createText);
    return thread;
}

void nameThisThread(const char* name) {
    const pthread_t self = pthread_self();
    char kernel[KERNEL_NAME + 1];
    // Cut to fit, since pthread_setname_np rejects longer names outright: "load-seqs-sother" has
    // 16 characters and becomes "load-seqs-sothe".
    std::snprintf(kernel, sizeof kernel, "%s", name);
    pthread_setname_np(self, kernel);
    std::lock_guard<std::mutex> lock(gNamesMutex);
    NamedThread* slot = nullptr;
    for (NamedThread& n : gNames) {
        if (n.used && pthread_equal(n.thread, self)) {
            slot = &n;
            break;
        }
        // The first free slot is only remembered, as the thread's own entry must win: a renamed
        // thread overwrites its slot instead of taking a second.
        if (!n.used && !slot) slot = &n;
    }
    // With all slots taken the thread keeps its kernel name, and threadName returns an empty
    // string for it.
    if (!slot) return;
    slot->thread = self;
    std::snprintf(slot->name, NAME_BYTES, "%s", name);
    slot->used = true;
}

std::string threadName(pthread_t thread) {
    std::lock_guard<std::mutex> lock(gNamesMutex);
    for (const NamedThread& n : gNames)
        if (n.used && pthread_equal(n.thread, thread)) return n.name;
    return {};
}

std::string currentThreadName() {
    return threadName(pthread_self());
}

}  // namespace platform
