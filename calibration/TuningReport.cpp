// The tuning report on "tuner-report-sother": every stored control value played again and
// measured, one line per note with the error in cents, written to the SD card.
#include <chrono>
#include <filesystem>
#include <sstream>

#include "calibration/V9Tuner.h"
#include "engine/PylonSoundengine.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/ReplaceFile.h"
#include "storage/SdCard.h"

void V9Tuner::runReportThread() {
    const std::filesystem::path file = platform::hostPath(REPORT_PATH);
    // The folder is not made: a card without it gets no report.
    std::error_code ec;
    if (!std::filesystem::is_directory(file.parent_path(), ec)) return;
    std::ostringstream out;
    out << "****** Tuning Report ******\n";
    calibration::OscFrequencies f{};
    for (std::size_t v = 0; v < ENGINE_VOICES; ++v) {
        out << "***** Voice " << v << " *****\n";
        for (std::size_t k = 0; k < TUNED_OSCILLATORS; ++k) {
            out << "**** Oscillator " << k << " ****\n";
            for (std::size_t p = 0; p < TUNING_POINTS; ++p) {
                if (stopping_.load()) return;
                const TuningPoint& point = tuning_.points[v][k][p];
                setControl(static_cast<int>(v), static_cast<int>(k), point.dacValue);
                platform::sleepFor(std::chrono::seconds(1));
                measure(f);
                const float act = f[v][k];
                const float targ = point.targetHz;
                out << "Pt=" << p << ",targ=" << targ << ",act=" << act
                    << ",err_cents=" << 3477.0f * (act - targ) / (act + targ) << "\n";
            }
        }
    }
    // The card is read-only in use: writable for the one write only, not the 42 minutes of
    // measuring.
    storage::SdWriteBracket writable;
    platform::replaceFile(REPORT_PATH, out.str());
}
