/*
 * Turns key events into engine note messages. A source type and channel become a row of the key
 * table and a set of timbres, and the sounding flags in that row tie a later note-off to what
 * really started. noteOn passes the key to the sequencer's transpose, lets an arpeggiator hold it,
 * or starts it; noteOff reads the flags back and either sends a release or parks the key on a
 * sustain list. Lane masks travel the other way: applyReply fills them from engine replies, and
 * the next start on that lane sends them out.
 */
#include "midi/NoteRouter.h"

#include "midi/Arpeggiator.h"
#include "midi/SequencerLink.h"
#include "platform/RtPort.h"

namespace {
// Bit 0 is A and bit 1 is B, so 1 becomes 0, 2 becomes 1 and both together (3) become 2. An empty
// set becomes NOTE_TIMBRE_NONE, which noteOn and noteOff do send.
std::uint8_t timbreByte(unsigned timbres) {
    switch (timbres & 3u) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 2;
        default:
            return NOTE_TIMBRE_NONE;
    }
}

bool channelMatches(int setting, int channel) {
    return setting >= 16 || setting == channel;
}
}  // namespace

NoteRouter::NoteRouter(Arpeggiator& arpeggiator, SequencerLink& sequencer)
    : arpeggiator_(arpeggiator), sequencer_(sequencer) {}

unsigned NoteRouter::keyboardTimbres(int key) const {
    switch (keyboardMode_.load(std::memory_order_relaxed)) {
        case 0:
            return panelTimbre_.load(std::memory_order_relaxed) == 1 ? 2u : 1u;
        case 1:
            // The split key itself belongs to B: with a split at 60, key 59 plays A and key 60
            // plays B.
            return key < splitPoint_.load(std::memory_order_relaxed) ? 1u : 2u;
        case 2:
            return 3u;
        default:
            return 1u;
    }
}

NoteRouter::Route NoteRouter::route(int key, int channel, int sourceType) const {
    Route r;
    switch (sourceType) {
        case SOURCE_TYPE_PANEL:
            r.source = SOURCE_PANEL;
            r.timbres = keyboardTimbres(key);
            r.transposeKind = KEY_TRANSPOSE_KEYBOARD;
            break;
        case SOURCE_TYPE_DIN:
        case SOURCE_TYPE_USB: {
            // The channel is added to a row base below, so one outside 0..15 would land in another
            // source's rows. The default Route has source -1, which noteOn and noteOff refuse.
            if (channel < 0 || channel > 15) return Route{};
            const bool din = sourceType == SOURCE_TYPE_DIN;
            // DIN channel 3 gives row 4, USB channel 3 gives row 20.
            r.source = (din ? SOURCE_DIN_FIRST : SOURCE_USB_FIRST) + channel;
            r.transposeKind = din ? KEY_TRANSPOSE_DIN : KEY_TRANSPOSE_USB;
            const int a = inChannelA_.load(std::memory_order_relaxed);
            if (multiMode_.load(std::memory_order_relaxed)) {
                if (channelMatches(a, channel)) r.timbres |= 1u;
                if (channelMatches(inChannelB_.load(std::memory_order_relaxed), channel))
                    r.timbres |= 2u;
            } else if (channelMatches(a, channel)) {
                // Outside multi mode only the channel A setting counts. A channel that does not
                // match leaves timbres at 0 but keeps a valid source, so the note is accepted
                // without starting a timbre.
                r.timbres = keyboardTimbres(key);
            }
            break;
        }
        case SOURCE_TYPE_ARP:
            r.source = SOURCE_ARP;
            r.timbres = static_cast<unsigned>(channel) & 3u;
            r.transposeKind = KEY_TRANSPOSE_ARP;
            break;
        case SOURCE_TYPE_LANE:
            // The channel packs lane and timbre: 10 is 8 plus 2, so row 36 on B. transposeKind
            // stays -1, which keeps lane notes from being consumed as transpose keys.
            r.source = SOURCE_LANE_FIRST + (channel & 7);
            r.timbres = (channel & 8) ? 2u : 1u;
            break;
        default:
            break;
    }
    return r;
}

void NoteRouter::send(const NoteMessage& m) const {
    if (notePort_ >= 0) platform::rtPipeWrite(notePort_, &m, sizeof m);
}

