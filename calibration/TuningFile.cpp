#include "calibration/TuningFile.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "platform/RefusedFile.h"
#include "platform/ReplaceFile.h"
#include "storage/LibraryDocument.h"

namespace calibration {

namespace {

// The full table is about 70 KiB of text; anything far larger is not a tuning file.
constexpr std::size_t MAX_TUNING_FILE_BYTES = 1u << 20;
// Files of a version above this have a layout this reader does not know.
constexpr std::int32_t MAX_READABLE_VERSION = 100;

void putPoints(std::ostream& out, const auto& values) {
    out << values.size() << ' ';
    for (float f : values) out << f << ' ';
}

// Reads the numbers in order and says where a text stopped being a table.
class Reader {
  public:
    explicit Reader(std::string_view text) : in_(std::string(text)) {}
    bool number(float& f) { return took(static_cast<bool>(in_ >> f)); }
    bool integer(std::int32_t& i) { return took(static_cast<bool>(in_ >> i)); }
    bool count(std::int32_t expected) {
        std::int32_t n = 0;
        if (!integer(n)) return false;
        if (n != expected) {
            failure_ = "value " + std::to_string(read_) + " is a count of " + std::to_string(n) +
                       ", not " + std::to_string(expected);
        }
        return n == expected;
    }
    bool atEnd() {
        in_ >> std::ws;
        return in_.eof();
    }
    const std::string& failure() const { return failure_; }

  private:
    bool took(bool ok) {
        if (ok) {
            ++read_;
        } else if (in_.eof()) {
            failure_ = "ends after " + std::to_string(read_) + " values";
        } else {
            failure_ = "value " + std::to_string(read_ + 1) + " is not a number";
        }
        return ok;
    }

    std::istringstream in_;
    std::size_t read_ = 0;
    std::string failure_;
};

bool refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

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

bool parseTuningData(std::string_view text, TuningData& data, std::string* why) {
    // The stream reader would stop at a NUL and take what came before it as the whole table.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return refuse(why, "holds a NUL byte at byte " + std::to_string(nul));
    }
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return refuse(why, "empty");
    auto t = std::make_unique<TuningData>(data);
    Reader in(text);
    constexpr auto POINTS = static_cast<std::int32_t>(TUNING_POINTS);
    const auto stopped = [&] { return refuse(why, in.failure()); };
    if (!in.integer(t->version)) return stopped();
    // A later layout: only its version is taken, the table stays as it is.
    if (t->version > MAX_READABLE_VERSION) {
        data.version = t->version;
        return refuse(why, "of version " + std::to_string(t->version) +
                               ", a layout this system does not read");
    }
    for (auto* targets : {&t->oscTargetHz, &t->modTargetHz}) {
        if (!in.count(POINTS)) return stopped();
        for (float& f : *targets)
            if (!in.number(f)) return stopped();
    }
    for (auto& voice : t->points)
        for (auto& osc : voice) {
            if (!in.count(POINTS)) return stopped();
            for (TuningPoint& p : osc)
                if (!in.number(p.note) || !in.number(p.targetHz) || !in.number(p.measuredHz) ||
                    !in.number(p.dacValue))
                    return stopped();
        }
    if (!in.integer(t->quickTuneCount) || !in.integer(t->referenceIndex)) return stopped();
    // The counts come from the file: they may not take the reader past the table.
    if (t->quickTuneCount < 0 || t->quickTuneCount > static_cast<std::int32_t>(QUICK_TUNE_CAPACITY))
        return refuse(why, "a quick-tune point count of " + std::to_string(t->quickTuneCount));
    if (t->referenceIndex < 0 || t->referenceIndex >= std::max<std::int32_t>(t->quickTuneCount, 1))
        return refuse(why, "a reference index of " + std::to_string(t->referenceIndex));
    for (std::int32_t i = 0; i < t->quickTuneCount; ++i)
        for (float& f : t->quickTunePoints[static_cast<std::size_t>(i)])
            if (!in.number(f)) return stopped();
    if (!in.atEnd()) return refuse(why, "text after the table");
    data = *t;
    return true;
}

bool writeTuningFile(const TuningData& data, const std::string& systemPath) {
    return platform::replaceFile(systemPath, formatTuningData(data));
}

bool readTuningFile(TuningData& data, const std::string& systemPath) {
    std::string text;
    std::string why;
    if (storage::readStoredText(systemPath, MAX_TUNING_FILE_BYTES, text, why) &&
        parseTuningData(text, data, &why)) {
        return true;
    }
    // No file is the factory state and logs nothing.
    platform::logRefusedFile(systemPath, why);
    return false;
}

}  // namespace calibration
