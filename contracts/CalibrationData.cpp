/*
 * Evaluates a sixth-order polynomial at each table index and stores its clamped square as a 16-bit
 * level.
 */
#include "contracts/CalibrationData.h"

#include <algorithm>

namespace {

// Sixth-order fit of the filter's control law, lowest order first.
constexpr std::array<double, 7> VCF_CURVE = {
    0.0727670269294279,    0.000170711982419901, -3.62615838239098e-8, 4.82418789879095e-12,
    -3.03096272274831e-16, 6.43877855865477e-21, 4.64245869665073e-26};

}  // namespace

void buildVcfCurveTable(std::span<std::uint16_t, VCF_LUT_SIZE> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double x = static_cast<double>(static_cast<float>(i));
        double y = VCF_CURVE.back();
        // Horner's scheme, from the highest coefficient down, so no powers of x are formed.
        for (auto c = VCF_CURVE.rbegin() + 1; c != VCF_CURVE.rend(); ++c) y = y * x + *c;
        const float yf = std::clamp(static_cast<float>(y), 0.0f, 1.0f);
        // The clamp keeps this product within 16 bits; index 0 gives 0.07277 squared times 65535,
        // stored as 347.
        table[i] = static_cast<std::uint16_t>(yf * yf * 65535.0f);
    }
}
