#include "storage/FlatDocument.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

namespace storage {

using Type = FlatSetting::Type;

const FlatSetting* FlatSetting::find(const char* name) const {
    if (!isGroup()) return nullptr;
    for (int i = 0; i < length_; ++i) {
        const FlatSetting& member = (*this)[i];
        if (std::strcmp(member.name_, name) == 0) return &member;
    }
    return nullptr;
}

const FlatSetting& FlatSetting::operator[](const char* name) const {
    static const FlatSetting NONE{};
    const FlatSetting* member = find(name);
    return member ? *member : NONE;
}

FlatSetting::operator long long() const {
    switch (type_) {
        case Type::TypeInt:
        case Type::TypeInt64:
            return int_;
        case Type::TypeFloat:
            // As libconfig: a float out of range has no meaningful integer.
            return float_ > -9.2e18 && float_ < 9.2e18 ? static_cast<long long>(float_) : 0;
        default:
            return 0;
    }
}

FlatSetting::operator double() const {
    switch (type_) {
        case Type::TypeInt:
        case Type::TypeInt64:
            return static_cast<double>(int_);
        case Type::TypeFloat:
            return float_;
        default:
            return 0.0;
    }
}

// Recursive descent over the text, one token ahead. Each aggregate's members are gathered on
// a stack while it is open and moved next to each other when it closes.
class FlatParser {
  public:
    // The text is followed by at least eight NULs, which only stop the scans.
    FlatParser(char* text, std::size_t size, std::vector<FlatSetting>& out)
        : p_(text), end_(text + size), out_(out) {
        pending_.resize(256);
        keys_.resize(256);
    }

    bool parseDocument() {
        const std::size_t start = pendingSize_;
        if (!settingList(0)) return false;
        skip();
        if (!ok_ || p_ != end_) return false;
        FlatSetting root;
        root.type_ = Type::TypeGroup;
        if (!close(root, start)) return false;
        out_.push_back(root);
        // Member indices become offsets from their aggregate.
        for (std::size_t i = 0; i < out_.size(); ++i) {
            if (out_[i].isAggregate()) out_[i].first_ -= static_cast<std::int32_t>(i);
        }
        return true;
    }

  private:
    // Deeper nesting than any document of ours; libconfig decides about such text.
    static constexpr int MAX_DEPTH = 64;

