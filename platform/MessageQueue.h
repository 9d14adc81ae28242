// The router/UI message queues, shaped like mq_open/mq_send/mq_receive. Both ends live in this
// process, so the queues are kept here rather than in the kernel: no system-wide message limit
// (10 for a user who is not root), no permission bits that lock the second opener out, and no
// messages left over from an earlier run.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform {

struct MqAttr {
    long maxMessages = 16;
    long messageSize = 3;
};

// mq_open: oflag is O_RDONLY / O_WRONLY / O_RDWR with O_CREAT, O_EXCL and O_NONBLOCK as usual;
// attr (with O_CREAT) sizes a new queue. mode is accepted for shape and not enforced: every
// opener is this process. Returns a descriptor, or -1 with errno (ENOENT, EEXIST, EINVAL).
int mqOpen(const char* name, int oflag, mode_t mode = 0600, const MqAttr* attr = nullptr);
// mq_send: -1 with EAGAIN on a full non-blocking queue, EMSGSIZE when len exceeds the size,
// EBADF when not opened for writing. Higher priorities are received first.
int mqSend(int mqd, const char* msg, std::size_t len, unsigned priority);
// mq_receive: the oldest message of the highest priority; -1 with EAGAIN when empty and
// non-blocking, EMSGSIZE when len is below the message size.
ssize_t mqReceive(int mqd, char* msg, std::size_t len, unsigned* priority);
int mqClose(int mqd);
int mqUnlink(const char* name);
// Messages waiting in the queue of a descriptor, or -1.
long mqCurrentMessages(int mqd);

// Tests: removes every queue and descriptor.
void mqReset();

}  // namespace platform
