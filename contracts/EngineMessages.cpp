/*
 * Builds the answer to a note message from its type alone, except that type 1 also looks at the
 * reply form.
 */
#include "contracts/EngineMessages.h"

std::optional<NoteReply> noteReplyFor(const NoteMessage& m, std::uint8_t result) {
    NoteReply r;
    r.result = result;
    switch (m.type) {
        case 0:
            r.code = static_cast<std::uint8_t>(NoteReplyCode::Started);
            return r;
        case 1:
            r.timbre = m.timbre;
            r.cookie0 = m.cookie0;
            if (m.replyForm != 0) {
                r.cookie1 = m.cookie1;
                r.code = static_cast<std::uint8_t>(NoteReplyCode::StartedOnVoices);
            } else {
                // cookie1 stays 0 in this form: cookies 5 and 9 come back as 5 and 0, so a sender
                // needing both must set replyForm.
                r.code = static_cast<std::uint8_t>(NoteReplyCode::StartedOnVoicesBrief);
            }
            return r;
        case 2:
            r.code = static_cast<std::uint8_t>(NoteReplyCode::Released);
            return r;
        default:
            return std::nullopt;
    }
}