    // Character classes; the text ends in a NUL, which is in none, so scans stop there.
    enum : std::uint8_t {
        BLANK = 1,
        NAME_START = 2,
        NAME = 4,
        DIGIT = 8,
        SKIPPED = 16,    // starts blank text or a comment
        DELIMITER = 32,  // may directly follow a scalar
    };
    static constexpr std::array<std::uint8_t, 256> CLASSES = [] {
        std::array<std::uint8_t, 256> table{};
        for (const char c : {' ', '\t', '\r', '\n'}) {
            table[static_cast<unsigned char>(c)] = BLANK | SKIPPED;
        }
        table['#'] = SKIPPED;
        table['/'] = SKIPPED;
        for (const char c : {' ', '\t', '\r', '\n', ',', ';', ']', ')', '}', '\0'}) {
            table[static_cast<unsigned char>(c)] |= DELIMITER;
        }
        for (int c = 'a'; c <= 'z'; ++c) table[c] = NAME_START | NAME;
        for (int c = 'A'; c <= 'Z'; ++c) table[c] = NAME_START | NAME;
        table['*'] = NAME_START | NAME;
        for (int c = '0'; c <= '9'; ++c) table[c] = NAME | DIGIT;
        table['-'] = NAME;
        table['_'] = NAME;
        return table;
    }();
    static bool is(char c, std::uint8_t kind) {
        return (CLASSES[static_cast<unsigned char>(c)] & kind) != 0;
    }
    static bool isNameStart(char c) { return is(c, NAME_START); }
    static bool isNameChar(char c) { return is(c, NAME); }
    static bool isDigit(char c) { return is(c, DIGIT); }
    static int hexValue(char c) {
        if (isDigit(c)) return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // What may directly follow a scalar.
    bool atDelimiter() const { return is(*p_, DELIMITER); }

    bool fail() {
        ok_ = false;
        return false;
    }

    // Whitespace and comments. A line comment must end in a newline and a block comment must
    // be closed, or the text is refused. Most calls find nothing to skip.
    void skip() {
        if (!is(*p_, SKIPPED)) return;
        // The space around "=" alone.
        if (*p_ == ' ' && !is(p_[1], SKIPPED)) {
            ++p_;
            return;
        }
        skipSome();
    }

    // A run of spaces, eight at a time where the byte order allows (indentation is most of
    // the blank text); the padding after the text makes the wide reads safe.
    void skipSpaces() {
        char* p = p_;
        if constexpr (std::endian::native == std::endian::little) {
            for (;;) {
                std::uint64_t word;
                std::memcpy(&word, p, sizeof word);
                const std::uint64_t other = word ^ 0x2020202020202020ull;
                if (other != 0) {
                    p_ = p + std::countr_zero(other) / 8;
                    return;
                }
                p += 8;
            }
        }
        while (*p == ' ') ++p;
        p_ = p;
    }

    // The scans below work on a local pointer: a store through p_ could change any char,
    // so the member would be written back on every byte.
    void skipWhile(std::uint8_t kind) {
        char* p = p_;
        while (is(*p, kind)) ++p;
        p_ = p;
    }

    [[gnu::noinline]] void skipSome() {
        for (;;) {
            const char c = *p_;
            if (c == ' ') {
                skipSpaces();
            } else if (is(c, BLANK)) {
                ++p_;
            } else if (c == '#' || (c == '/' && p_[1] == '/')) {
                char* nl =
                    static_cast<char*>(std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
                if (!nl) {
                    fail();
                    return;
                }
                p_ = nl + 1;
            } else if (c == '/' && p_[1] == '*') {
                const std::string_view rest(p_ + 2, static_cast<std::size_t>(end_ - p_ - 2));
                const std::size_t close = rest.find("*/");
                if (close == std::string_view::npos) {
                    fail();
                    return;
                }
                p_ += 2 + close + 2;
            } else {
                return;
            }
        }
    }

    // Settings up to a closing brace (depth > 0) or the end of the text (depth 0).
    bool settingList(int depth) {
        for (;;) {
            skip();
            if (!ok_) return false;
            if (p_ == end_ || *p_ == '}') return true;
            if (!setting(depth)) return fail();
            skip();
            if (!ok_) return false;
            if (p_ != end_ && (*p_ == ';' || *p_ == ',')) ++p_;
        }
    }

    bool setting(int depth) {
        if (!isNameStart(*p_)) return false;
        char* name = p_;
        skipWhile(NAME);
        char* nameEnd = p_;
        // The words of the booleans are not names to libconfig.
        if (isBooleanWord(std::string_view(name, static_cast<std::size_t>(nameEnd - name)))) {
            return false;
        }
        skip();
        if (!ok_ || p_ == end_ || (*p_ != '=' && *p_ != ':')) return false;
        ++p_;
        *nameEnd = '\0';  // the separator or a blank, both already read
        FlatSetting s;
        if (!value(s, depth)) return false;
        s.name_ = name;
        s.nameLength_ = static_cast<std::uint32_t>(nameEnd - name);
        push(s, nameKey(name, s.nameLength_));
        return true;
    }

    bool value(FlatSetting& s, int depth) {
        skip();
        if (!ok_ || p_ == end_) return false;
        switch (*p_) {
            case '{':
                return aggregate(s, Type::TypeGroup, '}', depth);
            case '[':
                return aggregate(s, Type::TypeArray, ']', depth);
            case '(':
                return aggregate(s, Type::TypeList, ')', depth);
            default:
                return scalar(s);
        }
    }

    bool aggregate(FlatSetting& s, Type type, char closer, int depth) {
        if (depth >= MAX_DEPTH) return false;
        ++p_;
        s.type_ = type;
        const std::size_t start = pendingSize_;
        if (type == Type::TypeGroup) {
            if (!settingList(depth + 1)) return false;
        } else {
            skip();
            if (!ok_) return false;
            if (p_ != end_ && *p_ != closer) {
                for (;;) {
                    FlatSetting member;
                    if (!value(member, depth + 1)) return false;
                    if (type == Type::TypeArray && !arrayMemberFits(member, start)) return false;
                    push(member, 0);
                    skip();
                    if (!ok_ || p_ == end_) return false;
                    if (*p_ != ',') break;
                    ++p_;
                }
            }
        }
        if (p_ == end_ || *p_ != closer) return false;
        ++p_;
        return close(s, start);
    }

    // Arrays hold scalars of one type.
    bool arrayMemberFits(const FlatSetting& member, std::size_t start) const {
        if (member.isAggregate()) return false;
        return pendingSize_ == start || pending_[start].type_ == member.type_;
    }

    void push(const FlatSetting& s, std::uint64_t key) {
        if (pendingSize_ == pending_.size()) {
            pending_.resize(pendingSize_ * 2);
            keys_.resize(pendingSize_ * 2);
        }
        pending_[pendingSize_] = s;
        keys_[pendingSize_] = key;
        ++pendingSize_;
    }

    // Equal names give equal keys; different names rarely do. Reads whole words: the padding
    // after the text keeps the last one inside the buffer.
    static std::uint64_t nameKey(const char* name, std::uint32_t length) {
        constexpr std::uint64_t MIX = 0x9E3779B97F4A7C15ull;
        std::uint64_t key = length;
        for (std::uint32_t at = 0; at < length; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, name + at, sizeof word);
            const std::uint32_t rest = length - at;
            if (rest < 8) {
                // Only the name's own bytes, which come first in memory.
                word &= std::endian::native == std::endian::little ? ~0ull >> (64 - 8 * rest)
                                                                   : ~0ull << (64 - 8 * rest);
            }
            key = (key ^ word) * MIX;
            key ^= key >> 29;
        }
        return key;
    }

    // Moves the members gathered since start to the document, next to each other.
    bool close(FlatSetting& s, std::size_t start) {
        const std::size_t count = pendingSize_ - start;
        if (s.isGroup() && hasDuplicateName(start, count)) return false;
        if (out_.size() + count > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
            return false;
        }
        s.first_ = static_cast<std::int32_t>(out_.size());
        s.length_ = static_cast<std::int32_t>(count);
        out_.insert(out_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(start),
                    pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_));
        pendingSize_ = start;
        return true;
    }

