// The platform driver and its three double-buffered windows: the period read, the
// resynchronisation with the driver and the exchange of halves. The only engine code that
// calls the driver.
#pragma once

#include <atomic>
#include <cstdint>

class DriverWindows {
  public:
    DriverWindows() = default;
    ~DriverWindows();
    DriverWindows(const DriverWindows&) = delete;
    DriverWindows& operator=(const DriverWindows&) = delete;

    // Opens the driver read-only and maps the voice output, input and control windows, with
    // the bring-up's first assignment of halves and the outputs cleared. On failure returns the
    // name of what could not be opened or mapped and leaves nothing open.
    const char* open();
    bool isOpen() const { return driverFd_ >= 0; }

    // Blocks until the next period and stores its counter; false when the read failed (the
    // counter is left as it was) or was cancelled.
    bool waitPeriod(std::uint32_t& counter);
    // The resynchronisation: request 0x50, read the next period's counter, take the buffer
    // state and the logic design's state word, and line the halves up with the driver.
    void resynchronise(std::uint32_t& counter);
    // After every rendered period: the halves just written go to the driver, the half it
    // filled comes to the engine.
    void exchange();
    // A driver request with a 32-bit argument; the result is not examined.
    void request(unsigned long request, int value);
    // Ends the period thread's wait for good (shutdown).
    void cancelReads();

    // A resynchronisation is due for counter v after previous: 0x1000 always, and above
    // 0x1080 (as a signed number) every period must follow the previous one by exactly 1.
    static bool counterBreaks(std::uint32_t v, std::uint32_t previous);

    int driverFd_ = -1;
    std::uint8_t* mapper0Base_ = nullptr;  // per-voice output frames, 32 KiB
    std::uint8_t* mapper0Current_ = nullptr;
    std::uint8_t* mapper0Other_ = nullptr;
    std::uint8_t* mapper3Base_ = nullptr;  // control block, global frames, LEDs, 4 KiB
    std::uint8_t* mapper3Current_ = nullptr;
    std::uint8_t* mapper3Other_ = nullptr;
    std::uint8_t* mapper2Base_ = nullptr;  // input frames and external clock, 4 KiB
    std::uint8_t* mapper2Current_ = nullptr;
    std::uint8_t* mapper2Other_ = nullptr;
    // Build number of the logic design, taken at every resynchronisation (engine thread) and
    // shown by the menu screen (pump thread).
    std::atomic<std::uint32_t> fpgaBuild_{0};

  private:
    void close();
};
