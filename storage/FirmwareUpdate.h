// The firmware-update worker: installs a new image from the USB stick over the one on the card
// in checked steps, keeping a backup, and reports each phase through a status word.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace storage {

inline constexpr const char* FIRMWARE_USB_IMAGE = "/media/usb0/orvo-vask-firmware.bin";
inline constexpr const char* FIRMWARE_IMAGE = "/mnt/sd/firmware/orvo-vask-firmware.bin";
inline constexpr const char* FIRMWARE_BACKUP = "/mnt/sd/firmware/orvo-vask-firmware.bin-backup";
inline constexpr const char* FIRMWARE_TEMPORARY = "/mnt/sd/firmware/orvo-vask-firmware.bin-tmp";

// Phases of an update, in the order an update goes through them.
enum FirmwareStatus : std::int32_t {
    FW_WAITING = 1,     // for the image on the USB stick
    FW_READY = 2,       // the worker is not running (set by the screen)
    FW_BACKING_UP = 3,  // the stick's digest taken; backing the installed image up
    FW_CHECKING_BACKUP = 4,
    FW_COPYING = 5,  // the new image to the temporary file
    FW_CHECKING_COPY = 6,
    FW_INSTALLING = 7,
    FW_DONE = 8,
    FW_FAILED = 9,  // with a FirmwareFailReason
};

enum FirmwareFailReason : std::int32_t {
    FW_NO_FAILURE = 0,
    FW_NO_IMAGE = 1,  // the image on the stick is empty or cannot be read
    FW_BACKUP_FAILED = 2,
    FW_COPY_FAILED = 3,
    FW_INSTALL_FAILED = 4,
    // The install failed and so did putting the backup back; the backup stays on the card.
    FW_RESTORE_FAILED = 5,
};

// Shared by the worker and the screen. The worker writes status and reason; the screen reads
// them, and writes them only after a waiting worker has stopped. Each under its own lock.
struct FirmwareUpdateState {
    // Stops the engine's two real-time threads through their stop flag and joins them. Set by
    // whoever starts the worker; the worker calls it once, before the first copy.
    std::function<void()> stopRealTimeThreads_;
    pthread_t thread_{};
    std::mutex statusLock_;
    std::mutex reasonLock_;
    std::int32_t status_ = FW_READY;
    std::int32_t failReason_ = FW_NO_FAILURE;

    // Between two looks for the image.
    std::chrono::milliseconds pollInterval_{1000};
    // Under waitLock_: a worker thread was started, it found the image (and will not stop for
    // a cancel), a cancel was asked for. wake_ ends its wait early.
    std::mutex waitLock_;
    std::condition_variable wake_;
    bool running_ = false;
    bool pastWaiting_ = false;
    bool cancelled_ = false;

    std::int32_t status();
    std::int32_t failReason();
    void setStatus(std::int32_t status);
    void setFailReason(std::int32_t reason);
};

// The worker's body: every outcome is in status and reason; the card is read-only again when
// it returns, whatever happened.
void firmwareUpdateWorker(FirmwareUpdateState& state);

// Thread entry: names the thread "fw-update-sother" and runs the worker.
void* firmwareUpdateThread(void* state);

// Starts the worker thread (ordinary policy, CPU 1, 128 KiB stack) and keeps its handle.
void startFirmwareUpdate(FirmwareUpdateState& state);

// Ends a worker still waiting for the image: it stops without touching any file, the card is
// read-only again, and the record reads ready (status 2, reason 0). False, and nothing done,
// when the worker is past waiting.
bool cancelWaitingFirmwareUpdate(FirmwareUpdateState& state);

// The MD5 digest of a file as 32 hex digits, through the host layer; empty when it cannot be
// read.
std::string md5OfFile(const std::string& systemPath);

}  // namespace storage
