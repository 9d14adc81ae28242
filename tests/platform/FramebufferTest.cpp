/*
 * Exercises the framebuffer's PNG export and import, its mapping between a colour byte and an RGB
 * triple, and the failures that reading and writing report. Images go to a TempRoot and come back
 * through a second framebuffer, which is compared with the first pixel by pixel.
 */
#include "platform/Framebuffer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "tests/support/TempRoot.h"

namespace {

TEST(Framebuffer, PngRoundTripsThePixels) {
    testsupport::TempRoot root;
    platform::Framebuffer fb;
    fb.clear(0);
    // The diagonal wraps every 64 rows, so x = 70 is set on row 6.
    for (int x = 0; x < platform::Framebuffer::WIDTH; ++x) fb.setPixel(x, x % 64, 255);
    fb.setPixel(255, 63, 17);
    fb.setPixel(256, 0, 99);  // outside: ignored
    const std::string file = root.path() + "/screen.png";
    ASSERT_TRUE(fb.writePng(file));

    platform::Framebuffer back;
    ASSERT_TRUE(back.readPng(file));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_EQ(back.pixel(x, y), fb.pixel(x, y)) << x << "," << y;
}

TEST(Framebuffer, EveryColourByteRoundTripsThroughRgb) {
    for (int c = 0; c < 256; ++c) {
        const auto rgb = platform::Framebuffer::toRgb(static_cast<std::uint8_t>(c));
        std::uint8_t back = 0;
        ASSERT_TRUE(platform::Framebuffer::fromRgb(rgb[0], rgb[1], rgb[2], back)) << c;
        EXPECT_EQ(back, c);
    }
    using Rgb = std::array<std::uint8_t, 3>;
    // Red takes the top three bits, green the next three and blue the low two: 0xE0 is 11100000,
    // 0x1C is 00011100 and 0x03 is 00000011.
    EXPECT_EQ(platform::Framebuffer::toRgb(0xE0), (Rgb{255, 0, 0}));
    EXPECT_EQ(platform::Framebuffer::toRgb(0x1C), (Rgb{0, 255, 0}));
    EXPECT_EQ(platform::Framebuffer::toRgb(0x03), (Rgb{0, 0, 255}));
    std::uint8_t colour = 0;
    EXPECT_FALSE(platform::Framebuffer::fromRgb(1, 0, 0, colour));  // not a display colour
}

TEST(Framebuffer, ReadingAMissingOrForeignImageFails) {
    testsupport::TempRoot root;
    platform::Framebuffer fb;
    EXPECT_FALSE(fb.readPng(root.path() + "/missing.png"));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 8;
    image.height = 8;
    image.format = PNG_FORMAT_GRAY;
    // One byte per pixel for 8 by 8 pixels; the row stride of 0 below lets libpng work it out from
    // the width.
    std::vector<std::uint8_t> grey(64, 0);
    const std::string small = root.path() + "/small.png";
    ASSERT_TRUE(png_image_write_to_file(&image, small.c_str(), 0, grey.data(), 0, nullptr));
    EXPECT_FALSE(fb.readPng(small));
}

TEST(Framebuffer, UnwritablePathFails) {
    EXPECT_FALSE(platform::framebuffer().writePng("/nonexistent-dir/screen.png"));
}

}  // namespace
