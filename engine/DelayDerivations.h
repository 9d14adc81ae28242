// Delay times (free, linked or on the tempo) and character amounts from the delay's settings.
#pragma once

#include <cstdint>

struct SharedRates;

// What the delay's handlers and rules set before they derive.
struct DelayInputs {
    float timeLeftSetting_ = 1.0f;   // "DELAY TIME L", 0..2
    float timeRightSetting_ = 1.0f;  // "DELAY TIME R", 0..2
    float colorSetting_ = 0.5f;      // "DELAY CHARACTER", 0..1
    std::uint8_t syncOn_ = 0;
    std::uint8_t linkOn_ = 0;
    std::int32_t syncType_ = 0;  // 0 combined, 1 straight, 2 triplet, 3 dotted
    std::int32_t diffusionMode_ = 0;
    std::int32_t filterMode_ = 0;
    std::int32_t multiTapMode_ = 0;
    float tempoBpm_ = 120.0f;
};

struct DelayTimes {
    float left = 0.0f;  // seconds
    float right = 0.0f;
};

struct DelayCharacter {
    float diffusionAmount = 0.0f;
    float diffusionModAmount = 0.0f;
    float filterAmount = 0.0f;
    float multiTapAmount = 0.0f;
};

// The two times; a tempo that is not a positive number leaves the times free.
DelayTimes deriveDelayTimes(const DelayInputs& in);
DelayCharacter deriveDelayCharacter(const DelayInputs& in);
// Blink rate of a delay-time LED in hertz, the time taken as at least 0.034 s.
float delayLedRate(float seconds);
