#include "storage/FirmwareUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/ReplaceFile.h"
#include "platform/Threads.h"
#include "storage/SdCard.h"

namespace storage {
namespace {

constexpr const char* WRITABLE_OPTIONS =
    "remount,async,noatime,nodiratime,noexec,nodev,errors=continue";
constexpr const char* READ_ONLY_OPTIONS =
    "remount,ro,async,noatime,nodiratime,noexec,nodev,errors=continue";

// The card is writable for the worker's lifetime and read-only again on every way out.
class WritableCard {
  public:
    WritableCard() { platform::commands().remount(WRITABLE_OPTIONS, SD_DEVICE, SD_MOUNT_POINT); }
    ~WritableCard() { platform::commands().remount(READ_ONLY_OPTIONS, SD_DEVICE, SD_MOUNT_POINT); }
    WritableCard(const WritableCard&) = delete;
    WritableCard& operator=(const WritableCard&) = delete;
};

// True when nothing is left at the path afterwards (nothing there to begin with counts).
bool removed(const char* systemPath) {
    platform::commands().removeRecursive(systemPath);
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(
        platform::hostPath(systemPath, platform::FinalLink::Keep), ec);
    return status.type() == std::filesystem::file_type::not_found;
}

// A copy counts once it is on the card.
bool copied(const char* from, const char* to) {
    return platform::commands().copy(from, to) == 0 && platform::commands().sync() == 0;
}

// The image's copy goes into a temporary file beside it, flushed and renamed over it: a power
// cut during the copy leaves the image there before whole. False when the image is untouched.
bool replacedByCopy(const char* from, const char* image) {
    return platform::replaceFileWith(image, [from](int fd, const std::string& temporary) {
        return platform::commands().copyInto(from, fd, temporary) == 0;
    });
}

void fail(FirmwareUpdateState& state, std::int32_t reason) {
    state.setFailReason(reason);
    state.setStatus(FW_FAILED);
}

enum class Image { Found, Empty, Cancelled };

// Looks for the image until it is there or the wait is cancelled.
Image waitForImage(FirmwareUpdateState& state) {
    for (;;) {
        const int fd = platform::openRootFile(FIRMWARE_USB_IMAGE, O_RDONLY);
        struct stat info {};
        const bool found = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        if (fd >= 0) ::close(fd);
        {
            std::lock_guard<std::mutex> lock(state.waitLock_);
            if (state.cancelled_) return Image::Cancelled;
            if (found) {
                state.pastWaiting_ = true;
                return info.st_size > 0 ? Image::Found : Image::Empty;
            }
        }
        state.setStatus(FW_WAITING);
        std::unique_lock<std::mutex> lock(state.waitLock_);
        state.wake_.wait_for(lock, state.pollInterval_, [&] { return state.cancelled_; });
    }
}

}  // namespace

std::int32_t FirmwareUpdateState::status() {
    std::lock_guard<std::mutex> lock(statusLock_);
    return status_;
}

std::int32_t FirmwareUpdateState::failReason() {
    std::lock_guard<std::mutex> lock(reasonLock_);
    return failReason_;
}

void FirmwareUpdateState::setStatus(std::int32_t status) {
    std::lock_guard<std::mutex> lock(statusLock_);
    status_ = status;
}

void FirmwareUpdateState::setFailReason(std::int32_t reason) {
    std::lock_guard<std::mutex> lock(reasonLock_);
    failReason_ = reason;
}

std::string md5OfFile(const std::string& systemPath) {
    return platform::commands().md5sum(systemPath);
}

void firmwareUpdateWorker(FirmwareUpdateState& state) {
    state.setFailReason(FW_NO_FAILURE);
    const WritableCard card;
    // Leftovers of an earlier attempt; removed again, and checked, before each is written.
    removed(FIRMWARE_BACKUP);
    removed(FIRMWARE_TEMPORARY);
    platform::commands().sync();

    switch (waitForImage(state)) {
        case Image::Cancelled:
            return;
        case Image::Empty:
            // Nothing touched yet: the instrument keeps playing.
            fail(state, FW_NO_IMAGE);
            return;
        case Image::Found:
            break;
    }
    // No real-time work runs during the copies.
    if (state.stopRealTimeThreads_) state.stopRealTimeThreads_();

    const std::string usbDigest = md5OfFile(FIRMWARE_USB_IMAGE);
    if (usbDigest.empty()) {
        fail(state, FW_NO_IMAGE);
        return;
    }
    state.setStatus(FW_BACKING_UP);
    // An installed image that cannot be read cannot be backed up, so nothing is installed.
    const std::string installedDigest = md5OfFile(FIRMWARE_IMAGE);
    if (installedDigest.empty() || !removed(FIRMWARE_BACKUP) ||
        !copied(FIRMWARE_IMAGE, FIRMWARE_BACKUP)) {
        fail(state, FW_BACKUP_FAILED);
        return;
    }
    state.setStatus(FW_CHECKING_BACKUP);
    if (md5OfFile(FIRMWARE_BACKUP) != installedDigest) {
        fail(state, FW_BACKUP_FAILED);
        return;
    }
    state.setStatus(FW_COPYING);
    if (!removed(FIRMWARE_TEMPORARY) || !copied(FIRMWARE_USB_IMAGE, FIRMWARE_TEMPORARY)) {
        fail(state, FW_COPY_FAILED);
        return;
    }
    state.setStatus(FW_CHECKING_COPY);
    if (md5OfFile(FIRMWARE_TEMPORARY) != usbDigest) {
        fail(state, FW_COPY_FAILED);
        return;
    }
    state.setStatus(FW_INSTALLING);
    const bool replaced = replacedByCopy(FIRMWARE_TEMPORARY, FIRMWARE_IMAGE);
    const bool installed =
        replaced && platform::commands().sync() == 0 && md5OfFile(FIRMWARE_IMAGE) == usbDigest;
    if (!installed) {
        // A replace that failed left the installed image as it was.
        const bool restored = !replaced || (replacedByCopy(FIRMWARE_BACKUP, FIRMWARE_IMAGE) &&
                                            platform::commands().sync() == 0 &&
                                            md5OfFile(FIRMWARE_IMAGE) == installedDigest);
        if (!restored) {
            // The backup is the one good image left: it stays.
            fail(state, FW_RESTORE_FAILED);
            return;
        }
        fail(state, FW_INSTALL_FAILED);
    }
    // The image in place is checked; stale copies beside it go at the next update at latest.
    removed(FIRMWARE_BACKUP);
    removed(FIRMWARE_TEMPORARY);
    platform::commands().sync();
    if (installed) state.setStatus(FW_DONE);
}

void* firmwareUpdateThread(void* state) {
    platform::nameThisThread("fw-update-sother");
    firmwareUpdateWorker(*static_cast<FirmwareUpdateState*>(state));
    return nullptr;
}

void startFirmwareUpdate(FirmwareUpdateState& state) {
    {
        std::lock_guard<std::mutex> lock(state.waitLock_);
        state.running_ = true;
        state.pastWaiting_ = false;
        state.cancelled_ = false;
    }
    const platform::ThreadSettings settings{"fw-update-sother", SCHED_OTHER, 0, 1, 131072};
    state.thread_ = platform::startThread(settings, firmwareUpdateThread, &state);
}

bool cancelWaitingFirmwareUpdate(FirmwareUpdateState& state) {
    {
        std::lock_guard<std::mutex> lock(state.waitLock_);
        if (!state.running_ || state.pastWaiting_) return false;
        state.cancelled_ = true;
    }
    state.wake_.notify_all();
    pthread_join(state.thread_, nullptr);
    {
        std::lock_guard<std::mutex> lock(state.waitLock_);
        state.running_ = false;
    }
    state.setStatus(FW_READY);
    state.setFailReason(FW_NO_FAILURE);
    return true;
}

}  // namespace storage
