// The 256 x 64 display memory standing in for "/dev/fb0": one byte a pixel in the display's
// colour format (3 bits red, 3 green, 2 blue, red on top), with a PNG writer and reader so tests
// and people can look at the screen. The display code draws into it from one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class Framebuffer {
  public:
    static constexpr int WIDTH = 256;
    static constexpr int HEIGHT = 64;
    static constexpr int STRIDE = WIDTH;  // bytes per line

    std::span<std::uint8_t> pixels() { return pixels_; }
    std::span<const std::uint8_t> pixels() const { return pixels_; }
    std::uint8_t pixel(int x, int y) const;
    void setPixel(int x, int y, std::uint8_t level);
    void clear(std::uint8_t level = 0);

    // The screen as an RGB PNG file's bytes; empty on failure.
    std::string png() const;
    // Writes an RGB PNG to a host file path; false (file removed) on failure.
    bool writePng(const std::string& hostFile) const;
    // Reads a PNG that writePng wrote; false when it is missing, not 256 x 64, or holds a colour
    // the display cannot show.
    bool readPng(const std::string& hostFile);

    // The display's colour byte as 8-bit red, green and blue, and back (exact for every byte).
    static std::array<std::uint8_t, 3> toRgb(std::uint8_t colour);
    static bool fromRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t& colour);

  private:
    std::array<std::uint8_t, WIDTH * HEIGHT> pixels_{};
};

// The process's display ("/dev/fb0").
Framebuffer& framebuffer();

}  // namespace platform
