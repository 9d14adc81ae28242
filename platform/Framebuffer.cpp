/*
 * Keeps the screen as one colour byte a pixel and converts it to and from RGB PNG through libpng's
 * simplified API. Writing expands each byte with toRgb; reading accepts a file only if fromRgb
 * maps every pixel back exactly.
 */
#include "platform/Framebuffer.h"
#include "platform/BlockingReport.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace platform {

Framebuffer& framebuffer() {
    static Framebuffer fb;
    return fb;
}

std::uint8_t Framebuffer::pixel(int x, int y) const {
    if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) return 0;
    return pixels_[static_cast<std::size_t>(y * STRIDE + x)];
}

void Framebuffer::setPixel(int x, int y, std::uint8_t level) {
    if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) return;
    pixels_[static_cast<std::size_t>(y * STRIDE + x)] = level;
}

void Framebuffer::clear(std::uint8_t level) {
    pixels_.fill(level);
}

std::array<std::uint8_t, 3> Framebuffer::toRgb(std::uint8_t colour) {
    // Divisions round down: 150 splits into 4, 5 and 2, giving 145, 182 and 170.
    const int r = colour >> 5, g = (colour >> 2) & 7, b = colour & 3;
    return {static_cast<std::uint8_t>(r * 255 / 7), static_cast<std::uint8_t>(g * 255 / 7),
            static_cast<std::uint8_t>(b * 255 / 3)};
}

bool Framebuffer::fromRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t& colour) {
    // Adding 127 rounds to the nearest level, undoing that loss: 145 gives 1142 / 255 = 4.
    const int r3 = (r * 7 + 127) / 255, g3 = (g * 7 + 127) / 255, b2 = (b * 3 + 127) / 255;
    colour = static_cast<std::uint8_t>(r3 << 5 | g3 << 2 | b2);
    // Red 146 also gives level 4, but that expands to 145, so it is refused; colour is set even
    // then.
    return toRgb(colour) == std::array<std::uint8_t, 3>{r, g, b};
}

std::string Framebuffer::png() const {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(pixels_.size() * 3);
    for (std::uint8_t p : pixels_) {
        const auto c = toRgb(p);
        rgb.insert(rgb.end(), c.begin(), c.end());
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = WIDTH;
    image.height = HEIGHT;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::string bytes;
    // With no buffer this call only reports the size needed; the second one writes the bytes.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) != 0) {
        bytes.resize(size);
        if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr) == 0)
            size = 0;
        bytes.resize(size);
    }
    png_image_free(&image);
    return bytes;
}

bool Framebuffer::writePng(const std::string& hostFile) const {
    reportBlocking("file write");
    const std::string bytes = png();
    std::FILE* file = bytes.empty() ? nullptr : std::fopen(hostFile.c_str(), "wb");
    bool written =
        file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes before written in the test so the file is closed even after a short write; it
    // can also fail itself when flushing buffered bytes.
    written = file != nullptr && std::fclose(file) == 0 && written;
    if (!written) std::remove(hostFile.c_str());
    return written;
}

bool Framebuffer::readPng(const std::string& hostFile) {
    reportBlocking("file read");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, hostFile.c_str())) return false;
    if (image.width != WIDTH || image.height != HEIGHT) {
        png_image_free(&image);
        return false;
    }
    // Set before PNG_IMAGE_SIZE, which computes the buffer size from the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    // Decoded aside, so a refused colour halfway through leaves the screen as it was.
    std::array<std::uint8_t, WIDTH * HEIGHT> read{};
    for (std::size_t i = 0; i < read.size(); ++i)
        if (!fromRgb(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], read[i])) return false;
    pixels_ = read;
    return true;
}

}  // namespace platform
