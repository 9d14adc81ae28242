/*
 * Tests SimBoard, an in-process board reached through the drvOpen, drvRead, drvIoctl and drvMmap
 * calls. A test stages inputs on the board and then lets periods pass, one step at a time with
 * releasePeriods or from the board's own pacer after start(). A reader, either the StandInLoop or
 * a bare drvRead in the test, takes the period counter, and the board's accessors show what was
 * written in reply. The board must exist before its paths can be opened, and inputs must be staged
 * before the period that is to carry them. A counter out of sequence makes the loop resynchronise,
 * which uses up two periods.
 */
#include "platform/SimBoard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "contracts/BoardLayout.h"
#include "platform/Driver.h"
#include "platform/Handoff.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/StandInLoop.h"

namespace pb = ::board;
using platform::Pacing;
using platform::SimBoard;

namespace {

// The path of window w: the driver's own path followed by that window's suffix. w indexes
// WINDOW_SUFFIX unchecked, so it must be a valid window number; the tests use 0 to 3.
std::string windowName(int w) {
    return std::string(pb::DRIVER_PATH) + pb::WINDOW_SUFFIX[w];
}

}  // namespace

// Thousands of periods through the stand-in loop: every rendered period's marks land in the
// halves the board reads, and every input staged before a period is what the loop reads in it,
// across a driver restart (0x1000), a jump, a wrap past 0x80000000 and both resync answers.
TEST(SimBoard, SteppedLoopKeepsHalvesInStepAcrossResyncs) {
    SimBoard board(Pacing::Stepped);
    // Declared after the board and so destroyed before it: the board outlives the loop that reads
    // from it and maps its windows.
    testsupport::StandInLoop loop;
    ASSERT_TRUE(loop.mapped());
    board.setLogicBuild(0xB01D);
    loop.start();

    // Counts the resynchronisations the script below should cause, five in all: at periods 0,
    // 1000, 2000, 3000 and 4500. The change at 4000 adds none.
    int expectedResyncs = 0;
    int checked = 0;
    for (int i = 0; i < 5000; ++i) {
        switch (i) {
            case 0:  // the first counter is 0x1000
                ++expectedResyncs;
                break;
            case 1000:  // driver restart
                board.setNextCounter(pb::FIRST_COUNTER);
                ++expectedResyncs;
                break;
            case 2000:                        // a jump above 0x1080
                board.scriptResync(1, 0x21);  // and the answer that exchanges the halves
                // Period 1999 carried 0x1000 + 999 = 0x13E7, so the next in sequence would be
                // 0x13E8. This makes it 0x13EE, a gap of six.
                board.setNextCounter(board.counter() + 7);
                ++expectedResyncs;
                break;
            case 3000:  // jump to just below the sign change; the wrap that follows is accepted
                board.scriptResync(0, 0x21);
                // Sixteen periods later the counter passes 0x80000000, well before the next
                // scripted change at 4000.
                board.setNextCounter(0x7FFFFFF0);
                ++expectedResyncs;
                break;
            case 4000:  // negative as a signed number: accepted, and so is the wrap to 0
                // Reaches 0 sixteen periods later, at period 4016. From there it counts up to 483
                // by period 4499 without a resynchronisation being expected.
                board.setNextCounter(0xFFFFFFF0);
                break;
            case 4500:
                board.scriptResync(0, 7);  // s != 1 with w != 0x21: exchanged
                board.setNextCounter(pb::FIRST_COUNTER);
                ++expectedResyncs;
                break;
            default:
                break;
        }
        // Staged before the release and different in every period, so a loop that read the stale
        // input half would report the value of an earlier period.
        board.setExternalClock(0x10000u + static_cast<std::uint32_t>(i), 0);
        ASSERT_TRUE(board.releasePeriods(1)) << "period " << i;
        // The two periods of a resynchronisation leave no marks to compare. The checked count
        // below makes sure that no other periods are skipped here.
        if (!loop.lastPeriodRendered()) continue;
        ASSERT_EQ(loop.counter(), board.counter());
        ASSERT_EQ(board.clockOutWord(), board.counter()) << "period " << i;
        // A voice word has 16 bits, so it can hold just the low half of the counter: 0x7FFFFFF0
        // leaves 0xFFF0.
        ASSERT_EQ(board.voiceWord(0, 0, 0), static_cast<std::uint16_t>(board.counter()));
        ASSERT_EQ(loop.lastClockStatusSeen(), 0x10000u + static_cast<std::uint32_t>(i));
        ++checked;
    }
    EXPECT_EQ(loop.resyncs(), expectedResyncs);
    // Each resynchronisation costs two periods without rendering.
    EXPECT_EQ(checked, 5000 - 2 * expectedResyncs);
    EXPECT_EQ(loop.fpgaBuild(), 0xB01Du);
    // The counter was last set at period 4500, so periods 4500 to 4999 carry 500 values,
    // FIRST_COUNTER to FIRST_COUNTER + 499.
    EXPECT_EQ(board.counter(), pb::FIRST_COUNTER + 499);
    loop.stop();
}

