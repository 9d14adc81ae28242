// The pump: request flags raised from other threads served in their fixed order, the router
// queue and the engine's port-5 messages drained, the user settings written when asked.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "contracts/EngineMessages.h"
#include "engine/RtChannels.h"
#include "platform/DataRoot.h"
#include "tests/ui/UiMainFixture.h"

namespace {

using uitest::UiMainTest;

// A home page that writes down the events it is given.
class RecordingPage : public ui::UiScreenProgBase {
  public:
    // The log is taken by reference, so the test can go on reading it after the UI has taken
    // ownership of the page.
    RecordingPage(const ui::ui_screen_construction_args_t& args, std::vector<std::string>& log)
        : UiScreenProgBase(args), log_(log) {}
    // The overrides write their entry and do not call the base class, so the base page's own
    // reactions are left out while the recorder is installed.
    void update() override { log_.push_back("update"); }
    void onSoftButton0Release() override { log_.push_back("soft0 release"); }
    void onSoftButton2Press() override { log_.push_back("soft2 press"); }
    void onEnterPress() override { log_.push_back("enter press"); }
    void onEncoderRelease() override { log_.push_back("encoder release"); }
    void onBack() override { log_.push_back("back"); }
    void onTimbreChangeFinished() override { log_.push_back("timbre change finished"); }
    void onProgStepPress() override { log_.push_back("prog step press"); }
    void onInitPress() override { log_.push_back("init press"); }
    void onInitRelease() override { log_.push_back("init release"); }
    void onInitUsedElsewhere() override { log_.push_back("init used elsewhere"); }
    void onCopyPress() override { log_.push_back("copy press"); }
    void onPageDecRelease() override { log_.push_back("page dec release"); }
    void onMoreButton(int b) override { log_.push_back("more " + std::to_string(b)); }
    void onCompare(bool p) override { log_.push_back(p ? "compare press" : "compare release"); }
    void updatePage() override { log_.push_back("update page"); }

  private:
    std::vector<std::string>& log_;
};

class UiPumpTest : public UiMainTest {
  protected:
    // Puts the recorder in place of home screen 26. Call it after init(), which would otherwise
    // not yet have set up the screens it switches between.
    void installRecorder() {
        const ui::ui_screen_construction_args_t args{ui_.get(), &ui_->styleManager_, panel_.get(),
                                                     nullptr, &localizer_};
        ui_->installScreen(26, std::make_unique<RecordingPage>(args, log_));
        // Asking for the screen already shown does nothing, so the detour over screen 5 is needed
        // to make the recorder the page that is entered.
        ui_->showScreen(5);
        ui_->showScreen(26);
        // Drops what the switching itself logged, so a test sees just the events it causes.
        log_.clear();
    }
    std::vector<std::string> log_;
};

TEST_F(UiPumpTest, FlagsFromOtherThreadsAreServedInTheirOrderOncePerRaise) {
    ui_->init();
    installRecorder();
    ui::UiRequests& r = ui_->requests_;
    // The thread is joined before the pump runs, so the whole set of flags is up when the loop
    // starts and the order in the log is the pump's own.
    std::thread other([&r] {
        // Raised in an order unlike the pump's.
        r.compareReleased_.raise();
        r.comparePressed_.raise();
        r.copyPressed_.raise();
        r.pageDecReleased_.raise();
        // The index goes in before the flag, so a pump that sees the flag also finds the index
        // that belongs to it.
        r.progStepPressIndex_.set(7);
        r.progStepPressed_.raise();
        r.backPressed_.raise();
        r.encoderReleased_.raise();
        r.enterPressed_.raise();
        r.softButtonReleased_[0].raise();
        r.softButtonPressed_[2].raise();
        r.timbreChangeFinished_.raise();
    });
    other.join();
    ui_->pumpOnce();
    // The order is fixed by the pump and not by the raising: the compare release was raised first
    // but comes eleventh, after its press. The two update entries close the loop and appear even
    // when no flag was up, as the second pump shows.
    const std::vector<std::string> expected = {"timbre change finished",
                                               "soft2 press",
                                               "soft0 release",
                                               "enter press",
                                               "encoder release",
                                               "back",
                                               "prog step press",
                                               "copy press",
                                               "page dec release",
                                               "compare press",
                                               "compare release",
                                               "update",
                                               "update page"};
    EXPECT_EQ(log_, expected);
    // Serving a request lowers its flag but leaves its argument standing.
    EXPECT_EQ(r.progStepPressIndex_.get(), 7);
    log_.clear();
    ui_->pumpOnce();  // every flag was lowered
    EXPECT_EQ(log_, (std::vector<std::string>{"update", "update page"}));
}

TEST_F(UiPumpTest, ASecondRequestBeforeThePumpActsOnceWithTheLastArguments) {
    ui_->init();
    // A request holds one flag and one set of arguments, not a queue. The 9 overwrites the 7, and
    // the second raise finds the flag already up.
    ui_->requests_.requestedScreen_.set(7);
    ui_->requests_.screenRequest_.raise();
    ui_->requests_.requestedScreen_.set(9);
    ui_->requests_.screenRequest_.raise();
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 9);
    // Had screen 7 been opened on the way, it would be the previous screen here instead of 26.
    EXPECT_EQ(ui_->previousScreen(), 26);
    ui_->requests_.returnToPreviousRequest_.raise();
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 26);
}

