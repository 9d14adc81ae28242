// Fuzzes the cal.dat reader: any text as the file, read over a full set of records and pot
// calibrations; nothing may be written outside them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "calibration/CalFile.h"

namespace {

struct Pots {
    RelaxedWord<float> points[2][3];
    calibration::PanelCalibration panel() {
        return {{{0, {&points[0][0], &points[0][1], &points[0][2]}}},
                {{7, {&points[1][0], &points[1][1], &points[1][2]}}}};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto cal = std::make_unique<CalibrationData>();
    static Pots pots;
    static const calibration::PanelCalibration panel = pots.panel();
    calibration::readCalText(*cal, panel, {reinterpret_cast<const char*>(data), size});
    return 0;
}