void NoteRouter::sendRelease(int key, int velocity, int source, std::uint8_t timbre) const {
    NoteMessage m;
    m.note = static_cast<std::uint8_t>(key);
    m.velocity = static_cast<std::uint8_t>(velocity);
    m.source = static_cast<std::uint8_t>(source);
    m.timbre = timbre;
    m.type = 2;
    send(m);
}

void NoteRouter::sendTypeOnly(std::uint8_t type) {
    NoteMessage m;
    m.type = type;
    send(m);
}

int NoteRouter::noteOn(int key, int velocity, int channel, int sourceType, int tag,
                       std::uint8_t* out) {
    // A transposed or arpeggiated note may reach 128; the engine never gets such a key.
    if (key < 0 || key > 127) return -1;
    const Route r = route(key, channel, sourceType);
    if (r.source < 0) return -1;
    velocity = velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity);

    NoteKey& k = keys_.value(r.source, key);
    k.age = ++noteCounter_;
    k.velocity = static_cast<std::uint8_t>(velocity);

    unsigned sustained = 0;
    for (int t = 0; t < 2; ++t)
        if ((r.timbres & (1u << t)) && sustain_[t].load(std::memory_order_relaxed))
            sustained |= t == 0 ? 0x01u : 0x100u;
    // A new note on a timbre with sustain on first lets go of the keys parked there. 0x01 and
    // 0x100 are single bits inside the two byte masks that releaseAllNotes tests.
    if (sustained) releaseAllNotes(sustained);

    if (r.transposeKind >= 0 && keyTranspose_[r.transposeKind].load(std::memory_order_relaxed) &&
        sequencer_.keyTransposeActive()) {
        // Key 60 is the zero point, so key 67 transposes by +7. The early return skips the engine
        // message, the arpeggiator and recording.
        sequencer_.setKeyTranspose(key - 60);
        return 0;
    }

    // Starts as the routed timbres and loses those that must stay silent. Arpeggiator notes sound
    // only while it is on; other keys are then held by it instead. For a layered key with only A's
    // arpeggiator on, plays goes from 3 to 2 and just B starts.
    unsigned plays = r.timbres;
    for (int t = 0; t < 2; ++t) {
        if (!(r.timbres & (1u << t))) continue;
        lastNote_[t] = static_cast<std::uint8_t>(key);
        lastVelocity_[t] = static_cast<std::uint8_t>(velocity);
        noteCountdown_[t].store(5, std::memory_order_relaxed);
        const bool arpOn = arpeggiator_.isOn(t);
        if (r.source == SOURCE_ARP) {
            if (!arpOn) plays &= ~(1u << t);
        } else if (arpOn) {
            arpeggiator_.holdKey(key, t, r.source, velocity, k.age);
            plays &= ~(1u << t);
        }
    }
    // noteOff takes its timbres from these flags, so they may be set only for timbres that start
    // here.
    if (plays & 1u) k.soundingA = 1;
    if (plays & 2u) k.soundingB = 1;

    NoteMessage m;
    m.note = static_cast<std::uint8_t>(key);
    m.velocity = static_cast<std::uint8_t>(velocity);
    m.source = static_cast<std::uint8_t>(r.source);
    if (sourceType == SOURCE_TYPE_LANE && plays != 0) {
        const int timbre = (plays & 2u) ? 1 : 0;
        const int lane = channel & 7;
        m.timbre = static_cast<std::uint8_t>(timbre);
        // Carries the mask last reported for this lane. The cookies below hold lane and tag, the
        // fields applyReply reads to find the entry to update.
        m.voiceMask = laneMasks_[timbre][lane];
        m.replyForm = channel > 15 ? 1 : 0;
        m.cookie0 = static_cast<std::uint8_t>(lane);
        m.cookie1 = static_cast<std::uint8_t>(tag);
        m.type = 1;
        if (laneMasks_[timbre][lane] != 0) sequencer_.setCancelTag(laneTags_[timbre][lane]);
    } else {
        m.timbre = timbreByte(plays);
        m.type = 0;
    }
    send(m);

    if (plays != 0 && out != nullptr) *out = 1;
    // The arpeggiator's row 33 passes this test, so its notes are recorded; lane notes are not.
    if (r.source < SOURCE_LANE_FIRST)
        for (int t = 0; t < 2; ++t)
            if (plays & (1u << t)) sequencer_.recordNoteOn(key, velocity, r.source, t);
    return 0;
}

