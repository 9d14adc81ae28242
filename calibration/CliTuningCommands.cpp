// The diagnostic commands that start a tuning run and run the tuning report.
#include "calibration/CliListener.h"
#include "calibration/V9Tuner.h"

bool CliListener::startTuning(const CliCommand&) {
    return tuner_ != nullptr && tuner_->startTuning({});
}

bool CliListener::runTuningReport(const CliCommand&) {
    // Blocks the listener until the report is written, as the factory program expects.
    return tuner_ != nullptr && tuner_->runReport();
}
