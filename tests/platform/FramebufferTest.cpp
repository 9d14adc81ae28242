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
    for (int x = 0; x < platform::Framebuffer::WIDTH; ++x) fb.setPixel(x, x % 64, 255);
    fb.setPixel(255, 63, 17);
    fb.setPixel(256, 0, 99);  // outside: ignored
    const std::string file = root.path() + "/screen.png";
    ASSERT_TRUE(fb.writePng(file));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 64u);
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(pixels[y * 256 + x], fb.pixel(x, y)) << x << "," << y;
}

TEST(Framebuffer, UnwritablePathFails) {
    EXPECT_FALSE(platform::framebuffer().writePng("/nonexistent-dir/screen.png"));
}

}  // namespace
