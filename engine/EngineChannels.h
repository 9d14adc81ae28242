// The engine's real-time datagram sockets of ports 2 to 5, with their non-blocking receives and
// whole-message sends.
#pragma once

#include "contracts/EngineMessages.h"
#include "platform/RtPort.h"

class EngineChannels {
  public:
    EngineChannels() = default;
    ~EngineChannels();
    EngineChannels(const EngineChannels&) = delete;
    EngineChannels& operator=(const EngineChannels&) = delete;

    // Creates and binds the four sockets; a socket that cannot be set up ends the process.
    void open();

    // Non-blocking; false when nothing waits (or the port is not open).
    bool receiveNote(NoteMessage& m) const;
    bool receiveRouterCommand(RouterEngineCommand& c) const;
    bool receiveUiCommand(UiEngineCommand& c) const;
    // A send that does not go whole is dropped.
    void sendNoteReply(const NoteReply& r) const;
    // Inline, through the sockets' send handles: the apply pass sends some fifty a period.
    void sendRouter(const EngineRouterMessage& m) const {
        if (routerSocket_ >= 0) platform::rtSend(routerSend_, &m, sizeof m);
    }
    // A settings message goes only while reportSettings_ is set.
    void sendUi(const EngineUiMessage& m) const {
        if (uiSocket_ < 0) return;
        if (!reportSettings_ && m.kind == static_cast<std::uint8_t>(EngineUiKind::SettingChanged))
            return;
        platform::rtSend(uiSend_, &m, sizeof m);
    }

    int routerSocket_ = -1;     // port 2
    int noteSocket_ = -1;       // port 3
    int noteReplySocket_ = -1;  // port 4
    int uiSocket_ = -1;         // port 5
    // Cleared by the bring-up around its first push (set before the engine's threads start).
    bool reportSettings_ = true;

  private:
    // Looked up by open(), for the sockets of ports 2 and 5.
    platform::RtSendHandle routerSend_;
    platform::RtSendHandle uiSend_;
};
