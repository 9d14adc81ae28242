// Framed boxes drawn once into canvases of fixed size: the opaque box, the transparent small box,
// the scroll bar made of two boxes and the message box every screen owns. Each object owns its
// pixel buffer; the canvas belongs to the parent screen and is deleted with it, so a box must
// live as long as its screen.
#pragma once

#include <array>
#include <cstdint>

#include <lvgl.h>

namespace ui {

// Colours are one byte per pixel.
inline constexpr std::uint8_t FRAME_BLACK = 0;
inline constexpr std::uint8_t FRAME_WHITE = 255;

// A canvas under parent showing buffer as w x h pixels of the given format, scroll bars off.
lv_obj_t* makeFrameCanvas(lv_obj_t* parent, void* buffer, int w, int h, lv_img_cf_t format);
// Black, with a one-pixel white outline whose corners are cut by a single diagonal pixel. The
// library leaves out a line's end point, so the sides run from 2 to size-3.
void drawRectFrame(lv_obj_t* canvas, int w, int h);
// Transparent, with a white outline whose four corner pixels stay transparent.
void drawSmallRectFrame(lv_obj_t* canvas, int w, int h);
// A filled white rectangle inside a canvas.
void fillCanvasRect(lv_obj_t* canvas, int x, int y, int w, int h);

template <int W, int H>
class UiComponentV9Rect {
  public:
    static constexpr int WIDTH = W;
    static constexpr int HEIGHT = H;

    explicit UiComponentV9Rect(lv_obj_t* parent)
        : canvas_(makeFrameCanvas(parent, buffer_.data(), W, H, LV_IMG_CF_TRUE_COLOR)) {
        drawRectFrame(canvas_, W, H);
    }
    // Leaves the canvas to its screen.
    virtual ~UiComponentV9Rect() = default;
    UiComponentV9Rect(const UiComponentV9Rect&) = delete;
    UiComponentV9Rect& operator=(const UiComponentV9Rect&) = delete;

    lv_obj_t* canvas() const { return canvas_; }
    void setPos(int x, int y) { lv_obj_set_pos(canvas_, x, y); }
    // The colour byte of a pixel of the buffer.
    std::uint8_t pixel(int x, int y) const { return buffer_[y * W + x].full; }
    // Fills everything inside the one-pixel frame; the frame stays.
    void fillInside(lv_color_t colour) {
        for (int y = 1; y < H - 1; ++y)
            for (int x = 1; x < W - 1; ++x) buffer_[y * W + x] = colour;
        lv_obj_invalidate(canvas_);
    }

  private:
    std::array<lv_color_t, W * H> buffer_{};
    lv_obj_t* canvas_;
};

template <int W, int H>
class UiComponentV9SmallRect {
  public:
    explicit UiComponentV9SmallRect(lv_obj_t* parent)
        : canvas_(makeFrameCanvas(parent, buffer_.data(), W, H, LV_IMG_CF_TRUE_COLOR_ALPHA)) {
        drawSmallRectFrame(canvas_, W, H);
    }
    virtual ~UiComponentV9SmallRect() = default;
    UiComponentV9SmallRect(const UiComponentV9SmallRect&) = delete;
    UiComponentV9SmallRect& operator=(const UiComponentV9SmallRect&) = delete;

    lv_obj_t* canvas() const { return canvas_; }
    void setPos(int x, int y) { lv_obj_set_pos(canvas_, x, y); }
    // Colour and opacity of a pixel of the buffer.
    std::uint8_t pixel(int x, int y) const { return buffer_[(y * W + x) * 2]; }
    std::uint8_t opacity(int x, int y) const { return buffer_[(y * W + x) * 2 + 1]; }

  private:
    std::array<std::uint8_t, W * H * 2> buffer_{};
    lv_obj_t* canvas_;
};

// A track box with a thumb box that its owner moves (setThumbY).
template <int W, int H>
class UiComponentV9Scroll {
  public:
    static constexpr int THUMB_HEIGHT = 15;

    explicit UiComponentV9Scroll(lv_obj_t* parent) : track_(parent), thumb_(parent) {
        fillCanvasRect(thumb_.canvas(), 1, 1, 2, 13);
    }
    virtual ~UiComponentV9Scroll() = default;
    UiComponentV9Scroll(const UiComponentV9Scroll&) = delete;
    UiComponentV9Scroll& operator=(const UiComponentV9Scroll&) = delete;

    // Puts the bar at the right edge of the display, the thumb at the top of the track.
    void placeAtRightEdge() {
        thumbX_ = 251;
        track_.setPos(251, 0);
        thumb_.setPos(251, 0);
    }
    // Puts the bar at (x, y), the thumb at the top of the track.
    void place(int x, int y) {
        thumbX_ = x;
        thumbY_ = y;
        track_.setPos(x, y);
        thumb_.setPos(x, y);
    }
    void setThumbY(int y) {
        thumbY_ = y;
        thumb_.setPos(thumbX_, y);
    }
    int thumbX() const { return thumbX_; }
    int thumbY() const { return thumbY_; }
    const UiComponentV9Rect<W, H>& track() const { return track_; }
    const UiComponentV9Rect<4, THUMB_HEIGHT>& thumb() const { return thumb_; }

  private:
    UiComponentV9Rect<W, H> track_;
    UiComponentV9Rect<4, THUMB_HEIGHT> thumb_;
    int thumbX_ = 0;
    int thumbY_ = 0;
};

// The message box of every screen.
template <int W, int H>
class UiComponentV9PopupBox : public UiComponentV9Rect<W, H> {
  public:
    using UiComponentV9Rect<W, H>::UiComponentV9Rect;
};

}  // namespace ui
