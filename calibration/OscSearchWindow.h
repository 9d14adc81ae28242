// The search for one oscillator's control value that sounds a target frequency: a trial value
// corrected by each new reading until twenty readings fall within the tolerance.
#pragma once

#include <atomic>
#include <cstdint>

class V9OscSearchBase {
  public:
    virtual ~V9OscSearchBase() = default;
    virtual void update(float frequency) = 0;
    virtual void reset(float a, float b, float target, float tolerance) = 0;
    virtual void setValue(float value) = 0;
};

class V9OscSearchWindow : public V9OscSearchBase {
  public:
    static constexpr int REQUIRED_HITS = 20;
    // Control value change per cent of error: the oscillators' nominal response.
    static constexpr float STEP_PER_CENT = 8.333333e-05f;

    // control: where the trial values go (the voice's tuning control value of the oscillator).
    V9OscSearchWindow(int voice, int oscillator, float& control);

    // One step with the newest reading; a reading equal to the previous one is not new.
    void update(float frequency) override;
    // New range (either order), target and tolerance in cents; starts from the middle.
    void reset(float a, float b, float target, float tolerance) override;
    void setValue(float value) override { value_ = value; }

    // 3477 (f - target) / (f + target): the error in cents, as the tuning report gives it.
    static float centsError(float frequency, float target);

    int voice_;
    int oscillator_;
    bool done_ = false;
    float resultValue_ = 0.0f;
    float resultFrequency_ = 0.0f;
    float lastFrequency_ = 0.0f;
    float minimum_ = -1.0f;
    float maximum_ = -1.0f;
    float target_ = 0.0f;
    float tolerance_ = 0.0f;
    std::int32_t state_ = 0;  // 0 idle, 1 apply the value, 2 measure
    float lastMeasuredFrequency_ = 0.0f;
    float value_ = 0.0f;
    float valueSum_ = 0.0f;
    float frequencySum_ = 0.0f;
    std::int32_t requiredHits_ = REQUIRED_HITS;
    std::int32_t hits_ = 0;

  private:
    void finish(float value, float frequency);

    float& control_;
};
