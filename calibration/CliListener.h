// The diagnostic listener: factory-test commands read from port 1 on a thread of their own,
// carried out one after the other; verdicts and reports go to standard output.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "contracts/EngineMessages.h"

class PanelState;
class PylonSoundengine;

class CliListener {
  public:
    CliListener(PylonSoundengine& engine, PanelState& panel);
    virtual ~CliListener();
    CliListener(const CliListener&) = delete;
    CliListener& operator=(const CliListener&) = delete;

    // Creates the socket of port 1 with its 16 KiB pool; a failure ends the process.
    void openSocket();
    // Starts "cli-listener-sother" (ordinary, CPU 0).
    void start();
    // Ends the thread's wait and joins it; safe to call twice.
    void stop();

    // Carries out one command; unknown codes change nothing.
    void handle(const CliCommand& command);

    // Written by commands 0 and 1, read by the commands that act on a timbre or mod-map slot.
    std::int32_t selectedTimbre_ = 0;
    std::int32_t selectedElement_ = 0;
    int socket_ = -1;
    pthread_t thread_{};

  private:
    static void* threadEntry(void* self);
    void run();

    void selectTimbre(const CliCommand& c);
    void selectElement(const CliCommand& c);
    void setVoiceCountA(const CliCommand& c);
    void setVoiceCountB(const CliCommand& c);
    void printAdcInputs(const CliCommand& c);
    void clearPanelRunning(const CliCommand& c);
    void setPanelRunning(const CliCommand& c);

    using Handler = void (CliListener::*)(const CliCommand&);
    struct Entry {
        std::int32_t code;
        Handler handler;
    };
    static const Entry COMMANDS[];

    PylonSoundengine& engine_;
    [[maybe_unused]] PanelState& panel_;  // for the mod-map and pot calibration commands
    int stopFd_ = -1;                     // eventfd written by stop(), polled beside the socket
    bool started_ = false;
};