int NoteRouter::noteOff(int key, int releaseVelocity, int channel, int sourceType,
                        std::uint8_t* out) {
    if (key < 0 || key > 127) return -1;
    // Only the source is used from this route. If the split point moves while a key is down, the
    // flags still name the timbre that started.
    const Route r = route(key, channel, sourceType);
    if (r.source < 0) return -1;
    releaseVelocity = releaseVelocity < 0 ? 0 : (releaseVelocity > 127 ? 127 : releaseVelocity);

    NoteKey& k = keys_.value(r.source, key);
    if (r.source >= SOURCE_ARP) {
        k.age = 0;
        k.velocity = 0;
    }
    const bool sounded = k.soundingA || k.soundingB;
    unsigned released = 0;
    for (int t = 0; t < 2; ++t) {
        std::uint8_t& sounding = t == 0 ? k.soundingA : k.soundingB;
        if (!sounding) continue;
        sounding = 0;
        // Sustain defers the release: the velocity is stored and the key queued, so releaseList
        // can send it later.
        if (sustain_[t].load(std::memory_order_relaxed)) {
            k.releaseVelocity = static_cast<std::uint8_t>(releaseVelocity);
            keys_.pushBack(t, r.source, key);
        } else {
            released |= 1u << t;
        }
    }
    if (r.source != SOURCE_ARP) arpeggiator_.releaseKey(key, r.source);

    // A key that never sounded, such as one held by the arpeggiator, still sends a release with no
    // timbre. Nothing goes out when it did sound but sustain deferred every release.
    if (released != 0 || !sounded)
        sendRelease(key, releaseVelocity, r.source, timbreByte(released));
    if (r.source < SOURCE_LANE_FIRST) sequencer_.recordNoteOff(key, r.source);
    if (released != 0 && out != nullptr) *out = 1;
    return 0;
}

void NoteRouter::releaseList(int list) {
    // The head is fetched anew on each pass, so the loop ends only because unlink shortens the
    // list.
    for (auto link = keys_.head(list); link.valid(); link = keys_.head(list)) {
        const int source = link.row;
        const int key = link.column;
        sendRelease(key, keys_.value(source, key).releaseVelocity, source,
                    static_cast<std::uint8_t>(list));
        if (source < SOURCE_LANE_FIRST) sequencer_.recordNoteOff(key, source);
        if (source != SOURCE_ARP) arpeggiator_.releaseKey(key, source);
        keys_.unlink(list, source, key);
    }
}

void NoteRouter::releaseAllNotes(unsigned mask) {
    if (mask & 0x00FFu) releaseList(0);
    if (mask & 0xFF00u) releaseList(1);
}

void NoteRouter::allNotesOff() {
    // Sustained keys must go first, because the walk needs the lists that keys_.clear() resets
    // below.
    releaseAllNotes(0xFFFFu);
    sendTypeOnly(3);
    arpeggiator_.clearHeldKeys();
    sequencer_.clearRecordingKeys();
    clearLanes();
    keys_.clear();
    noteCounter_ = 0;
    lastNote_.fill(0);
    lastVelocity_.fill(0);
}

void NoteRouter::clearLanes() {
    for (auto& t : laneMasks_) t.fill(0);
    for (auto& t : laneTags_) t.fill(0);
}

void NoteRouter::applyReply(const NoteReply& reply) {
    const std::uint8_t mask = reply.result;
    const int timbre = reply.timbre;
    const int lane = reply.cookie0;
    // Takes the reported bits out of the lanes of both timbres: with mask 0x03, a lane holding
    // 0x07 keeps 0x04.
    const auto clearEverywhere = [&] {
        for (auto& t : laneMasks_)
            for (auto& m : t) m &= static_cast<std::uint8_t>(~mask);
    };
    switch (reply.code) {
        case 0:
        case 1:
            clearEverywhere();
            break;
        case 2:
            if (timbre > 1 || lane >= LANE_COUNT) break;
            // Clearing has to come before the store, or it would wipe the mask just written.
            clearEverywhere();
            laneMasks_[timbre][lane] = mask;
            laneTags_[timbre][lane] = reply.cookie1;
            break;
        case 3:
            if (timbre > 1 || lane >= LANE_COUNT) break;
            // The lane is emptied whatever its mask held; the reported bits then leave the other
            // lanes too.
            laneMasks_[timbre][lane] = 0;
            laneTags_[timbre][lane] = 0;
            clearEverywhere();
            break;
        default:
            break;
    }
}