TEST(SimBoard, ExchangedAnswerPutsTheEngineOnTheUpperOutputHalves) {
    SimBoard board;
    testsupport::StandInLoop loop;
    ASSERT_TRUE(loop.mapped());
    loop.start();
    // The answer has to be scripted before the release, because the first counter already makes
    // the loop ask for it.
    board.scriptResync(1, 0x21);
    ASSERT_TRUE(board.releasePeriods(3));  // 0x1000, the resync read, one rendered period
    EXPECT_EQ(loop.resyncs(), 1);
    EXPECT_EQ(loop.renders(), 1);
    // Rendered with voice output current = base + 0x4000, then swapped back after the period.
    EXPECT_FALSE(loop.outputsInUpperHalf());
    // The loop's own pointers are back on the lower half by now, but the board still reports the
    // half that was written last, and clockOutWord reads from that one.
    EXPECT_EQ(board.outputHalf(), 1);
    EXPECT_EQ(board.clockOutWord(), pb::FIRST_COUNTER + 2);
}

TEST(SimBoard, ReleaseWaitsForTheModulationWorkerToBeIdle) {
    SimBoard board;
    platform::Handoff handoff;
    testsupport::StandInLoop loop(&handoff, 300);
    ASSERT_TRUE(loop.mapped());
    loop.start();
    // Neither of these periods is rendered, so the worker's block count starts from zero in the
    // loop below.
    ASSERT_TRUE(board.releasePeriods(2));  // resync
    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(board.releasePeriods(1));
        // Checked with no wait in between: this holds only if releasePeriods returns after the
        // worker has finished the block, not merely after the loop has read the period.
        ASSERT_EQ(loop.blocksComputed(), i);
        ASSERT_TRUE(handoff.idle());
    }
}

// With no thread in drvRead to take the period, the release gives up after its 20 ms and returns
// false instead of hanging the test.
TEST(SimBoard, ReleaseWithoutReaderTimesOut) {
    SimBoard board;
    EXPECT_FALSE(board.releasePeriods(1, std::chrono::milliseconds(20)));
    SimBoard::current();
}

TEST(SimBoard, CancelWakesABlockedReader) {
    SimBoard board;
    int fd = platform::drvOpen(pb::DRIVER_PATH, O_RDONLY);
    ASSERT_GE(fd, 0);
    ssize_t result = 0;
    int error = 0;
    std::thread reader([&] {
        std::uint32_t v;
        result = platform::drvRead(fd, &v, sizeof v);
        // errno belongs to the calling thread, so it must be copied here; the main thread would
        // see its own value. The join makes both results safe to read afterwards.
        error = errno;
    });
    // Gives the reader time to enter drvRead, so that the cancel meets a call that is already
    // waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    platform::drvCancelReads(fd);
    reader.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, ECANCELED);
    platform::drvClose(fd);
}

