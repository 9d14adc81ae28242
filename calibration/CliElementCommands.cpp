// The diagnostic commands that set elements, the voice split, the pot calibration and the
// panel's running bit. Arguments arrive already within the command table's ranges.
#include <algorithm>
#include <cstdio>

#include "calibration/CalFile.h"
#include "calibration/CliListener.h"
#include "calibration/LiveCalibrationFile.h"
#include "calibration/PotCalibration.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"

namespace {
constexpr int VOICES = ENGINE_VOICES;
}  // namespace

bool CliListener::selectTimbre(const CliCommand& c) {
    selectedTimbre_ = c.argument;
    return true;
}

bool CliListener::selectElement(const CliCommand& c) {
    selectedElement_ = c.argument;
    return true;
}

bool CliListener::selectIndex(BaseIncDec& element, std::int32_t argument) {
    const int index = argument & 0xff;
    // An index past the element's list would select a value that does not exist.
    if (index >= element.count_) return false;
    element.selectIndex(selectedTimbre_, index);
    const float position = element.count_ > 1
                               ? static_cast<float>(index) / static_cast<float>(element.count_ - 1)
                               : 0.0f;
    if (selectedTimbre_ != TIMBRE_B) element.positionA_ = position;
    if (selectedTimbre_ != TIMBRE_A) element.positionB_ = position;
    return true;
}

bool CliListener::setUnits(BaseKnob& knob, float units) {
    const float low = std::min(knob.range_.min, knob.range_.max);
    const float high = std::max(knob.range_.min, knob.range_.max);
    if (units < low || units > high) return false;
    knob.setUnitValue(selectedTimbre_, units);
    return true;
}

bool CliListener::setToggle(BaseToggle& toggle, std::int32_t argument) {
    toggle.setTimbreState(selectedTimbre_, argument != 0 ? 1u : 0u);
    return true;
}

namespace {
std::size_t slot(std::int32_t selected) {
    return static_cast<std::size_t>(selected);
}
}  // namespace

bool CliListener::setModMapSource(const CliCommand& c) {
    return selectIndex(panel_.modMapSource[slot(selectedElement_)], c.argument);
}
bool CliListener::setModMapController(const CliCommand& c) {
    return selectIndex(panel_.modMapController[slot(selectedElement_)], c.argument);
}
bool CliListener::setModMapFunction(const CliCommand& c) {
    return selectIndex(panel_.modMapFunction[slot(selectedElement_)], c.argument);
}
bool CliListener::setModMapFunctionDest(const CliCommand& c) {
    return selectIndex(panel_.modMapFunctionDest[slot(selectedElement_)], c.argument);
}
bool CliListener::setModMapDest(const CliCommand& c) {
    return selectIndex(panel_.modMapDest[slot(selectedElement_)], c.argument);
}
bool CliListener::setModMapFunctionDepth(const CliCommand& c) {
    return setUnits(panel_.modMapFunctionDepth[slot(selectedElement_)], floatArgument(c));
}
bool CliListener::setModMapControllerAmount(const CliCommand& c) {
    return setUnits(panel_.modMapControllerAmount[slot(selectedElement_)], floatArgument(c));
}
bool CliListener::setModMapFunctionParameter(const CliCommand& c) {
    return setUnits(panel_.modMapFunctionParameter[slot(selectedElement_)], floatArgument(c));
}

// Counts outside 0..8 are taken as the nearest end.
bool CliListener::setVoiceCountA(const CliCommand& c) {
    const int a = std::clamp(c.argument, 0, VOICES);
    engine_.setVoiceSplit(a, std::min(engine_.publishedVoiceCounts().b, VOICES - a));
    return true;
}

bool CliListener::setVoiceCountB(const CliCommand& c) {
    const int b = std::clamp(c.argument, 0, VOICES);
    engine_.setVoiceSplit(std::min(engine_.publishedVoiceCounts().a, VOICES - b), b);
    return true;
}

bool CliListener::setSplitPoint(const CliCommand& c) {
    // The engine's copy only: the element keeps the player's split point.
    engine_.noteRouter().setSplitPoint(c.argument);
    return true;
}

bool CliListener::setVcaEnvelopeAmount(const CliCommand& c) {
    const float v = floatArgument(c);
    if (v < 0.0f || v > 1.0f) return false;
    panel_.vcaEnvelopeAmount.setTimbreValue(selectedTimbre_, v);
    return true;
}

bool CliListener::setPanSpreadRandomize(const CliCommand& c) {
    return setToggle(panel_.vcaPanSpreadRandomize, c.argument);
}
bool CliListener::setPanSpreadFixedVoice(const CliCommand& c) {
    return setToggle(panel_.vcaPanSpreadFixedVoice, c.argument);
}
bool CliListener::setLfoPhaseSpread(const CliCommand& c) {
    return setToggle(panel_.vcaLfoPhaseSpread, c.argument);
}

bool CliListener::capturePotMin(const CliCommand&) {
    calibration::capturePotPoint(panel_, calibration::PotPoint::Min);
    return true;
}
bool CliListener::capturePotMid(const CliCommand&) {
    // Only the centre-detent pots have a centre to take; the others keep theirs.
    panel_.calibratePotCentres();
    return true;
}
bool CliListener::capturePotMax(const CliCommand&) {
    calibration::capturePotPoint(panel_, calibration::PotPoint::Max);
    return true;
}

bool CliListener::saveCalFile(const CliCommand&) {
    // The record copied under the calibration lock: a calibration may be writing it.
    const bool saved = calibration::saveCalibrationFile(engine_, panel_);
    // The test program sees only standard output: a refused file must not pass as saved.
    if (!saved) std::printf("%s\n", calibration::CAL_FILE_NOT_SAVED);
    return saved;
}

bool CliListener::clearPanelRunning(const CliCommand&) {
    engine_.output_.clearControlBits(OutputStage::PANEL_RUNNING);
    return true;
}

bool CliListener::setPanelRunning(const CliCommand&) {
    engine_.output_.setControlBits(OutputStage::PANEL_RUNNING);
    return true;
}