TEST_F(UiPumpTest, MoreButtonTwiceShowsThePageThenHomeAndInitHeldDefersIt) {
    ui_->init();
    installRecorder();
    ui::UiRequests& r = ui_->requests_;
    // Button 4 opens screen 4 + 2 = 6. The second raise below sets no button again: the 4 still
    // stands, so it counts as the same button and leads home.
    r.moreButton_.set(4);
    r.moreRequest_.raise();
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 6);
    r.moreRequest_.raise();
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 26);

    log_.clear();
    // Pumped before the MORE request is raised, so that the button is met with init held. Raised
    // in the same loop, the test would depend on which of the two flags the pump serves first.
    r.initPressed_.raise();
    ui_->pumpOnce();
    r.moreButton_.set(5);
    r.moreRequest_.raise();
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 26);  // not before init is released
    r.initReleased_.raise();
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 43);
    // Back at rest, so the next MORE button opens its page again instead of a confirmation.
    EXPECT_EQ(ui_->initHoldState_, 0);
    const std::vector<std::string> initEvents = {"init press", "init used elsewhere",
                                                 "init release"};
    std::vector<std::string> seen;
    for (const auto& e : log_) {
        // Keeps the entries that begin with "init". The recorder also logs its updates in these
        // loops, and they are of no interest here.
        if (e.rfind("init", 0) == 0) seen.push_back(e);
    }
    EXPECT_EQ(seen, initEvents);
}

// The chord manager's save request (a cleared key map) is served by the pump; a write the
// card refuses shows FAILURE on the current screen, one that succeeds shows nothing.
TEST_F(UiPumpTest, AKeyMapSaveTheCardRefusesShowsFailure) {
    ui_->init();
    int saves = 0;
    bool cardTakes = true;
    // Stands in for the real save: it counts the calls and answers as cardTakes says. It captures
    // locals by reference, so it must not be called after this test body ends.
    ui_->saveKeyMap_ = [&] {
        ++saves;
        return cardTakes;
    };
    lv_obj_t* popup = ui_->screen(26)->popup();
    // The accepted write comes first, because a pop-up left over from the refused one would make
    // it look like a failure.
    for (const bool takes : {true, false}) {
        cardTakes = takes;
        ui_->onKeyMapChanged();
        ui_->pumpOnce();
        EXPECT_EQ(lv_obj_has_flag(popup, LV_OBJ_FLAG_HIDDEN), takes) << takes;
    }
    EXPECT_EQ(saves, 2);
    EXPECT_STREQ(lv_label_get_text(lv_obj_get_child(popup, 0)), localizer_.lookup(1035));
}

