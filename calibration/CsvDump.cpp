#include "calibration/CsvDump.h"

#include <fstream>

#include "platform/DataRoot.h"

namespace calibration {

void writeCsv(const char* systemPath, std::span<const float> values) {
    std::ofstream out(platform::hostPath(systemPath), std::ios::trunc);
    if (!out) return;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out << ", ";
        out << values[i];
    }
    out << '\n';
}

}  // namespace calibration
