// Builders of the MIDI events the router sends and the event types it reads.
#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>

namespace seqev {

// Value-initialising zeroes the source and data fields, so the builders set just what their type
// needs. The direct queue bypasses timed delivery, and the subscribers address sends the event to
// the ports connected to the sending one.
inline snd_seq_event_t blank(snd_seq_event_type_t type) {
    snd_seq_event_t ev{};
    ev.type = type;
    ev.queue = SND_SEQ_QUEUE_DIRECT;
    ev.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
    ev.dest.port = SND_SEQ_ADDRESS_UNKNOWN;
    return ev;
}

// Serves note-on and note-off alike; duration and off_velocity stay 0. The casts keep only the low
// 8 bits, so callers must pass values already in MIDI range.
inline snd_seq_event_t note(snd_seq_event_type_t type, int channel, int key, int velocity) {
    snd_seq_event_t ev = blank(type);
    ev.data.note.channel = static_cast<unsigned char>(channel);
    ev.data.note.note = static_cast<unsigned char>(key);
    ev.data.note.velocity = static_cast<unsigned char>(velocity);
    return ev;
}

inline snd_seq_event_t control(snd_seq_event_type_t type, int channel, unsigned param, int value) {
    snd_seq_event_t ev = blank(type);
    ev.data.control.channel = static_cast<unsigned char>(channel);
    ev.data.control.param = param;
    ev.data.control.value = value;
    return ev;
}

inline snd_seq_event_t noteOn(int ch, int key, int vel) {
    return note(SND_SEQ_EVENT_NOTEON, ch, key, vel);
}
inline snd_seq_event_t noteOff(int ch, int key, int vel) {
    return note(SND_SEQ_EVENT_NOTEOFF, ch, key, vel);
}
inline snd_seq_event_t controller(int ch, int cc, int value) {
    return control(SND_SEQ_EVENT_CONTROLLER, ch, static_cast<unsigned>(cc), value);
}
// The program number travels in value, and param stays 0.
inline snd_seq_event_t programChange(int ch, int program) {
    return control(SND_SEQ_EVENT_PGMCHANGE, ch, 0, program);
}
inline snd_seq_event_t channelPressure(int ch, int param, int value) {
    return control(SND_SEQ_EVENT_CHANPRESS, ch, static_cast<unsigned>(param), value);
}
// ALSA counts bend from the centre: value is signed, -8192 to 8191, with 0 for no bend.
inline snd_seq_event_t pitchBend(int ch, int value) {
    return control(SND_SEQ_EVENT_PITCHBEND, ch, 0, value);
}
inline snd_seq_event_t realtime(snd_seq_event_type_t type) {
    return blank(type);
}

}  // namespace seqev