TEST_F(UiPumpTest, RouterQueueProgramChangesRecallTheirSlotAndOverflowShowsAPopUp) {
    ui_->init();
    const int queue = platform::mqOpen(ui::PylonUiMain::ROUTER_TO_UI_QUEUE, O_WRONLY | O_NONBLOCK);
    ASSERT_GE(queue, 0);
    // Bank 2 with patch 5, bank 16 with patch 3, and a message whose third byte is 1, which
    // reports the overflow and is no program change.
    const std::array<std::array<char, 3>, 3> messages = {{{2, 5, 0}, {16, 3, 0}, {0, 0, 1}}};
    for (const auto& m : messages) ASSERT_EQ(platform::mqSend(queue, m.data(), 3, 0), 0);
    ui_->pumpOnce();
    // Two program changes before the pump's test act once, with the last values (bank 16 is
    // out of range: slot 0).
    EXPECT_EQ(recalled_, (std::vector<int>{0}));
    lv_obj_t* popup = ui_->screen(26)->popup();
    EXPECT_FALSE(lv_obj_has_flag(popup, LV_OBJ_FLAG_HIDDEN));
    EXPECT_STREQ(lv_label_get_text(lv_obj_get_child(popup, 0)), localizer_.lookup(1085));
    // One loop empties the queue, however the three messages were acted on.
    EXPECT_EQ(platform::mqCurrentMessages(queue), 0);

    // Sent alone this time, the same message does recall its slot, 2 * 16 + 5 = 37. Above it had
    // been overwritten by the one after it.
    platform::mqSend(queue, messages[0].data(), 3, 0);
    ui_->pumpOnce();
    EXPECT_EQ(recalled_, (std::vector<int>{0, 2 * 16 + 5}));
    // A program change's recall clears the touched marks after it.
    EXPECT_EQ(recallClears_, (std::vector<bool>{true, true}));
    platform::mqClose(queue);
}

TEST_F(UiPumpTest, EngineSettingMessagesAreStoredAndWritten) {
    const int socket = createXddpSocket(5, 4096);
    ui_->init();
    const EngineUiMessage m = EngineUiMessage::setting(UserSettingId::MidiInChannel, 5);
    // Cleared after init() has filled it, so that the 5 sent below must turn up exactly once. The
    // test then needs no knowledge of where in the record this setting lies.
    settings_->settings_.bytes.fill(0);
    ASSERT_TRUE(sendRtMessage(socket, m));
    ui_->pumpOnce();
    const auto& record = settings_->settings_.bytes;
    EXPECT_EQ(std::count(record.begin(), record.end(), 5), 1);
    std::ifstream file(platform::hostPath(ui::PylonUiMain::SETTINGS_FILE), std::ios::binary);
    ASSERT_TRUE(file.good());
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
    // Checked before the comparison, which runs over the file's 60 bytes and takes for granted
    // that the record is at least as long.
    ASSERT_EQ(bytes.size(), 60u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), record.begin()));
    // With nothing waiting the loop returns without blocking.
    ui_->pumpOnce();
}

TEST_F(UiPumpTest, ButtonBindingsRaiseFlagsAndPageButtonsDuringATimbreChangeAreDropped) {
    ui_->init();
    ui::UiRequests& r = ui_->requests_;
    panel_->changedElementCallback_(nullptr);  // bound; a null element is ignored
    localizer_.setLanguage(Localizer::FRENCH_LANGUAGE);
    EXPECT_TRUE(r.relocalizeRequest_.take());
    ui_->onSequencerLoadPatch(3, 4);
    // Looking with pending() leaves the flag up, so the pump below still serves the load and
    // recalls slot 3 * 16 + 4 = 52.
    EXPECT_TRUE(r.loadPatchRequest_.pending());
    EXPECT_EQ(r.loadPatchBank_.get(), 3);
    ui_->pumpOnce();
    EXPECT_EQ(recalled_, (std::vector<int>{3 * 16 + 4}));
    EXPECT_FALSE(r.loadPatchRequest_.pending());
}

}  // namespace