    static bool sameName(const FlatSetting& a, const FlatSetting& b) {
        return a.nameLength_ == b.nameLength_ && std::memcmp(a.name_, b.name_, a.nameLength_) == 0;
    }

    bool hasDuplicateName(std::size_t start, std::size_t count) {
        const std::uint64_t* keys = keys_.data() + start;
        // Small groups pairwise, larger ones by sorted keys; names are compared only where
        // keys meet.
        if (count <= 16) {
            for (std::size_t i = 1; i < count; ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    if (keys[i] == keys[j] && sameName(pending_[start + i], pending_[start + j])) {
                        return true;
                    }
                }
            }
            return false;
        }
        sortedKeys_.assign(keys, keys + count);
        std::sort(sortedKeys_.begin(), sortedKeys_.end());
        if (std::adjacent_find(sortedKeys_.begin(), sortedKeys_.end()) == sortedKeys_.end()) {
            return false;
        }
        names_.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const FlatSetting& member = pending_[start + i];
            names_.emplace_back(member.name_, member.nameLength_);
        }
        std::sort(names_.begin(), names_.end());
        return std::adjacent_find(names_.begin(), names_.end()) != names_.end();
    }

    bool scalar(FlatSetting& s) {
        const char c = *p_;
        bool read = false;
        if (c == '"') {
            read = string(s);
        } else if (isDigit(c) || c == '-' || c == '+' || c == '.') {
            read = number(s);
        } else if (isNameStart(c)) {
            read = boolean(s);
        }
        return read && atDelimiter();
    }

    static bool sameLetters(std::string_view word, std::string_view lower) {
        return word.size() == lower.size() &&
               std::equal(word.begin(), word.end(), lower.begin(),
                          [](char a, char b) { return (a | 0x20) == b; });
    }
    static bool isBooleanWord(std::string_view word) {
        return sameLetters(word, "true") || sameLetters(word, "false");
    }

    bool boolean(FlatSetting& s) {
        const char* start = p_;
        while (p_ != end_ && ((*p_ >= 'A' && *p_ <= 'Z') || (*p_ >= 'a' && *p_ <= 'z'))) ++p_;
        const std::string_view word(start, static_cast<std::size_t>(p_ - start));
        if (!isBooleanWord(word) || (p_ != end_ && isNameChar(*p_))) return false;
        s.type_ = Type::TypeBoolean;
        s.int_ = sameLetters(word, "true") ? 1 : 0;
        return true;
    }

    // Decodes in place: the text shrinks under the read position. Adjacent strings join.
    bool string(FlatSetting& s) {
        char* out = p_;
        s.type_ = Type::TypeString;
        s.string_ = out;
        while (p_ != end_ && *p_ == '"') {
            ++p_;
            for (;;) {
                if (p_ == end_) return false;
                const unsigned char c = static_cast<unsigned char>(*p_);
                if (c == '"') break;
                if (c == '\\') {
                    if (!escape(out)) return false;
                    continue;
                }
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
                *out++ = *p_++;
            }
            ++p_;
            char* after = p_;
            skip();
            if (!ok_) return false;
            if (p_ == end_ || *p_ != '"') p_ = after;
        }
        *out = '\0';
        return true;
    }

    bool escape(char*& out) {
        if (end_ - p_ < 2) return false;
        const char e = p_[1];
        const char* simple = std::strchr("\\\"ntrf", e);
        if (simple && e != '\0') {
            static constexpr char DECODED[] = {'\\', '"', '\n', '\t', '\r', '\f'};
            *out++ = DECODED[simple - "\\\"ntrf"];
            p_ += 2;
            return true;
        }
        if (e != 'x' || end_ - p_ < 4) return false;
        const int hi = hexValue(p_[2]);
        const int lo = hexValue(p_[3]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        *out++ = static_cast<char>(hi * 16 + lo);
        p_ += 4;
        return true;
    }

    bool number(FlatSetting& s) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (*p_ == '-' || *p_ == '+') ++p_;
        if (end_ - p_ >= 2 && p_[0] == '0' && (p_[1] == 'x' || p_[1] == 'X')) {
            return p_ == start && hex(s);
        }
        const char* digits = p_;
        skipWhile(DIGIT);
        const char* digitsEnd = p_;
        if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return decimalFloat(s, start);
        if (digits == digitsEnd) return false;
        const bool wide = wideSuffix();
        // Magnitude up to 2^63; larger is refused rather than wrapped.
        unsigned long long magnitude = 0;
        for (const char* d = digits; d != digitsEnd; ++d) {
            const unsigned digit = static_cast<unsigned>(*d - '0');
            if (magnitude > (1ull << 63) / 10) return false;
            magnitude = magnitude * 10 + digit;
            if (magnitude > (1ull << 63)) return false;
        }
        const unsigned long long limit = wide ? (negative ? 1ull << 63 : (1ull << 63) - 1)
                                              : (negative ? 1ull << 31 : (1ull << 31) - 1);
        if (magnitude > limit) return false;
        s.type_ = wide ? Type::TypeInt64 : Type::TypeInt;
        s.int_ =
            negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
        return true;
    }

    // "L" or "LL" after an integer makes it 64 bits.
    bool wideSuffix() {
        if (p_ == end_ || *p_ != 'L') return false;
        ++p_;
        if (p_ != end_ && *p_ == 'L') ++p_;
        return true;
    }

    // 0x digits, taken as 32 bits (or 64 with L) and wrapped into the signed type.
    bool hex(FlatSetting& s) {
        p_ += 2;
        const char* digits = p_;
        while (p_ != end_ && hexValue(*p_) >= 0) ++p_;
        const char* digitsEnd = p_;
        if (digits == digitsEnd) return false;
        const bool wide = wideSuffix();
        while (digits != digitsEnd && *digits == '0') ++digits;
        if (digitsEnd - digits > (wide ? 16 : 8)) return false;
        unsigned long long value = 0;
        for (const char* d = digits; d != digitsEnd; ++d) {
            value = value * 16 + static_cast<unsigned>(hexValue(*d));
        }
        s.type_ = wide ? Type::TypeInt64 : Type::TypeInt;
        s.int_ = wide ? static_cast<long long>(value)
                      : static_cast<long long>(static_cast<std::int32_t>(value));
        return true;
    }

    // [digits] [. digits] [e [sign] digits], with a digit before the exponent.
    bool decimalFloat(FlatSetting& s, const char* start) {
        bool mantissaDigit = false;
        for (const char* d = start; d != p_; ++d) mantissaDigit = mantissaDigit || isDigit(*d);
        if (*p_ == '.') {
            ++p_;
            while (p_ != end_ && isDigit(*p_)) {
                ++p_;
                mantissaDigit = true;
            }
        }
        if (!mantissaDigit) return false;
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '-' || *p_ == '+')) ++p_;
            const char* exponent = p_;
            skipWhile(DIGIT);
            if (exponent == p_) return false;
        }
        const char* from = *start == '+' ? start + 1 : start;
        double value = 0.0;
        const auto [ptr, ec] = std::from_chars(from, p_, value);
        if (ec != std::errc() || ptr != p_) return false;
        s.type_ = Type::TypeFloat;
        s.float_ = value;
        return true;
    }

    char* p_;
    char* end_;
    std::vector<FlatSetting>& out_;
    bool ok_ = true;
    // Members of the open aggregates and the keys of their names.
    std::vector<FlatSetting> pending_;
    std::vector<std::uint64_t> keys_;
    std::size_t pendingSize_ = 0;
    std::vector<std::uint64_t> sortedKeys_;
    std::vector<std::string_view> names_;
};

