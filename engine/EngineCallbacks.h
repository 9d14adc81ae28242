// The 26 callback members through which the engine reports buttons and events to the user
// interface. Each holds a do-nothing target until the user interface installs its own; all are
// fired from the engine thread, except voiceModeChangeCallback_ (see PylonSoundengine).
#pragma once

#include <cstdint>
#include <functional>

class BaseElement;

// The engine modes, each with its render routine.
enum class VoiceModes : std::int32_t { Normal = 0, Tuning = 1, CvCal = 2, AutoCal = 3, Test = 4 };

// Argument types the user interface gives meaning to.
enum class ModMapExposedSourcesAndControllers : std::int32_t {};
enum class MoreButton : std::int32_t {};
enum class ProgStateButton : std::int32_t {};
enum class ModMapChange : std::int32_t {};

struct EngineCallbacks {
    std::function<void(ModMapExposedSourcesAndControllers)> assignCallback_ =
        [](ModMapExposedSourcesAndControllers) {};
    std::function<void(bool)> softButton0Callback_ = [](bool) {};
    std::function<void(bool)> softButton1Callback_ = [](bool) {};
    std::function<void(bool)> softButton2Callback_ = [](bool) {};
    std::function<void(bool)> softButton3Callback_ = [](bool) {};
    std::function<void(MoreButton)> moreButtonCallback_ = [](MoreButton) {};
    std::function<void(ProgStateButton)> progStateButtonCallback_ = [](ProgStateButton) {};
    std::function<void(int, bool)> progStepButtonCallback_ = [](int, bool) {};
    std::function<void()> backButtonCallback_ = [] {};
    std::function<void(bool)> initButtonCallback_ = [](bool) {};
    std::function<void(bool)> compareButtonCallback_ = [](bool) {};
    std::function<void(bool)> panelButtonCallback_ = [](bool) {};
    std::function<void(bool)> enterButtonCallback_ = [](bool) {};
    std::function<void(bool)> saveButtonCallback_ = [](bool) {};
    std::function<void(bool)> copyButtonCallback_ = [](bool) {};
    std::function<void(BaseElement*)> anyButtonCallback_ = [](BaseElement*) {};
    std::function<void(bool)> encoderPressCallback_ = [](bool) {};
    std::function<void(bool)> pageIncButtonCallback_ = [](bool) {};
    std::function<void(bool)> pageDecButtonCallback_ = [](bool) {};
    std::function<void()> chordLearnCallback_ = [] {};
    std::function<void(bool)> seqRecordButtonCallback_ = [](bool) {};
    std::function<void(ModMapChange)> modMapChangeCallback_ = [](ModMapChange) {};
    std::function<void()> finishTimbreChangeCallback_ = [] {};
    std::function<void()> triggerSeqChaseLightCallback_ = [] {};
    std::function<void(VoiceModes)> voiceModeChangeCallback_ = [](VoiceModes) {};
    std::function<void(bool)> chordKeyPressCallback_ = [](bool) {};
};
