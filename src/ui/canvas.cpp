/*
 * Paints into a caller's picture of premultiplied words and keeps every write inside the clip
 * rectangle, which the constructor first cuts down to the picture. Rectangle fills, coverage
 * images and shapes cut their area with Clipped before they loop, while Blend and the dotted frame
 * test pixel by pixel. Shapes come down to FillShape, which turns an inside test into a coverage
 * for Blend; texts and the kept marks go through DrawCoverage. What is not fully opaque is mixed
 * in by Over, which relies on both its words being premultiplied. The picture is not owned, so it
 * has to outlive the canvas.
 */
#include "ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "ui/ui_font.h"

namespace mirt::ui {

namespace {

// The alpha byte at 255. A fully opaque colour is the same premultiplied or not, so opaque fills
// can store it without any scaling.
constexpr uint32_t kOpaque = 0xFF000000u;

// Two 8-bit channels (bits 0-7 and 16-23) each times keep / 255, rounded exactly.
inline uint32_t ScalePair(uint32_t pair, uint32_t keep) {
    // A channel's product is at most 255 * 255 = 65025, and with the added 128 it still fits in 16
    // bits, so the lower channel never carries into the upper one. For a channel of 200 and a keep
    // of 128: 25600 + 128 = 25728, plus 25728 >> 8 = 100 gives 25828, and >> 8 leaves 100 (the
    // exact value is 100.39).
    uint32_t t = pair * keep + 0x00800080u;
    t = (t + ((t >> 8) & 0x00FF00FFu)) >> 8;
    return t & 0x00FF00FFu;
}

// a over b, both premultiplied. Over an opaque pixel the result stays opaque.
inline uint32_t Over(uint32_t a, uint32_t b) {
    // Both ends are shortcuts with the same result as the formula. In between, a's channels are at
    // most alpha and b's scaled ones at most 255 - alpha, so the sum of a channel cannot pass 255
    // as long as both words are premultiplied.
    const uint32_t alpha = a >> 24;
    if (alpha == 255) return a;
    if (alpha == 0) return b;
    const uint32_t keep = 255 - alpha;
    return a + (ScalePair(b & 0x00FF00FFu, keep) | (ScalePair((b >> 8) & 0x00FF00FFu, keep) << 8));
}

// The colour at a coverage, premultiplied.
uint32_t Premultiplied(uint32_t colour, uint32_t coverage) {
    // The coverage becomes the alpha byte and must be 0-255, since a larger one would spill out of
    // the shift and the scaling; the callers limit it first. Red and blue are scaled as a pair,
    // green by itself.
    return (coverage << 24) | ScalePair(colour & 0x00FF00FFu, coverage) | (ScalePair((colour >> 8) & 0xFFu, coverage) << 8);
}

// Projects the point onto the line and limits the place to the segment's two ends, so that beyond
// an end the distance is that to the end point. A segment of no length counts as its one point,
// which also avoids dividing by zero.
double DistanceToSegment(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double qx = x0 + t * dx - px;
    const double qy = y0 + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

}  // namespace

Canvas::Canvas(uint32_t* pixels, int width, int height, const Rect& clip)
    : pixels_(pixels), width_(width), height_(height) {
    // Pixel writes test against clip_ alone, so it must never reach outside the picture. A clip
    // wholly outside comes out inverted and is made empty below.
    clip_ = Rect{std::max(0, clip.left), std::max(0, clip.top), std::min(width, clip.right),
                 std::min(height, clip.bottom)};
    if (clip_.right < clip_.left) clip_.right = clip_.left;
    if (clip_.bottom < clip_.top) clip_.bottom = clip_.top;
}

// The part of a rectangle that may be painted. Without an overlap the result has no width or no
// height instead of a negative one, so the loops of the callers do nothing.
Rect Canvas::Clipped(const Rect& rect) const {
    Rect r{std::max(rect.left, clip_.left), std::max(rect.top, clip_.top), std::min(rect.right, clip_.right),
           std::min(rect.bottom, clip_.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void Canvas::Fill(const Rect& rect, uint32_t colour) {
    const Rect r = Clipped(rect);
    // The top byte of the colour given is dropped, so a stray alpha in it has no effect.
    const uint32_t word = kOpaque | (colour & 0x00FFFFFFu);
    for (int y = r.top; y < r.bottom; ++y) {
        std::fill_n(pixels_ + static_cast<size_t>(y) * width_ + r.left, r.right - r.left, word);
    }
}

void Canvas::Clear(const Rect& rect) {
    const Rect r = Clipped(rect);
    for (int y = r.top; y < r.bottom; ++y) {
        std::fill_n(pixels_ + static_cast<size_t>(y) * width_ + r.left, r.right - r.left, 0u);
    }
}

void Canvas::FillBlend(const Rect& rect, uint32_t colour, uint32_t alpha) {
    const Rect r = Clipped(rect);
    // The word is the same for the whole rectangle and is worked out once; Over then mixes it with
    // each pixel. An alpha above 255 counts as 255.
    const uint32_t word = Premultiplied(colour, std::min<uint32_t>(alpha, 255));
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* row = pixels_ + static_cast<size_t>(y) * width_;
        for (int x = r.left; x < r.right; ++x) row[x] = Over(word, row[x]);
    }
}

void Canvas::Frame(const Rect& rect, uint32_t colour) {
    // An empty rectangle has no inside for the lines: with right equal to left, the right-hand
    // line would land one pixel to the left of it.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    Fill(Rect{rect.left, rect.top, rect.right, rect.top + 1}, colour);
    Fill(Rect{rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    Fill(Rect{rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
    Fill(Rect{rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
}

void Canvas::DottedFrame(const Rect& rect, uint32_t colour) {
    const uint32_t word = kOpaque | (colour & 0x00FFFFFFu);
    // The dots are written directly, past Clipped, so each one is tested against the clip here.
    auto plot = [&](int x, int y) {
        if (x >= clip_.left && x < clip_.right && y >= clip_.top && y < clip_.bottom)
            pixels_[static_cast<size_t>(y) * width_ + x] = word;
    };
    // Every second pixel is set, counted from the rectangle's own left and top and not from the
    // clip, so the dots keep their places when only a part is redrawn.
    for (int x = rect.left; x < rect.right; x += 2) {
        plot(x, rect.top);
        plot(x, rect.bottom - 1);
    }
    for (int y = rect.top; y < rect.bottom; y += 2) {
        plot(rect.left, y);
        plot(rect.right - 1, y);
    }
}

void Canvas::Blend(int x, int y, uint32_t colour, uint32_t coverage) {
    // The tests come before the pixel is addressed, so FillShape and outside callers may pass any
    // position.
    if (coverage == 0 || x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
    uint32_t& pixel = pixels_[static_cast<size_t>(y) * width_ + x];
    pixel = Over(Premultiplied(colour, std::min<uint32_t>(coverage, 255)), pixel);
}

// Paints the colour through an image of alpha values whose top-left lies at (x, y), cut to the
// clip and, when given, to `within`. Cutting leaves pixels out and never shifts the image: rows
// and columns are still counted from the uncut x and y, so with x = -3 the column at 0 reads
// alpha[3].
void Canvas::DrawCoverage(int x, int y, const TextCoverage& coverage, uint32_t colour, const Rect* within) {
    Rect area{x, y, x + coverage.width, y + coverage.height};
    if (within != nullptr) {
        area.left = std::max(area.left, within->left);
        area.top = std::max(area.top, within->top);
        area.right = std::min(area.right, within->right);
        area.bottom = std::min(area.bottom, within->bottom);
    }
    const Rect r = Clipped(area);
    const uint32_t opaque = kOpaque | (colour & 0x00FFFFFFu);
    // The channels are split once here, so each partly covered pixel needs only the two scalings
    // that Premultiplied would do.
    const uint32_t colour_rb = colour & 0x00FF00FFu;
    const uint32_t colour_g = (colour >> 8) & 0xFFu;
    for (int py = r.top; py < r.bottom; ++py) {
        const uint8_t* alpha = coverage.alpha.data() + static_cast<size_t>(py - y) * coverage.width;
        uint32_t* row = pixels_ + static_cast<size_t>(py) * width_;
        for (int px = r.left; px < r.right; ++px) {
            const uint32_t a = alpha[px - x];
            if (a == 0) continue;
            if (a == 255) {
                row[px] = opaque;
                continue;
            }
            const uint32_t source = (a << 24) | ScalePair(colour_rb, a) | (ScalePair(colour_g, a) << 8);
            row[px] = Over(source, row[px]);
        }
    }
}

void Canvas::DrawText(int x, int y, std::string_view cp932, uint32_t colour) {
    if (cp932.empty()) return;
    DrawCoverage(x, y, UiFont::Get().Render(cp932), colour);
}

void Canvas::DrawTextIn(const Rect& box, std::string_view cp932, uint32_t colour, TextAlign align) {
    if (cp932.empty()) return;
    const TextCoverage& coverage = UiFont::Get().Render(cp932);
    int x = box.left;
    // A text wider than the box gives a negative half and sticks out evenly: 120 pixels in a box
    // of 100 start at left - 10, and the box passed to DrawCoverage cuts 10 from each side.
    if (align == TextAlign::kCentre) x = box.left + (box.right - box.left - coverage.width) / 2;
    if (align == TextAlign::kRight) x = box.right - coverage.width;
    const int y = box.top + (box.bottom - box.top - coverage.height) / 2;
    DrawCoverage(x, y, coverage, colour, &box);
}

template <typename Inside>
void Canvas::FillShape(double left, double top, double right, double bottom, const Inside& inside, uint32_t colour) {
    // The area is widened to whole pixels, floor on the near side and ceil plus one on the far
    // side, as right and bottom are exclusive. `inside` is asked for every sample in it, so a
    // shape must lie within the bounds its caller gives.
    const Rect r = Clipped(Rect{static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)),
                                static_cast<int>(std::ceil(right)) + 1, static_cast<int>(std::ceil(bottom)) + 1});
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // The samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel each way. All
                    // 16 hits give a coverage of 255 and replace the pixel; 8 hits give 8 * 255 /
                    // 16 = 127.
                    if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++hits;
                }
            }
            if (hits != 0) Blend(x, y, colour, static_cast<uint32_t>(hits * 255 / 16));
        }
    }
}

void Canvas::FillTriangle(double x0, double y0, double x1, double y1, double x2, double y2, uint32_t colour) {
    // The cross product, whose sign tells on which side of the line from a to b the point lies. A
    // point is inside when it is on the same side of all three edges; the sign of the area says
    // which side that is, so the corners may come in either order.
    auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    const double area = edge(x0, y0, x1, y1, x2, y2);
    FillShape(std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}), std::max({y0, y1, y2}),
              [&](double px, double py) {
                  const double e0 = edge(x0, y0, x1, y1, px, py);
                  const double e1 = edge(x1, y1, x2, y2, px, py);
                  const double e2 = edge(x2, y2, x0, y0, px, py);
                  return area >= 0 ? (e0 >= 0 && e1 >= 0 && e2 >= 0) : (e0 <= 0 && e1 <= 0 && e2 <= 0);
              },
              colour);
}

// Everything within half the thickness of the segment is painted, which gives round ends; the
// bounds are widened by the same half to hold them.
void Canvas::StrokeSegment(double x0, double y0, double x1, double y1, double thickness, uint32_t colour) {
    const double half = thickness / 2;
    FillShape(std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half, std::max(y0, y1) + half,
              [&](double px, double py) { return DistanceToSegment(px, py, x0, y0, x1, y1) <= half; }, colour);
}

void Canvas::FillDisc(double cx, double cy, double radius, uint32_t colour) {
    FillShape(cx - radius, cy - radius, cx + radius, cy + radius,
              [&](double px, double py) { return std::hypot(px - cx, py - cy) <= radius; }, colour);
}

// The thickness lies half outside and half inside the radius: radius 6 with thickness 1 paints
// from 5.5 to 6.5. When the thickness is more than twice the radius, the inner limit is negative
// and the shape is a full disc.
void Canvas::StrokeCircle(double cx, double cy, double radius, double thickness, uint32_t colour) {
    const double outer = radius + thickness / 2;
    const double inner = radius - thickness / 2;
    FillShape(cx - outer, cy - outer, cx + outer, cy + outer,
              [&](double px, double py) {
                  const double d = std::hypot(px - cx, py - cy);
                  return d <= outer && d >= inner;
              },
              colour);
}

void Canvas::DrawMark(const Rect& box, MarkShape shape, uint32_t colour) {
    // Each mark is shaped once per size and kept as a coverage image.
    struct Key {
        MarkShape shape;
        int width;
        int height;
        bool operator<(const Key& o) const {
            return std::tie(shape, width, height) < std::tie(o.shape, o.width, o.height);
        }
    };
    // Kept for the life of the process. The colour is not part of the key, because the images hold
    // only coverage and DrawCoverage brings the colour in.
    static auto* marks = new std::map<Key, TextCoverage>;
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    // The upper limit bounds the memory of one kept image; a box with a side over 256 gets no mark
    // at all.
    if (width <= 0 || height <= 0 || width > 256 || height > 256) return;
    const Key key{shape, width, height};
    auto found = marks->find(key);
    if (found == marks->end()) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
        // The mark is drawn once onto a transparent picture of its own; the alpha bytes left there
        // are its coverage, and the white used for it is thrown away.
        Canvas mask(pixels.data(), width, height, Rect{0, 0, width, height});
        const Rect local{0, 0, width, height};
        if (shape == MarkShape::kCheck) mask.DrawCheckMark(local, 0xFFFFFF);
        else mask.FillTriangle(width / 2.0 - 2.5, height / 2.0 - 4.5, width / 2.0 + 2.5, height / 2.0,
                               width / 2.0 - 2.5, height / 2.0 + 4.5, 0xFFFFFF);
        TextCoverage coverage;
        coverage.width = width;
        coverage.height = height;
        coverage.alpha.resize(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) coverage.alpha[i] = static_cast<uint8_t>(pixels[i] >> 24);
        found = marks->emplace(key, std::move(coverage)).first;
    }
    DrawCoverage(box.left, box.top, found->second, colour);
}

void Canvas::DrawCheckMark(const Rect& box, uint32_t colour) {
    const double w = box.right - box.left;
    const double h = box.bottom - box.top;
    // Two strokes that share the point (x1, y1), whose round ends close the corner. In a box of 15
    // by 15 at the origin the size is 9 and the centre 7.5, so the mark runs from (3, 7.5) down to
    // (6.375, 10.92) and up to (12, 3.72). The stroke stays 1.6 thick for every box.
    const double size = std::min(w, h) * 0.6;
    const double cx = box.left + w / 2;
    const double cy = box.top + h / 2;
    const double x0 = cx - size / 2;
    const double y0 = cy;
    const double x1 = cx - size / 8;
    const double y1 = cy + size * 0.38;
    const double x2 = cx + size / 2;
    const double y2 = cy - size * 0.42;
    StrokeSegment(x0, y0, x1, y1, 1.6, colour);
    StrokeSegment(x1, y1, x2, y2, 1.6, colour);
}

}  // namespace mirt::ui