const FlatSetting FlatDocument::EMPTY = [] {
    std::vector<FlatSetting> none;
    char text[TEXT_PADDING] = {};
    FlatParser(text, 0, none).parseDocument();
    return none.back();
}();

char* FlatDocument::prepareText(std::size_t capacity) {
    settings_.clear();
    if (!text_ || capacity_ < capacity) {
        // Not value-initialised: the caller fills what it uses and parsePrepared pads it.
        text_.reset(new char[capacity + TEXT_PADDING]);
        capacity_ = capacity;
    }
    return text_.get();
}

bool FlatDocument::parsePrepared(std::size_t size) {
    settings_.clear();
    if (!text_ || size > capacity_) return false;
    std::memset(text_.get() + size, 0, TEXT_PADDING);
    // A text holding a NUL is no document; the caller's general reader says so.
    if (std::memchr(text_.get(), '\0', size) != nullptr) return false;
    // About one setting per 16 bytes of text in our documents.
    settings_.reserve(size / 16 + 1);
    if (FlatParser(text_.get(), size, settings_).parseDocument()) return true;
    settings_.clear();
    return false;
}

bool FlatDocument::parse(std::string_view text) {
    char* buffer = prepareText(text.size());
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
    return parsePrepared(text.size());
}

}  // namespace storage
