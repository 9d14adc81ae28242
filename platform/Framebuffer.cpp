#include "platform/Framebuffer.h"
#include "platform/BlockingReport.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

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

bool Framebuffer::writePng(const std::string& hostFile) const {
    reportBlocking("file write");
    std::FILE* f = std::fopen(hostFile.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;  // survives a longjmp from libpng
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < HEIGHT; ++y)
            png_write_row(png, pixels_.data() + static_cast<std::size_t>(y * STRIDE));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    const bool written = (std::fclose(f) == 0) && ok;
    if (!written) std::remove(hostFile.c_str());
    return written;
}

}  // namespace platform
