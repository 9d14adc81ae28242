// The diagnostic commands that start a tuning run, run the tuning report and start the
// automatic calibration.
#include "calibration/Calibrator.h"
#include "calibration/CliListener.h"
#include "calibration/V9Tuner.h"

bool CliListener::startTuning(const CliCommand&) {
    return tuner_ != nullptr && tuner_->startTuning({});
}

bool CliListener::runTuningReport(const CliCommand&) {
    // Blocks the listener until the report is written, as the factory program expects.
    return tuner_ != nullptr && tuner_->runReport();
}

bool CliListener::startAutoCalibration(const CliCommand&) {
    // Returns at once; a second start while a calibrator thread runs is refused.
    return calibrator_ != nullptr && calibrator_->runAutoCal();
}
