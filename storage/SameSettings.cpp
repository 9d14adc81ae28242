/*
 * Walks both trees together and stops at the first difference, comparing type and name before the
 * value or the members.
 */
#include "storage/SameSettings.h"

#include <cstring>

namespace storage {

bool sameSettings(const FlatSetting& flat, const libconfig::Setting& full) {
    using Type = libconfig::Setting::Type;
    // Equal types come first because the conversions below must suit both settings.
    if (flat.getType() != full.getType()) return false;
    const char* a = flat.getName();
    const char* b = full.getName();
    // An unnamed setting matches only another unnamed one; strcmp runs only when both names exist.
    if ((a == nullptr) != (b == nullptr) || (a && std::strcmp(a, b) != 0)) return false;
    switch (full.getType()) {
        case Type::TypeInt:
            return static_cast<int>(flat) == static_cast<int>(full);
        case Type::TypeInt64:
            return static_cast<long long>(flat) == static_cast<long long>(full);
        case Type::TypeFloat: {
            const double x = flat;
            const double y = full;
            // Comparing bytes keeps 0.0 apart from -0.0 and lets a NaN equal the same NaN.
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case Type::TypeBoolean:
            return static_cast<bool>(flat) == static_cast<bool>(full);
        case Type::TypeString:
            return std::strcmp(static_cast<const char*>(flat), static_cast<const char*>(full)) == 0;
        default:
            break;
    }
    // Equal lengths keep flat[i] within its members in the loop.
    if (flat.getLength() != full.getLength()) return false;
    for (int i = 0; i < full.getLength(); ++i) {
        if (!sameSettings(flat[i], full[i])) return false;
    }
    return true;
}

}  // namespace storage
