#include "calibration/TuningFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/DataRoot.h"
#include "platform/ReplaceFile.h"

namespace calibration {

namespace {

// The full table is about 70 KiB of text; anything far larger is not a tuning file.
constexpr std::uintmax_t MAX_TUNING_FILE_BYTES = 1u << 20;
// Files of a version above this have a layout this reader does not know.
constexpr std::int32_t MAX_READABLE_VERSION = 100;

void putPoints(std::ostream& out, const auto& values) {
    out << values.size() << ' ';
    for (float f : values) out << f << ' ';
}

class Reader {
  public:
    explicit Reader(std::string_view text) : in_(std::string(text)) {}
    bool number(float& f) { return static_cast<bool>(in_ >> f); }
    bool integer(std::int32_t& i) { return static_cast<bool>(in_ >> i); }
    bool count(std::int32_t expected) {
        std::int32_t n = 0;
        return integer(n) && n == expected;
    }

  private:
    std::istringstream in_;
};

}  // namespace

std::string formatTuningData(const TuningData& data) {
    std::ostringstream out;
    out << TUNING_FILE_VERSION << ' ';
    putPoints(out, data.oscTargetHz);
    putPoints(out, data.modTargetHz);
    for (const auto& voice : data.points)
        for (const auto& osc : voice) {
            out << osc.size() << ' ';
            for (const TuningPoint& p : osc)
                out << p.note << ' ' << p.targetHz << ' ' << p.measuredHz << ' ' << p.dacValue
                    << ' ';
        }
    out << data.quickTuneCount << ' ' << data.referenceIndex << ' ';
    for (std::int32_t i = 0;
         i < data.quickTuneCount && i < static_cast<std::int32_t>(QUICK_TUNE_CAPACITY); ++i)
        for (float f : data.quickTunePoints[static_cast<std::size_t>(i)]) out << f << ' ';
    return out.str();
}

bool parseTuningData(std::string_view text, TuningData& data) {
    auto t = std::make_unique<TuningData>(data);
    Reader in(text);
    constexpr auto POINTS = static_cast<std::int32_t>(TUNING_POINTS);
    if (!in.integer(t->version)) return false;
    // A later layout: only its version is taken, the table stays as it is.
    if (t->version > MAX_READABLE_VERSION) {
        data.version = t->version;
        return false;
    }
    for (auto* targets : {&t->oscTargetHz, &t->modTargetHz}) {
        if (!in.count(POINTS)) return false;
        for (float& f : *targets)
            if (!in.number(f)) return false;
    }
    for (auto& voice : t->points)
        for (auto& osc : voice) {
            if (!in.count(POINTS)) return false;
            for (TuningPoint& p : osc)
                if (!in.number(p.note) || !in.number(p.targetHz) || !in.number(p.measuredHz) ||
                    !in.number(p.dacValue))
                    return false;
        }
    if (!in.integer(t->quickTuneCount) || !in.integer(t->referenceIndex)) return false;
    // The counts come from the file: they may not take the reader past the table.
    if (t->quickTuneCount < 0 || t->quickTuneCount > static_cast<std::int32_t>(QUICK_TUNE_CAPACITY))
        return false;
    if (t->referenceIndex < 0 || t->referenceIndex >= std::max<std::int32_t>(t->quickTuneCount, 1))
        return false;
    for (std::int32_t i = 0; i < t->quickTuneCount; ++i)
        for (float& f : t->quickTunePoints[static_cast<std::size_t>(i)])
            if (!in.number(f)) return false;
    data = *t;
    return true;
}

bool writeTuningFile(const TuningData& data, const std::string& systemPath) {
    return platform::replaceFile(systemPath, formatTuningData(data));
}

bool readTuningFile(TuningData& data, const std::string& systemPath) {
    const std::string host = platform::hostPath(systemPath);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(host, ec)) return false;
    const auto size = std::filesystem::file_size(host, ec);
    if (ec || size > MAX_TUNING_FILE_BYTES) return false;
    std::ifstream in(host, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in.good() || in.eof() ? parseTuningData(text.str(), data) : false;
}

}  // namespace calibration
