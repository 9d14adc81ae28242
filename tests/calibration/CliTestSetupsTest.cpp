// The factory tests that set up the engine's test state, through the listener's table: what
// each leaves in the test state and routings, what it prints, and that each starts from a
// reset; command 22 starts the calibrator.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "calibration/Calibrator.h"
#include "calibration/CliListener.h"
#include "calibration/ServiceRoutings.h"
#include "calibration/VoiceTestRouting.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "tests/engine/EngineFixture.h"

namespace {

class CliTestSetups : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        calibration::installServiceRoutings(*engine_);
        ServiceState& s = engine_->service_;
        s.breakMidiLoopback_ = [this] { ++broken_; };
        s.restoreMidiLoopback_ = [this] { ++restored_; };
        cli_ = std::make_unique<CliListener>(*engine_, *panel_);
    }
    void TearDown() override {
        cli_.reset();
        EngineTest::TearDown();
    }
    // Carries out one command; what it printed.
    std::string run(const CliCommand& c) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(cli_->handle(c)) << c.code;
        return testing::internal::GetCapturedStdout();
    }
    const char* routingName(int slot) const {
        return engine_->service_.testRoutings_[static_cast<std::size_t>(slot)].load()->name;
    }
    TestState& state() { return engine_->service_.testState_; }

    std::unique_ptr<CliListener> cli_;
    std::atomic<int> broken_{0};  // the listener's thread counts in the port test
    int restored_ = 0;
};

TEST_F(CliTestSetups, EachTestSetsItsStateFromAResetOne) {
    struct Case {
        CliCommand command;
        std::string printed;
        int outputSource;
        int slot;  // a slot whose routing the test sets, or -1
        std::string routing;
        bool hardSync;
    };
    const Case cases[] = {
        {{32, 3, 36}, "Setting VX slot 4 test to mod-hardsync...\n", 0, 3, "mod-hardsync", true},
        {{32, 0, 18}, "Setting VX slot 1 test to osc1-tri...\n", 0, 0, "osc1-tri", false},
        {{32, 8, 0}, "", 0, -1, "", false},   // slot out of range: test mode only
        {{32, 2, 44}, "", 0, -1, "", false},  // routing out of range
        {{34, 1, 0}, "Setting up for codec output test...\n", 2, -1, "", false},
        {{34, 0, 0}, "Setting up for codec input test...\n", 1, 0, "osc1-tri", false},
        {{35, 0, 0}, "", 3, -1, "", false},
        {{33, 0, 0}, "", 0, -1, "", false},
        {{47, 1, 0},
         "Setting vx-multi bank 2 slot 0 test to vx-start-v0...\n"
         "Setting vx-multi bank 2 slot 1 test to vx-start-v1...\n"
         "Setting vx-multi bank 2 slot 2 test to vx-start-v2...\n"
         "Setting vx-multi bank 2 slot 3 test to vx-start-v3...\n",
         4,
         4,
         "vx-start-v0",
         false},
        {{47, 2, 0}, "", 4, -1, "", false},  // bank out of range: test kind only
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.command.code) + " " +
                                 std::to_string(c.command.argument) + " " +
                                 std::to_string(c.command.argument2);
        // A left-over from an earlier test, which the reset must clear.
        state().clockOutTest_.store(1);
        engine_->service_.testRoutings_[5].store(&voiceTestRoutings[CODEC_TEST_ROUTING]);
        EXPECT_EQ(run(c.command), c.printed) << name;
        EXPECT_EQ(engine_->voiceMode(), VoiceModes::Test) << name;
        EXPECT_EQ(state().outputSource_.load(), c.outputSource) << name;
        EXPECT_EQ(state().clockOutTest_.load(), 0) << name;
        EXPECT_EQ(state().gateTest_.load(), c.hardSync ? 1 : 0) << name;
        EXPECT_EQ(state().toneWaveform_[0].load(),
                  c.hardSync ? Orvo::BaseLFO::PULSE : Orvo::BaseLFO::TRIANGLE)
            << name;
        for (int slot = 0; slot < ENGINE_VOICES; ++slot) {
            if (slot == c.slot) {
                EXPECT_EQ(routingName(slot), c.routing) << name;
            } else if (!(c.command.code == 47 && slot >= 4)) {
                EXPECT_STREQ(routingName(slot), "vx-start") << name << " slot " << slot;
            }
        }
    }
}

TEST_F(CliTestSetups, LevelsAndTonesReachTheOutputsInTestPeriods) {
    start();
    run({34, 1, 0});
    for (int i = 0; i < 3; ++i) period();
    const auto& slews = engine_->output_.outputSlews_;
    const float codec[] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(slews[k + 2].target_, codec[k]) << k;
    int loudest = 0;
    for (int i = 0; i < 40; ++i) {
        period();
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f)
            loudest = std::max(loudest, std::abs(board_->codecOutput(0, f, 0)));
    }
    EXPECT_GT(loudest, 6000);  // tone A at 0.2 of full scale

    // The exit resets: silent outputs in the last test period, the knobs again in normal play.
    run({49, 0, 0});
    EXPECT_EQ(state().outputSource_.load(), 0);
    for (int i = 0; i < 3; ++i) period();
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
    EXPECT_EQ(slews[4].target_, panel_->mainOutLevel.displayValue());
}

