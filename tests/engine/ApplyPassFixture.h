// The engine fixture with the apply pass run by hand: the datagrams one pass sends to the user
// interface (port 5) and the MIDI router (port 2), read back as bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/engine/EngineFixture.h"

namespace applypass {

using Bytes = std::vector<std::uint8_t>;

// A user-interface setting datagram: id and value little-endian, kind 0.
inline Bytes ui(std::uint32_t id, std::uint32_t value) {
    return {static_cast<std::uint8_t>(id),
            static_cast<std::uint8_t>(id >> 8),
            static_cast<std::uint8_t>(id >> 16),
            static_cast<std::uint8_t>(id >> 24),
            static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24),
            0};
}

// A router datagram: value little-endian, code, three spare zero bytes.
inline Bytes router(std::uint8_t code, std::uint32_t value) {
    return {static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24),
            code,
            0,
            0,
            0};
}

}  // namespace applypass

class ApplyPassTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        connect();
        // The flags the bring-up leaves raised go in a first pass.
        engine_->applyChangedParameters();
        afterFirstPass();
        drain(uiPipe_);
        drain(routerPipe_);
        drain(panelPipe_);
    }
    // What a derived fixture links to the engine before the first pass, and runs after it.
    virtual void connect() {}
    virtual void afterFirstPass() {}

    static std::vector<applypass::Bytes> drain(int pipe) {
        std::vector<applypass::Bytes> out;
        std::array<std::uint8_t, 64> buffer{};
        for (;;) {
            const ssize_t n = platform::rtPipeRead(pipe, buffer.data(), buffer.size());
            if (n <= 0) break;
            out.emplace_back(buffer.begin(), buffer.begin() + n);
        }
        return out;
    }

    // One pass; the datagrams it sent to the user interface and the router.
    struct Sent {
        std::vector<applypass::Bytes> ui;
        std::vector<applypass::Bytes> router;
    };
    Sent pass() {
        engine_->applyChangedParameters();
        return {drain(uiPipe_), drain(routerPipe_)};
    }
};
