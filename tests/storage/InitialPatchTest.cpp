// The initial patch the program ships and installs on a root without one.
#include <gtest/gtest.h>

#include <libconfig.h++>

#include <cmath>
#include <string>

#include "storage/InitialPatch.h"
#include "storage/LibraryDocument.h"
#include "storage/PatchFile.h"
#include "tests/storage/StorageFixture.h"

namespace storagetest {
namespace {

using libconfig::Setting;

std::string scalarText(const Setting& s) {
    switch (s.getType()) {
        case Setting::TypeInt:
            return std::to_string(static_cast<int>(s));
        case Setting::TypeInt64:
            return std::to_string(static_cast<long long>(s));
        case Setting::TypeBoolean:
            return static_cast<bool>(s) ? "true" : "false";
        default:
            return static_cast<const char*>(s);
    }
}

// Where a value of the shipped patch differs from the built panel's, as "key: shipped, built".
void compareValues(const std::string& key, const Setting& shipped, const Setting& built,
                   std::string& differences) {
    const auto differ = [&](const std::string& a, const std::string& b) {
        differences += key + ": " + a + ", " + b + "\n";
    };
    if (shipped.getType() != built.getType() || shipped.getLength() != built.getLength()) {
        differ("type " + std::to_string(shipped.getType()), std::to_string(built.getType()));
        return;
    }
    switch (shipped.getType()) {
        case Setting::TypeFloat: {
            // The writer rounds to text and the knob's conversion runs both ways on the read.
            const double a = shipped, b = built;
            if (std::fabs(a - b) > 1e-6 * std::fmax(1.0, std::fabs(b)))
                differ(std::to_string(a), std::to_string(b));
            return;
        }
        case Setting::TypeInt:
        case Setting::TypeInt64:
        case Setting::TypeString:
        case Setting::TypeBoolean:
            if (scalarText(shipped) != scalarText(built))
                differ(scalarText(shipped), scalarText(built));
            return;
        default:
            for (int i = 0; i < shipped.getLength(); ++i)
                compareValues(key, shipped[i], built[i], differences);
    }
}

// The reader takes the shipped file whole, and every key holds the value its element is built
// with: what the loader puts into slot 258, and every slot without a patch of its own copies.
TEST_F(PatchTest, TheShippedInitialPatchHoldsEveryElementsBuiltValue) {
    libconfig::Config built;
    storage::writePatchDocument(keys(), built, SCRATCH_SLOT, SCRATCH_SLOT, false);

    storage::LoadedDocument shippedDoc;
    ASSERT_TRUE(storage::parseLoadedDocument(shippedDoc, storage::shippedInitialPatch()))
        << shippedDoc.refusal;
    std::string why;
    ASSERT_TRUE(storage::loadPatch(keys(), shippedDoc, INITIAL_SLOT, &why)) << why;
    // The slot as read, written out again beside the built values.
    libconfig::Config read;
    storage::writePatchDocument(keys(), read, INITIAL_SLOT, INITIAL_SLOT, true);

    libconfig::Config shipped;
    ASSERT_TRUE(storage::parseDocument(shipped, storage::shippedInitialPatch()));
    EXPECT_EQ(shipped.getRoot().getLength(), built.getRoot().getLength())
        << "a setting for every key and \"Version\", nothing else";
    std::string differences;
    for (const auto& [key, entry] : keys().paramTable_) {
        ASSERT_TRUE(shipped.getRoot().exists(key)) << key;
        compareValues(key, shipped.getRoot()[key], built.getRoot()[key], differences);
        compareValues(std::string(key) + " as read", read.getRoot()[key], built.getRoot()[key],
                      differences);
    }
    EXPECT_EQ(static_cast<int>(shipped.getRoot()["Version"]), storage::PATCH_VERSION);
    EXPECT_EQ(differences, "");
}

}  // namespace
}  // namespace storagetest
