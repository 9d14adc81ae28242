// The running instrument played on its sequence screens: requests served by the pump, the
// sequence library on the card, sequences stored as a player would have saved them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/DataRoot.h"
#include "sequencer/LiveWords.h"
#include "sequencer/Sequencer.h"
#include "tests/app/UiPlayerFixture.h"

namespace testsupport {

class UiSeqPlayerTest : public UiPlayerTest {
  protected:
    using UiPlayerTest::UiPlayerTest;
    static constexpr int SEQ_PAGE = 29;
    static constexpr int SEQ_SECTION = 4;

    Sequencer& sequencer() { return *instrument_.system().midi.sequencer; }
    storage::DiskManager& library() { return sequencer().seqManager().library_; }
    ui::UiRequests& requests() { return ui().requests_; }
    template <class Screen>
    Screen& at(int id) {
        return *static_cast<Screen*>(ui().screen(id));
    }
    void press(ui::UiRequest& request) { serve(request); }
    void soft(int i) { press(requests().softButtonPressed_[static_cast<std::size_t>(i)]); }
    void progStep(int index) {
        requests().progStepPressIndex_.set(index);
        press(requests().progStepPressed_);
    }
    void openSeqPage() {
        requests().progStateButton_.set(SEQ_SECTION);
        press(requests().progStateRequest_);
        ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    }
    // The data knob (the endless pot) turned up by `travel` counts of its wipers' 16384: the
    // first wiper rises while the second reads the upper half and falls while it reads the
    // lower, both of which count upwards; each wiper settles through the panel's smoothing.
    void turnDataKnob(int travel) {
        constexpr int WIPER_1 = 38;
        constexpr int WIPER_2 = 39;
        int next = dataKnobWiper_ + (dataKnobRising_ ? travel : -travel);
        if (next > 12000 || next < 4000) {
            dataKnobRising_ = !dataKnobRising_;
            next = dataKnobWiper_ + (dataKnobRising_ ? travel : -travel);
        }
        instrument_.pot(WIPER_2, dataKnobRising_ ? 10000 : 2000);
        instrument_.step(200);
        dataKnobWiper_ = next;
        instrument_.pot(WIPER_1, static_cast<std::uint16_t>(next));
        instrument_.step(200);
    }
    std::string host(const std::string& file) { return platform::hostPath(file); }
    bool onCard(int bank, int item) {
        return std::filesystem::exists(host(library().itemFile(bank, item)));
    }
    // Stores a sequence of the given length under a name, in the library and on the card.
    // Written once the start-up's own load has run: a load puts the saved state back into the
    // live record it leaves, and the router clears its command only once it has carried it out.
    void store(int bank, int item, const std::string& name, int length) {
        ASSERT_TRUE(instrument_.runUntil([&] { return sequencer().pendingCommand() == 0; }, 3000));
        library().itemNames_[bank][item] = name;
        Sequence s{};
        s.Length = length;
        liveCopy(sequencer().banks()[bank].sequences[item], s);
        ASSERT_EQ(sequencer().seqManager().saveSequence(bank, item, s,
                                                        sequencer().banks()[bank].settings),
                  0);
        ASSERT_TRUE(onCard(bank, item));
    }

    int dataKnobWiper_ = 4000;
    bool dataKnobRising_ = true;
};

}  // namespace testsupport
