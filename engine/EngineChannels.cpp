/*
 * Opens the engine's four datagram sockets, takes at most one message per receive call and closes
 * the sockets on destruction. The receives and the reply test their descriptor first, so before
 * open() a receive returns false and a reply goes nowhere.
 */
#include "engine/EngineChannels.h"

#include "engine/RtChannels.h"

EngineChannels::~EngineChannels() {
    for (int s : {routerSocket_, noteSocket_, noteReplySocket_, uiSocket_}) {
        // A socket that was not opened still holds -1 and is skipped.
        if (s >= 0) platform::rtClose(s);
    }
}

void EngineChannels::open() {
    routerSocket_ =
        createXddpSocket(ROUTER_PORT, static_cast<int>(RT_PORTS[ROUTER_PORT].poolBytes));
    noteSocket_ = createXddpSocket(NOTE_PORT, static_cast<int>(RT_PORTS[NOTE_PORT].poolBytes));
    noteReplySocket_ =
        createXddpSocket(NOTE_REPLY_PORT, static_cast<int>(RT_PORTS[NOTE_REPLY_PORT].poolBytes));
    uiSocket_ = createXddpSocket(UI_PORT, static_cast<int>(RT_PORTS[UI_PORT].poolBytes));
    // The handles come from the sockets just created, so these lookups must follow them.
    routerSend_ = platform::rtSendHandle(routerSocket_);
    uiSend_ = platform::rtSendHandle(uiSocket_);
}

bool EngineChannels::receiveNote(NoteMessage& m) const {
    return noteSocket_ >= 0 && receiveRtMessage(noteSocket_, m);
}

bool EngineChannels::receiveRouterCommand(RouterEngineCommand& c) const {
    return routerSocket_ >= 0 && receiveRtMessage(routerSocket_, c);
}

bool EngineChannels::receiveUiCommand(UiEngineCommand& c) const {
    return uiSocket_ >= 0 && receiveRtMessage(uiSocket_, c);
}

void EngineChannels::sendNoteReply(const NoteReply& r) const {
    if (noteReplySocket_ >= 0) sendRtMessage(noteReplySocket_, r);
}
