// Screens are checked pixel for pixel against reference PNGs under tests/reference. A reference
// is only ever made on purpose: tools/update-references.sh runs the tests with
// PYLON_UPDATE_REFERENCES=1, which writes the references instead of comparing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/Framebuffer.h"

namespace testsupport {

// Compares with tests/reference/<name>.png. On a mismatch the screen is written beside the test
// binary as <name>.actual.png and the message says where and how many pixels differ.
::testing::AssertionResult matchesReference(const platform::Framebuffer& screen,
                                            const std::string& name);

}  // namespace testsupport
