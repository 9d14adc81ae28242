// A panel processor attached to the simulated board, with the port-0 messages it sends.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "contracts/EngineMessages.h"
#include "elements/PanelProcessor.h"
#include "engine/RtChannels.h"
#include "platform/RtPort.h"
#include "platform/SimBoard.h"
#include "tests/elements/ElementFixture.h"

// Middle of the 0 to 16383 range of a 14-bit reading.
inline constexpr std::uint16_t MID_READING = 8192;

class PanelTest : public ElementTest {
  protected:
    // The order matters: panel_ must exist before the processor takes it, and the board must exist
    // before attach, which opens the board's windows. The ports are reset first so that nothing
    // from an earlier test is left in them.
    void SetUp() override {
        ElementTest::SetUp();
        platform::rtResetPorts();
        board_ = std::make_unique<platform::SimBoard>();
        for (int c = 0; c < 64; ++c) board_->setAnalog(c, MID_READING);
        proc_ = std::make_unique<PanelProcessor>(panel_.get(), &rates_);
        proc_->attach(createXddpSocket);
        // Non-blocking, so that messages() ends when the pipe is empty instead of waiting.
        pipe_ = platform::rtPipeOpen("/dev/rtp0", O_RDWR | O_NONBLOCK);
        ASSERT_GE(pipe_, 0);
    }

    void TearDown() override {
        platform::rtPipeClose(pipe_);
        // The processor goes before the board whose windows it uses.
        proc_.reset();
        board_.reset();
        platform::rtResetPorts();
    }

    void pass(int n = 1) {
        for (int i = 0; i < n; ++i) proc_->runPeriod();
    }
    // Runs passes until the budgets have been refilled once, dropping the messages.
    void warmUp() {
        pass(8);
        messages();
    }

    std::vector<PanelMidiMessage> messages() {
        std::vector<PanelMidiMessage> out;
        PanelMidiMessage m;
        // A read that returns anything but a full message ends the loop, including the error
        // result when nothing is waiting.
        while (platform::rtPipeRead(pipe_, &m, sizeof m) == static_cast<ssize_t>(sizeof m)) {
            out.push_back(m);
        }
        return out;
    }
    static std::vector<PanelMidiMessage> ofKind(const std::vector<PanelMidiMessage>& all,
                                                PanelMidiKind kind) {
        std::vector<PanelMidiMessage> out;
        for (const auto& m : all) {
            if (m.kind == static_cast<std::uint8_t>(kind)) out.push_back(m);
        }
        return out;
    }

    // A press and release, one pass each.
    void tap(int sw) {
        // A pass sees only the switch state at the time it runs, so each edge needs a pass of its
        // own.
        board_->setSwitch(sw, true);
        pass();
        board_->setSwitch(sw, false);
        pass();
    }

    PanelState& ps() { return *panel_; }

    SharedRates rates_;
    std::unique_ptr<platform::SimBoard> board_;
    std::unique_ptr<PanelProcessor> proc_;
    int pipe_ = -1;
};
