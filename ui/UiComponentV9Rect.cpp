/*
 * Provides the drawing routines shared by the box templates: one makes a canvas on a buffer the
 * caller owns, the others paint frames and filled areas into it through LVGL's canvas calls. The
 * canvas uses the buffer in place, so the buffer must outlive it.
 */
#include "ui/UiComponentV9Rect.h"

namespace ui {
namespace {

// Sets the raw byte, so the value lands in the buffer without any colour conversion.
lv_color_t colour(std::uint8_t value) {
    lv_color_t c;
    c.full = value;
    return c;
}

void drawWhiteLine(lv_obj_t* canvas, lv_point_t from, lv_point_t to) {
    lv_draw_line_dsc_t line;
    lv_draw_line_dsc_init(&line);
    line.color = colour(FRAME_WHITE);
    line.width = 1;
    line.opa = LV_OPA_COVER;
    const lv_point_t points[2] = {from, to};
    lv_canvas_draw_line(canvas, points, 2, &line);
}

lv_point_t pt(int x, int y) {
    return {static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y)};
}

}  // namespace

lv_obj_t* makeFrameCanvas(lv_obj_t* parent, void* buffer, int w, int h, lv_img_cf_t format) {
    lv_obj_t* canvas = lv_canvas_create(parent);
    lv_obj_set_scrollbar_mode(canvas, LV_SCROLLBAR_MODE_OFF);
    lv_canvas_set_buffer(canvas, buffer, w, h, format);
    lv_obj_set_size(canvas, w, h);
    return canvas;
}

// The fill wipes the whole canvas and so has to come first. For a width of 256 the top line covers
// x 2 to 253, and the diagonal pixels at 1 and 254 join it to the sides.
void drawRectFrame(lv_obj_t* canvas, int w, int h) {
    lv_canvas_fill_bg(canvas, colour(FRAME_BLACK), LV_OPA_COVER);
    drawWhiteLine(canvas, pt(2, 0), pt(w - 2, 0));
    drawWhiteLine(canvas, pt(2, h - 1), pt(w - 2, h - 1));
    drawWhiteLine(canvas, pt(0, 2), pt(0, h - 2));
    drawWhiteLine(canvas, pt(w - 1, 2), pt(w - 1, h - 2));
    for (const lv_point_t p : {pt(1, 1), pt(1, h - 2), pt(w - 2, 1), pt(w - 2, h - 2)}) {
        lv_canvas_set_px_color(canvas, p.x, p.y, colour(FRAME_WHITE));
    }
}

void drawSmallRectFrame(lv_obj_t* canvas, int w, int h) {
    lv_canvas_fill_bg(canvas, colour(FRAME_BLACK), LV_OPA_TRANSP);
    drawWhiteLine(canvas, pt(1, 0), pt(w - 1, 0));
    drawWhiteLine(canvas, pt(1, h - 1), pt(w - 1, h - 1));
    drawWhiteLine(canvas, pt(0, 1), pt(0, h - 1));
    drawWhiteLine(canvas, pt(w - 1, 1), pt(w - 1, h - 1));
    for (const lv_point_t p : {pt(0, 0), pt(0, h - 1), pt(w - 1, 0), pt(w - 1, h - 1)}) {
        lv_canvas_set_px_opa(canvas, p.x, p.y, LV_OPA_TRANSP);
    }
}

// The scroll thumb passes (1, 1, 2, 13) for its 4 x 15 box, which fills everything inside the
// one-pixel frame.
void fillCanvasRect(lv_obj_t* canvas, int x, int y, int w, int h) {
    lv_draw_rect_dsc_t rect;
    lv_draw_rect_dsc_init(&rect);
    rect.bg_color = colour(FRAME_WHITE);
    rect.bg_opa = LV_OPA_COVER;
    rect.radius = 0;
    rect.border_width = 0;
    lv_canvas_draw_rect(canvas, static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y),
                        static_cast<lv_coord_t>(w), static_cast<lv_coord_t>(h), &rect);
}

}  // namespace ui
