// The 256 x 64, 8-bit display memory standing in for "/dev/fb0", with a PNG writer so tests and
// people can look at the screen. The display code draws into it from one thread at a time.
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

    // Writes an 8-bit grey PNG to a host file path; false (file removed) on failure.
    bool writePng(const std::string& hostFile) const;

  private:
    std::array<std::uint8_t, WIDTH * HEIGHT> pixels_{};
};

// The process's display ("/dev/fb0").
Framebuffer& framebuffer();

}  // namespace platform