TEST(SimBoard, FreeRunningPacesAboutOnePeriodPerMillisecond) {
    SimBoard board(Pacing::FreeRunning);
    testsupport::StandInLoop loop;
    ASSERT_TRUE(loop.mapped());
    loop.start();
    // Taken before the pacer starts, so the elapsed time can't come out shorter than the pacing it
    // is compared with.
    const auto start = std::chrono::steady_clock::now();
    board.start();
    // Wait for the periods and a rendered one rather than a fixed time: a loaded host may hold
    // the pacer back, or the loop long enough that it resynchronises on every period it sees.
    const auto deadline = start + std::chrono::seconds(60);
    while ((board.periodsReleased() <= 10u || loop.renders() == 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    board.stop();
    loop.stop();
    // The pacer must neither stall nor race: about one period a millisecond, never hundreds.
    EXPECT_GT(board.periodsReleased(), 10u);
    // Ten times the nominal rate, plus 500 to cover periods released between the time measurement
    // and stop(). After 20 ms the limit is 700.
    EXPECT_LT(board.periodsReleased(), 500u + 10u * static_cast<std::uint64_t>(elapsed));
    EXPECT_GT(loop.renders(), 0);
    EXPECT_FALSE(board.releasePeriods(1, std::chrono::milliseconds(1)));
}

TEST(SimBoard, RequestsAreRecordedWithTheirValues) {
    SimBoard board;
    int fd = platform::drvOpen(pb::DRIVER_PATH, O_RDONLY);
    ASSERT_GE(fd, 0);
    // The odd start value of state shows that the request wrote its answer, 1, through the
    // pointer.
    int zero = 0, one = 1, state = -5;
    EXPECT_EQ(platform::drvIoctl(fd, pb::REQ_RUN_OUTPUTS, &zero), 0);
    EXPECT_EQ(platform::drvIoctl(fd, pb::REQ_RUN_CODEC, &one), 0);
    EXPECT_EQ(platform::drvIoctl(fd, pb::REQ_BUFFER_STATE, &state), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(platform::drvIoctl(fd, pb::REQ_RESYNC), 0);
    // This unknown request and the null argument below both fail, and neither may enter the log:
    // four entries are expected from six calls.
    EXPECT_EQ(platform::drvIoctl(fd, 0x99, &one), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(platform::drvIoctl(fd, pb::REQ_RUN_OUTPUTS, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);

    const auto log = board.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].request, pb::REQ_RUN_OUTPUTS);
    EXPECT_EQ(log[0].value, 0);
    EXPECT_EQ(log[1].request, pb::REQ_RUN_CODEC);
    EXPECT_EQ(log[1].value, 1);
    EXPECT_EQ(log[2].request, pb::REQ_BUFFER_STATE);
    EXPECT_EQ(log[3].request, pb::REQ_RESYNC);
    // REQ_RESYNC was sent without a pointer, and the log keeps that apart from a request whose
    // value happened to be 0.
    EXPECT_FALSE(log[3].hasArgument);
    EXPECT_EQ(board.outputsRunning(), 0);
    EXPECT_EQ(board.codecRunning(), 1);
    platform::drvClose(fd);
}

TEST(SimBoard, WindowsMapWithTheirSizesAndProtections) {
    SimBoard board;
    for (int w = 0; w < 4; ++w) {
        int fd = platform::drvOpen(windowName(w).c_str(), O_RDWR);
        ASSERT_GE(fd, 0) << w;
        // One byte more than the window holds is refused, while the exact size maps.
        EXPECT_EQ(platform::drvMmap(pb::WINDOW_BYTES[w] + 1, PROT_READ, MAP_SHARED, fd, 0),
                  MAP_FAILED);
        void* p = platform::drvMmap(pb::WINDOW_BYTES[w], PROT_READ, MAP_SHARED, fd, 0);
        ASSERT_NE(p, MAP_FAILED);
        platform::drvClose(fd);
        // The mapping outlives the descriptor and shows the board's memory.
        board.windowBytes(w)[5] = static_cast<std::uint8_t>(0x40 + w);
        // The value differs by window, 0x40 to 0x43, so a descriptor mapped onto the wrong
        // window's memory would be noticed.
        EXPECT_EQ(static_cast<std::uint8_t*>(p)[5], 0x40 + w);
        platform::drvUnmap(p, pb::WINDOW_BYTES[w]);
    }
    // The driver's main path serves reads and requests; it has no memory to map, even for a single
    // 4096-byte page.
    int fd = platform::drvOpen(pb::DRIVER_PATH, O_RDONLY);
    EXPECT_EQ(platform::drvMmap(4096, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
    platform::drvClose(fd);
}

TEST(SimBoard, WindowMappingsFollowTheOpenMode) {
    SimBoard board;
    struct Case {
        int openFlags;
        int prot;
        bool maps;
    };
    // As with mmap on a file, a shared mapping needs a descriptor open for reading, and one open
    // for writing too if it is to be writable. That is why O_WRONLY fails even for PROT_READ.
    const Case cases[] = {
        {O_RDONLY, PROT_READ, true},
        {O_RDONLY, PROT_READ | PROT_WRITE, false},
        {O_RDWR, PROT_READ | PROT_WRITE, true},
        {O_WRONLY, PROT_READ, false},
    };
    for (const Case& c : cases) {
        int fd = platform::drvOpen(windowName(pb::INPUT_WINDOW).c_str(), c.openFlags);
        ASSERT_GE(fd, 0);
        void* p = platform::drvMmap(4096, c.prot, MAP_SHARED, fd, 0);
        // Saved before drvClose, which may change errno.
        const int err = errno;
        platform::drvClose(fd);
        EXPECT_EQ(p != MAP_FAILED, c.maps) << c.openFlags << " " << c.prot;
        if (p != MAP_FAILED) {
            platform::drvUnmap(p, 4096);
        } else {
            EXPECT_EQ(err, EACCES);
        }
    }
}

TEST(SimBoard, MissingDriverOrWindowFailsToOpen) {
    {
        // The inner block ends the board's life, so that the last open in this test finds none.
        SimBoard board;
        board.setDriverPresent(false);
        board.setWindowPresent(pb::CONTROL_WINDOW, false);
        EXPECT_EQ(platform::drvOpen(pb::DRIVER_PATH, O_RDONLY), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(platform::drvOpen(windowName(pb::CONTROL_WINDOW).c_str(), O_RDWR), -1);
        EXPECT_EQ(platform::drvOpen((std::string(pb::DRIVER_PATH) + ",mapper4").c_str(), O_RDWR),
                  -1);
        // Presence is kept per path: this window opens although the driver path and the control
        // window are missing.
        int fd = platform::drvOpen(windowName(pb::VOICE_WINDOW).c_str(), O_RDWR);
        EXPECT_GE(fd, 0);
        platform::drvClose(fd);
    }
    // No board at all: no driver.
    EXPECT_EQ(platform::drvOpen(pb::DRIVER_PATH, O_RDONLY), -1);
}

TEST(SimBoard, PanelScanBlockByName) {
    SimBoard board;
    // Taken once, before the setters run. The checks below read their changes through it, so it
    // must be a view of the board's memory and not a copy.
    const auto block = board.scanBlock();
    ASSERT_EQ(block.size(), pb::SCAN_BLOCK_BYTES);
    EXPECT_EQ(block[155], pb::DEFAULT_PANEL_VERSION);

    board.setAnalog(3, 0x1234);
    board.setPitchWheel(0x2000);
    // The switch words hold 28 switches each: 29 is 1 * 28 + 1 and 167 is 5 * 28 + 27, which makes
    // 168 the first number past the six words.
    board.setSwitch(0, true);
    board.setSwitch(29, true);   // word 1, bit 1
    board.setSwitch(167, true);  // word 5, bit 27
    board.setSwitch(168, true);  // out of range: ignored
    board.setEncoder(0x3ffe);
    board.setPanelStatus(9);
    board.setKey(33, true, 100);
    board.setKey(127, true, 1);

    // Both helpers take byte offsets into the block. This one joins the low byte first; u32 copies
    // its four bytes, which avoids a misaligned access.
    auto u16 = [&](std::size_t off) { return block[off] | block[off + 1] << 8; };
    auto u32 = [&](std::size_t off) {
        std::uint32_t v;
        std::memcpy(&v, block.data() + off, 4);
        return v;
    };
    EXPECT_EQ(u16(6), 0x1234);
    EXPECT_EQ(u16(40), 0x2000);
    // Switch word n lies at 128 + 4 * n, so word 1 is at 132 and word 5 at 148.
    EXPECT_EQ(u32(128), 1u);
    EXPECT_EQ(u32(132), 2u);
    EXPECT_EQ(u32(148), 1u << 27);
    EXPECT_EQ(u16(152), 0x3ffe);
    EXPECT_EQ(block[154], 9);
    // The key bits use 32 to a word starting at 156. Key 33 is bit 1 of word 1, at 160; key 127 is
    // bit 31 of word 3, at 168. The velocities follow from 172, one byte a key.
    EXPECT_EQ(u32(160), 2u);  // key 33
    EXPECT_EQ(u32(168), 1u << 31);
    EXPECT_EQ(block[172 + 33], 100);
    // A release clears the key's bit but still stores its velocity, replacing the 100 of the
    // press.
    board.setKey(33, false, 64);
    EXPECT_EQ(u32(160), 0u);
    EXPECT_EQ(block[172 + 33], 64);
}

TEST(SimBoard, StagedInputsReachTheHalfTheEngineReads) {
    SimBoard board;
    testsupport::StandInLoop loop;
    ASSERT_TRUE(loop.mapped());
    loop.start();
    // Uses up the resynchronisation, so the next period is one the loop renders with the inputs
    // staged below.
    ASSERT_TRUE(board.releasePeriods(2));
    board.setAdc(23, 7, 0xFFF0);
    board.setCodecInput(1, 1, -1234);
    board.setExternalClock(0x00ffffff, 98305);
    ASSERT_TRUE(board.releasePeriods(1));
    // The engine reads input half (1 - phase) in a phase-0 period.
    const auto in = board.windowBytes(pb::INPUT_WINDOW);
    // The input half is the opposite of the output half: output half 0 goes with input half 1,
    // which starts 0x400 bytes in.
    const std::size_t half = board.outputHalf() == 0 ? 0x400 : 0;
    std::uint16_t adc;
    std::int16_t codec;
    std::uint32_t count;
    // An ADC frame is eight 2-byte words, so frame 23, word 7 is at 16 * 23 + 14 = 382. A codec
    // frame is two 2-byte samples, which puts frame 1, sample 1 at 4 + 2.
    std::memcpy(&adc, in.data() + half + pb::ADC_FRAMES + 16 * 23 + 14, 2);
    std::memcpy(&codec, in.data() + half + pb::CODEC_IN + 4 + 2, 2);
    std::memcpy(&count, in.data() + half + pb::CLOCK_COUNT, 4);
    EXPECT_EQ(adc, 0xFFF0);
    EXPECT_EQ(codec, -1234);
    EXPECT_EQ(count, 98305u);
    EXPECT_EQ(loop.lastClockStatusSeen(), 0x00ffffffu);
}

TEST(SimBoard, OscillatorCountsAppearInAReadOnlyView) {
    SimBoard board;
    int fd = platform::drvOpen(windowName(pb::INPUT_WINDOW).c_str(), O_RDONLY);
    auto* view =
        static_cast<const std::uint8_t*>(platform::drvMmap(4096, PROT_READ, MAP_SHARED, fd, 0));
    platform::drvClose(fd);
    ASSERT_NE(view, MAP_FAILED);
    // No period is released here: the count must show in the mapping at once. The division drops
    // the fraction, 98305000 / 440 giving 223420.
    board.setOscPeriodCount(23, 98305000 / 440);
    std::uint32_t v;
    std::memcpy(&v, view + pb::OSC_PERIOD_COUNTS + 4 * 23, 4);
    EXPECT_EQ(v, 98305000u / 440);
    platform::drvUnmap(const_cast<std::uint8_t*>(view), 4096);
}

TEST(SimBoard, OutputAccessorsReadTheLastWrittenHalf) {
    SimBoard board;
    auto ctrl = board.windowBytes(pb::CONTROL_WINDOW);
    auto voice = board.windowBytes(pb::VOICE_WINDOW);
    // Writes go straight into the half the board currently reports, standing in for an engine,
    // since no loop runs in this test.
    const std::size_t h = static_cast<std::size_t>(board.outputHalf());
    std::uint8_t* c = ctrl.data() + h * 0x400;
    c[17] = 0x7F;
    c[pb::LED_LEVELS + 255] = 127;
    const std::int16_t sample = -300;
    // The highest indexes are used to catch a wrong stride: frame 23, second sample, is 4 * 23 + 2
    // = 94 bytes into the second codec block.
    std::memcpy(c + pb::CODEC_OUT_B + 4 * 23 + 2, &sample, 2);
    const std::uint16_t g = 65535;
    std::memcpy(c + pb::GLOBAL_FRAMES + 20 * 23 + 2 * 9, &g, 2);
    const std::uint32_t gate = 0x010101;
    std::memcpy(c + pb::AUX_WORDS + 4 * 8, &gate, 4);
    const std::uint16_t pitch = 40000;
    // Rows are 64 bytes, eight to each first index: (23 * 8 + 7) * 64 + 2 * 23 = 12270, inside the
    // 0x4000-byte half.
    std::memcpy(voice.data() + h * 0x4000 + (23 * 8 + 7) * 64 + 2 * 23, &pitch, 2);

    EXPECT_EQ(board.controlByte(), 0x7F);
    // Word 4 covers bytes 16 to 19, so byte 17 is its second-lowest byte, bits 8 to 15.
    EXPECT_EQ(board.controlWord(4) >> 8 & 0xFF, 0x7Fu);
    EXPECT_EQ(board.ledLevel(255), 127);
    EXPECT_EQ(board.codecOutput(1, 23, 1), -300);
    EXPECT_EQ(board.globalWord(23, 9), 65535);
    EXPECT_EQ(board.auxWord(8), gate);
    EXPECT_EQ(board.voiceWord(23, 7, 23), 40000);
    EXPECT_EQ(board.voiceWord(24, 0, 0), 0);  // out of range
}

// The engine thread's driver calls (the period read and the resynchronisation requests) take
// nothing from the heap.
TEST(SimBoard, DriverCallsOfThePeriodThreadAllocateNothing) {
    SimBoard board;
    const int fd = platform::drvOpen(pb::DRIVER_PATH, O_RDONLY);
    ASSERT_GE(fd, 0);
    // Starts at a value other than 0, so the test can't pass unless the reader stored its own
    // count.
    std::atomic<std::size_t> allocations{1000};
    std::thread reader([&] {
        testsupport::AllocCounter counter;
        std::uint32_t v = 0;
        int s = 0;
        while (platform::drvRead(fd, &v, sizeof v) == 4) {
            // Answers the restart counter the way a resynchronising engine does: request, one more
            // read, then the buffer state. The inner read takes a period of its own, which counts
            // toward the 100.
            if (v == pb::FIRST_COUNTER) {
                platform::drvIoctl(fd, pb::REQ_RESYNC);
                platform::drvRead(fd, &v, sizeof v);
                platform::drvIoctl(fd, pb::REQ_BUFFER_STATE, &s);
            }
        }
        allocations = counter.count();
    });
    ASSERT_TRUE(board.releasePeriods(50));
    // Sends the reader through the resynchronisation branch a second time; the board's first
    // period, 0x1000, did so already.
    board.setNextCounter(pb::FIRST_COUNTER);
    ASSERT_TRUE(board.releasePeriods(50));
    // Makes the pending drvRead fail, which ends the reader's loop. That read is not among the 100
    // completed ones.
    platform::drvCancelReads(fd);
    reader.join();
    platform::drvClose(fd);
    EXPECT_EQ(allocations.load(), 0u);
    EXPECT_EQ(board.readsCompleted(), 100u);
}

// A reader that falls behind before it resynchronises: the read after the request waits for a
// fresh period and finds the new buffer state, not a period it missed before the request.
TEST(SimBoard, ResyncAfterMissedPeriodsWaitsForAFreshPeriod) {
    SimBoard board(Pacing::FreeRunning);
    const int fd = platform::drvOpen(pb::DRIVER_PATH, O_RDONLY);
    ASSERT_GE(fd, 0);
    board.scriptResync(0, 0x21);
    board.start();
    std::uint32_t v = 0;
    ASSERT_EQ(platform::drvRead(fd, &v, sizeof v), 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // periods pass unread
    // Noted before the request, so a missed period handed out late would carry a counter no
    // greater than this and fail the check on v.
    const std::uint32_t before = board.counter();
    ASSERT_EQ(platform::drvIoctl(fd, pb::REQ_RESYNC), 0);
    ASSERT_EQ(platform::drvRead(fd, &v, sizeof v), 4);
    int state = -1;
    ASSERT_EQ(platform::drvIoctl(fd, pb::REQ_BUFFER_STATE, &state), 0);
    board.stop();  // the pacer writes the window until it stops
    std::uint32_t word = 0;
    std::memcpy(&word, board.windowBytes(pb::INPUT_WINDOW).data() + pb::LOGIC_STATE, 4);
    platform::drvClose(fd);
    EXPECT_GT(v, before);
    // Both parts of the scripted answer must be in place by the read after the request: 0 through
    // REQ_BUFFER_STATE and 0x21 in the input window.
    EXPECT_EQ(state, 0);
    EXPECT_EQ(word, 0x21u);
}
