/*
 * Compares a screen with its stored PNG, or overwrites that PNG when the environment asks for an
 * update. The result carries the failure text, so the caller only has to assert on it.
 */
#include "tests/support/ReferenceImage.h"

#include <cstdlib>
#include <filesystem>

namespace testsupport {

::testing::AssertionResult matchesReference(const platform::Framebuffer& screen,
                                            const std::string& name) {
    const std::filesystem::path reference =
        std::filesystem::path(PYLON_SOURCE_DIR) / "tests" / "reference" / (name + ".png");
    const char* update = std::getenv("PYLON_UPDATE_REFERENCES");
    // Only the exact value 1 switches to writing; an empty value or 0 still compares.
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(reference.parent_path());
        if (!screen.writePng(reference.string()))
            return ::testing::AssertionFailure() << "cannot write " << reference;
        return ::testing::AssertionSuccess();
    }
    platform::Framebuffer expected;
    if (!expected.readPng(reference.string()))
        return ::testing::AssertionFailure()
               << "no readable reference " << reference << " (tools/update-references.sh makes it)";
    int differing = 0, firstX = -1, firstY = -1;
    // Rows are scanned from y = 0, so the reported position is the leftmost difference in the
    // first differing row. The increment runs only for unequal pixels, and its old value of 0
    // singles out the first.
    for (int y = 0; y < platform::Framebuffer::HEIGHT; ++y)
        for (int x = 0; x < platform::Framebuffer::WIDTH; ++x)
            if (screen.pixel(x, y) != expected.pixel(x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    if (differing == 0) return ::testing::AssertionSuccess();
    // A relative path, so the picture lands in the working directory of the test run.
    const std::string actual = name + ".actual.png";
    screen.writePng(actual);
    return ::testing::AssertionFailure()
           << differing << " pixels differ from " << reference << ", first at (" << firstX << ","
           << firstY << "); screen written to " << std::filesystem::absolute(actual);
}

}  // namespace testsupport
