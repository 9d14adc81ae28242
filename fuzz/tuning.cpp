// Fuzzes the tuning file parser: any bytes as the file's text; a refused text leaves the table
// as it was (but for a version above 100), an accepted one has counts within the table.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "calibration/TuningFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto table = std::make_unique<TuningData>();
    table->version = -1;
    const bool ok =
        calibration::parseTuningData({reinterpret_cast<const char*>(data), size}, *table);
    // A version above 100 is the one value a refused text stores.
    if (!ok && table->version != -1 && table->version <= 100) __builtin_trap();
    if (table->quickTuneCount < 0 || table->quickTuneCount > 100) __builtin_trap();
    if (ok) {
        // An accepted table is written and read back to the same text.
        static auto again = std::make_unique<TuningData>();
        const std::string text = calibration::formatTuningData(*table);
        if (!calibration::parseTuningData(text, *again)) __builtin_trap();
        if (calibration::formatTuningData(*again) != text) __builtin_trap();
    }
    return 0;
}
