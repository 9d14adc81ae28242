// Thread creation with explicit scheduling, policy, priority, one-CPU affinity and stack size,
// set-up failures that end the process, and thread names longer than the kernel's 15 characters.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <string>

namespace platform {

struct ThreadSettings {
    const char* creationName;  // used in failure messages only
    int policy;                // SCHED_FIFO or SCHED_OTHER
    int priority;
    int cpu;
    std::size_t stackBytes = 65536;
    // Failure text of the stack-size call; by default "pthread_setstacksize(<creationName>)".
    const char* stackFailureText = nullptr;
};

// Creates a thread with the given settings and returns its handle. The first failing call prints
// error()'s line for it and ends the process with status 1 (exitAfterFailure):
// "pthread_attr_init()", "pthread_attr_setinheritsched()", "pthread_attr_setschedpolicy()",
// "pthread_attr_setschedparam()", "pthread_attr_setaffinity_np()", the stack-size text, or
// "pthread_create(<creationName>)". When the host refuses the real-time policy or the CPU
// (EPERM, EINVAL), the thread is created as an ordinary one instead; the first such thread of the
// process prints one warning line for all of them.
pthread_t startThread(const ThreadSettings& settings, void* (*entry)(void*), void* arg);

// Lets the calling thread run on every CPU that the process's initial thread may use: a helper
// started by a thread pinned to one CPU inherits that one CPU otherwise. False when the host
// refuses (the thread then keeps its CPUs).
bool allowEveryCpu();

// Real-time policies off (PYLON_NO_REALTIME=1 does the same): every thread starts ordinary.
void setRealtimeAllowed(bool allowed);

// Names the calling thread: the full name is kept in a fixed registry, the kernel gets its
// first 15 characters. Allocates nothing, so real-time threads may call it at entry.
void nameThisThread(const char* name);
// The full name of the calling thread (empty when it never named itself).
std::string currentThreadName();
std::string threadName(pthread_t thread);

// Tests: the next startThread (of the thread with this creation name, when one is given) fails
// at this call ("init", "inheritsched", "policy", "param", "affinity", "stack", "create") with
// the error code, or refuses real-time with EPERM ("rt").
void injectThreadFailure(const char* call, int code, const char* creationName = "");
// Tests: the next refusal prints its warning again.
void rearmRefusalWarning();

}  // namespace platform
