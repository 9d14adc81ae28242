// A fast reader of library document text into a flat tree that reads like libconfig's.
#pragma once

#include <libconfig.h++>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// One setting of a FlatDocument. The read side of libconfig::Setting, so a reader written as
// a template takes either. Members of an aggregate sit next to each other in the document.
class FlatSetting {
  public:
    using Type = libconfig::Setting::Type;

    Type getType() const { return type_; }
    bool isGroup() const { return type_ == Type::TypeGroup; }
    bool isArray() const { return type_ == Type::TypeArray; }
    bool isList() const { return type_ == Type::TypeList; }
    bool isAggregate() const { return isGroup() || isArray() || isList(); }
    // Null for the root and for members of arrays and lists.
    const char* getName() const { return name_; }
    int getLength() const { return isAggregate() ? length_ : 0; }

    const FlatSetting& operator[](int index) const { return this[first_ + index]; }
    // The named member of a group, or null.
    const FlatSetting* find(const char* name) const;
    bool exists(const char* name) const { return find(name) != nullptr; }
    // The named member; a missing one reads as a setting of no type.
    const FlatSetting& operator[](const char* name) const;

    // Numbers convert between their kinds; a setting of another type reads as 0, "" or false.
    operator int() const { return static_cast<int>(operator long long()); }
    operator long long() const;
    operator double() const;
    operator bool() const { return type_ == Type::TypeBoolean && int_ != 0; }
    operator const char*() const { return type_ == Type::TypeString ? string_ : ""; }

  private:
    friend class FlatParser;

    const char* name_ = nullptr;
    union {
        long long int_ = 0;
        double float_;
        const char* string_;
    };
    // Offset of the first member from this setting (an index while parsing).
    std::int32_t first_ = 0;
    std::int32_t length_ = 0;
    std::uint32_t nameLength_ = 0;
    Type type_ = Type::TypeNone;
};

// A parsed document: the text it was read from and its settings. Parsing is strict: what it
// accepts libconfig reads to the same tree, and anything it is not sure of (rare forms,
// numbers out of range, odd escapes, an include directive) is refused so the caller can fall
// back to libconfig.
class FlatDocument {
  public:
    FlatDocument() = default;
    // Settings point into the text, which a move keeps where it is.
    FlatDocument(FlatDocument&&) = default;
    FlatDocument& operator=(FlatDocument&&) = default;
    FlatDocument(const FlatDocument&) = delete;
    FlatDocument& operator=(const FlatDocument&) = delete;

    // False, leaving an empty root, when the text is not accepted.
    bool parse(std::string_view text);
    // The same without a copy: the caller fills the buffer prepareText returns (room for
    // capacity bytes) and parses the first size bytes of it. The text is changed in place.
    char* prepareText(std::size_t capacity);
    bool parsePrepared(std::size_t size);
    const FlatSetting& root() const { return settings_.empty() ? EMPTY : settings_.back(); }

  private:
    static const FlatSetting EMPTY;
    // Names and strings point into the text, which is followed by TEXT_PADDING NULs so scans
    // may read a word at a time up to its end.
    static constexpr std::size_t TEXT_PADDING = 8;
    std::unique_ptr<char[]> text_;
    std::size_t capacity_ = 0;
    std::vector<FlatSetting> settings_;
};

}  // namespace storage
