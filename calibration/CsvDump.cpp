#include "calibration/CsvDump.h"

#include <sstream>

#include "platform/ReplaceFile.h"

namespace calibration {

void writeCsv(const char* systemPath, std::span<const float> values) {
    std::ostringstream out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out << ", ";
        out << values[i];
    }
    out << '\n';
    // A dump is replaced whole, as every file the system writes; one that fails is skipped.
    platform::replaceFile(systemPath, out.str());
}

}  // namespace calibration
