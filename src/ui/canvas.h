#pragma once
// Drawing into the overlay: a view onto a picture of premultiplied 0xAARRGGBB words
// (rows top-down) in game coordinates, clipped to a rectangle. Colours are 0xRRGGBB.
// Texts use the toolkit's font; marks (check, arrows, icons) are drawn as smoothed shapes.
#include <cstdint>
#include <string_view>

#include "graphics/images/surface.h"

namespace mirt::ui {

struct TextCoverage;

enum class TextAlign { kLeft, kCentre, kRight };

class Canvas {
public:
    Canvas(uint32_t* pixels, int width, int height, const Rect& clip);

    const Rect& clip() const { return clip_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Opaque fill, a fill at alpha (0-255) over what is there, a one-pixel frame inside
    // the rectangle, and a dotted one (the keyboard focus).
    void Fill(const Rect& rect, uint32_t colour);
    void FillBlend(const Rect& rect, uint32_t colour, uint32_t alpha);
    void Frame(const Rect& rect, uint32_t colour);
    void DottedFrame(const Rect& rect, uint32_t colour);
    // Makes the rectangle transparent again.
    void Clear(const Rect& rect);

    // A text with its cell's top-left at (x, y); one line.
    void DrawText(int x, int y, std::string_view cp932, uint32_t colour);
    // A text in a box: aligned across, centred from top to bottom, clipped to the box.
    void DrawTextIn(const Rect& box, std::string_view cp932, uint32_t colour, TextAlign align);
    void DrawCoverage(int x, int y, const TextCoverage& coverage, uint32_t colour, const Rect* within = nullptr);

    // Shapes, smoothed by 4 x 4 samples a pixel.
    void FillTriangle(double x0, double y0, double x1, double y1, double x2, double y2, uint32_t colour);
    void StrokeSegment(double x0, double y0, double x1, double y1, double thickness, uint32_t colour);
    void FillDisc(double cx, double cy, double radius, uint32_t colour);
    void StrokeCircle(double cx, double cy, double radius, double thickness, uint32_t colour);
    // A check mark inside the box.
    void DrawCheckMark(const Rect& box, uint32_t colour);
    // A mark centred in the box, shaped once for the box's size and kept: the check mark,
    // or the arrow of a sub-menu (pointing right).
    enum class MarkShape { kCheck, kSubMenuArrow };
    void DrawMark(const Rect& box, MarkShape shape, uint32_t colour);

    // One pixel at a coverage (0-255) over what is there.
    void Blend(int x, int y, uint32_t colour, uint32_t coverage);

private:
    template <typename Inside>
    void FillShape(double left, double top, double right, double bottom, const Inside& inside, uint32_t colour);
    Rect Clipped(const Rect& rect) const;

    uint32_t* pixels_;
    int width_;
    int height_;
    Rect clip_;
};

}  // namespace mirt::ui