TEST_F(CliTestSetups, MidiLoopbackIsUndoneByTheNextReset) {
    EXPECT_EQ(run({36, 0, 0}), "Setting up for MIDI loopback test...\n");
    EXPECT_EQ(state().midiLoopbackActive_.load(), 1);
    EXPECT_EQ(broken_, 1);
    EXPECT_EQ(restored_, 0);
    EXPECT_EQ(run({49, 0, 0}), "Exiting test mode...\n");
    EXPECT_EQ(restored_, 1);
    EXPECT_EQ(state().midiLoopbackActive_.load(), 0);
    // Without a loopback test the reset leaves the subscriptions alone.
    run({33, 0, 0});
    EXPECT_EQ(restored_, 1);
}

TEST_F(CliTestSetups, ClockLoopbackVerdictFromTheClockInput) {
    platform::VirtualClock clock(platform::VirtualClock::Mode::AutoAdvance);
    constexpr int CLOCK_DETECT = 4;
    start();
    struct Case {
        std::uint32_t count;
        double detectVolts;
        const char* verdict;
    };
    const Case cases[] = {
        {98305000 / 96, 0.5, "pass"},
        {0, 0.5, "fail"},               // no clock at the input
        {98305000 / 96, 0.1, "fail"},   // the detect input sees no cable
        {98305000 / 100, 0.5, "fail"},  // 100 Hz is outside 94..98
    };
    for (const Case& c : cases) {
        board_->setExternalClock(1, c.count);
        board_->setAdcAllFrames(CLOCK_DETECT, static_cast<std::uint16_t>(c.detectVolts * 65520.0));
        engine_->setVoiceMode(VoiceModes::Test);
        for (int i = 0; i < 4; ++i) period();
        EXPECT_EQ(run({38, 0, 0}),
                  std::string("Setting up for clock-loopback test...\n\nclock-loopback: ") +
                      c.verdict + "\n")
            << c.count;
        EXPECT_EQ(state().clockOutTest_.load(), 1);
        EXPECT_FLOAT_EQ(state().clockHz_.load(), 96.0f);
    }
}

TEST_F(CliTestSetups, AutomaticCalibrationCommandStartsTheCalibratorOnce) {
    // Nothing to calibrate: the run checks the temperature, saves and ends.
    std::filesystem::create_directories(platform::hostPath("/mnt/nv_data"));
    std::ofstream(platform::hostPath(calibration::AUTOCAL_CONFIG_PATH))
        << "Version = 2\nVoicesToCalibrate = [ ]\nNoiseLvlCal = false\n";
    engine_->service_.temperatureSettled_.store(true);
    calibration::Calibrator calibrator(engine_.get());
    calibrator.setSleep([this](std::chrono::nanoseconds) { board_->releasePeriods(1); });
    CliListener cli(*engine_, *panel_, nullptr, &calibrator);
    start();
    ASSERT_TRUE(cli.handle({22, 0, 0}));
    calibrator.waitForThread();
    EXPECT_NE(calibrator.status_.load(), calibration::CAL_IDLE);
    EXPECT_TRUE(cli.handle({22, 0, 0}));  // taken again once the first run ended
    calibrator.waitForThread();
}

// The factory program is another process: it writes 12-byte commands to the port's socket
// and reads what the listener prints.
TEST_F(CliTestSetups, CommandsFromAnotherProcessAreCarriedOutInOrder) {
    const std::uint8_t timbreA = panel_->modMapSource[2].indexA_;
    cli_->openSocket();
    const std::string path = platform::hostPath("/dev/rtp1");
    testing::internal::CaptureStdout();
    cli_->start();
    const pid_t child = fork();
    if (child == 0) {
        // Only plain system calls here: the parent has threads.
        const int out = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        const auto send = [&](const void* data, std::size_t size) {
            return sendto(out, data, size, 0, reinterpret_cast<const sockaddr*>(&addr),
                          sizeof addr) == static_cast<ssize_t>(size);
        };
        const std::int32_t commands[][3] = {{0, 1, 0}, {1, 2, 0},  {2, 3, 0}, {32, 3, 36},
                                            {4, 7, 7}, {49, 0, 0}, {36, 0, 0}};
        const char shortCommand[13] = {2, 0, 0, 0, 5};
        bool sent = send(shortCommand, sizeof shortCommand);  // not a command: dropped
        for (const auto& c : commands) sent = sent && send(c, sizeof c);
        _exit(sent ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    for (int i = 0; i < 1000 && broken_.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cli_->stop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Setting VX slot 4 test to mod-hardsync...\n"
              "Exiting test mode...\n"
              "Setting up for MIDI loopback test...\n");
    EXPECT_EQ(broken_.load(), 1);
    EXPECT_EQ(panel_->modMapSource[2].indexB_, 3);
    EXPECT_EQ(panel_->modMapSource[2].indexA_, timbreA);
    EXPECT_EQ(platform::rtPortStats(1).refused, 1u);
}

}  // namespace
