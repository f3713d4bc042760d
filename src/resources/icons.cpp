/*
 * Draws seven 32 x 32 icons in memory and hands a chosen one to a game window. A request goes by
 * id to one Draw function, which paints on a fresh canvas, and the canvas then gives up its
 * pixels. Later shapes replace earlier ones, so the order of calls inside a Draw function is the
 * stacking order from back to front. Coordinates are in pixels, with y growing downwards. Nothing
 * is kept between calls, so each request draws its picture again.
 */
#include "resources/icons.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "platform/window_icon.h"

namespace mirt {
namespace {

constexpr int kSide = kProgramIconSide;
constexpr double kPi = 3.14159265358979323846;

// A picture drawn by filling the pixels whose centres lie inside simple shapes.
class IconCanvas {
public:
    // Starts with every word 0, so a pixel that no shape covers keeps alpha 0 and stays
    // transparent.
    IconCanvas() : pixels_(static_cast<size_t>(kSide * kSide), 0u) {}

    template <typename Inside>
    void Fill(uint32_t argb, Inside inside) {
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // The test point is the middle of the pixel: pixel (3, 5) asks about (3.5, 5.5).
                // The answer is yes or no and the word is replaced without blending, so edges are
                // hard.
                if (inside(x + 0.5, y + 0.5)) pixels_[static_cast<size_t>(y * kSide + x)] = argb;
            }
        }
    }
    void Disc(uint32_t argb, double cx, double cy, double r) {
        Fill(argb, [=](double x, double y) { return Squared(x - cx) + Squared(y - cy) <= r * r; });
    }
    void Box(uint32_t argb, double left, double top, double right, double bottom) {
        Fill(argb, [=](double x, double y) { return x >= left && x < right && y >= top && y < bottom; });
    }
    // A rectangle with corners rounded by `r`.
    void RoundBox(uint32_t argb, double left, double top, double right, double bottom, double r) {
        Fill(argb, [=](double x, double y) {
            // How far the point lies beyond the inner rectangle that is `r` smaller on each side,
            // 0 within it. With left and top 1 and r 6, the centre (1.5, 1.5) gives 5.5 and 5.5;
            // 60.5 is over 36, so that corner pixel stays out.
            const double qx = std::max(std::max(left + r - x, x - (right - r)), 0.0);
            const double qy = std::max(std::max(top + r - y, y - (bottom - r)), 0.0);
            return x >= left && x < right && y >= top && y < bottom && qx * qx + qy * qy <= r * r;
        });
    }
    // A stroke of half-width `w` from (x0, y0) to (x1, y1).
    void Line(uint32_t argb, double x0, double y0, double x1, double y1, double w) {
        Fill(argb, [=](double x, double y) {
            const double vx = x1 - x0, vy = y1 - y0;
            // Position of the nearest point on the segment, 0 at the start and 1 at the end. The
            // clamp gives the stroke round ends. The two end points must differ, since the squared
            // length is the divisor.
            const double t = std::clamp(((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
            return Squared(x - (x0 + t * vx)) + Squared(y - (y0 + t * vy)) <= w * w;
        });
    }
    // A convex or concave polygon (even-odd rule).
    void Polygon(uint32_t argb, std::initializer_list<std::pair<double, double>> points) {
        const std::vector<std::pair<double, double>> p(points);
        Fill(argb, [&p](double x, double y) {
            bool inside = false;
            // `j` trails `i` by one and starts at the last point, which closes the outline.
            for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                // Counts edges crossed by a ray going right. The first test drops horizontal
                // edges, so the division below it never has a zero divisor.
                if ((p[i].second > y) != (p[j].second > y) &&
                    x < (p[j].first - p[i].first) * (y - p[i].second) / (p[j].second - p[i].second) + p[i].first)
                    inside = !inside;
            }
            return inside;
        });
    }
    // Moves the pixels out, so it is the last call on a canvas.
    std::vector<uint32_t> Take() { return std::move(pixels_); }

private:
    static double Squared(double v) { return v * v; }
    std::vector<uint32_t> pixels_;
};

// 200: a speech bubble on a teal tile, the game window's icon.
void DrawSpeechTile(IconCanvas& c) {
    c.RoundBox(0xFF1F5F7Au, 1, 1, 31, 31, 6);
    c.Fill(0xFFFFFFFFu, [](double x, double y) {
        return (x - 16) * (x - 16) / (11.5 * 11.5) + (y - 14) * (y - 14) / (8.5 * 8.5) <= 1.0;
    });
    // Two corners lie inside the ellipse, so the tail joins the bubble without a gap.
    c.Polygon(0xFFFFFFFFu, {{9, 19}, {15, 21}, {7, 27}});
    for (double cx : {11.0, 16.0, 21.0}) c.Disc(0xFF1F5F7Au, cx, 14, 1.8);
}

// 201: an open book.
void DrawBook(IconCanvas& c) {
    c.Polygon(0xFF6B3E1Fu, {{2, 8}, {16, 10}, {30, 8}, {30, 26}, {16, 28}, {2, 26}});
    c.Polygon(0xFFF4EEDCu, {{4, 6}, {15, 8}, {15, 25}, {4, 23}});
    c.Polygon(0xFFF4EEDCu, {{17, 8}, {28, 6}, {28, 23}, {17, 25}});
    for (double y : {11.0, 14.0, 17.0, 20.0}) {
        c.Line(0xFF9A9486u, 6, y - 1, 13, y + 0.5, 0.5);
        c.Line(0xFF9A9486u, 19, y + 0.5, 26, y - 1, 0.5);
    }
}

// 202: a heart.
void DrawHeart(IconCanvas& c) {
    c.Disc(0xFFD8283Cu, 10.5, 11.5, 6.9);
    c.Disc(0xFFD8283Cu, 21.5, 11.5, 6.9);
    c.Polygon(0xFFD8283Cu, {{4, 14.5}, {28, 14.5}, {16, 28}});
    c.Disc(0xFFF28C98u, 9, 10, 2);
}

// 203: a crescent moon on a night sky disc.
void DrawMoon(IconCanvas& c) {
    c.Disc(0xFF1A2240u, 16, 16, 15);
    c.Fill(0xFFF5D547u, [](double x, double y) {
        const bool outer = (x - 16) * (x - 16) + (y - 16) * (y - 16) <= 10.5 * 10.5;
        // The cut pixels are left unpainted, so the sky disc drawn before shows through.
        const bool cut = (x - 21) * (x - 21) + (y - 12) * (y - 12) <= 9.0 * 9.0;
        return outer && !cut;
    });
    // Centred on a pixel corner, where the four nearest centres are about 0.71 away: both this
    // star and the next cover 2 x 2 pixels. A radius of 0.7 would paint nothing.
    c.Disc(0xFFFFFFFFu, 24, 24, 1);
    c.Disc(0xFFFFFFFFu, 25, 7, 0.8);
}

// 204: a five-petal blossom.
void DrawBlossom(IconCanvas& c) {
    for (int i = 0; i < 5; ++i) {
        // Starts at -90 degrees, which is straight up as y grows downwards, and steps by 72
        // degrees.
        const double a = -kPi / 2 + i * 2 * kPi / 5;
        c.Disc(0xFFF3A6C4u, 16 + 8 * std::cos(a), 16.5 + 8 * std::sin(a), 6.5);
    }
    c.Disc(0xFFE6719Bu, 16, 16.5, 4.5);
    c.Disc(0xFFF7E07Au, 16, 16.5, 2.5);
}

// 205: a snow crystal.
void DrawSnowCrystal(IconCanvas& c) {
    for (int i = 0; i < 3; ++i) {
        // Each line runs through the centre, so three of them 60 degrees apart make six arms.
        const double a = i * kPi / 3;
        const double dx = 13 * std::cos(a), dy = 13 * std::sin(a);
        c.Line(0xFF7EC8F0u, 16 - dx, 16 - dy, 16 + dx, 16 + dy, 1.3);
    }
    for (int i = 0; i < 6; ++i) {
        const double a = i * kPi / 3;
        const double bx = 16 + 8 * std::cos(a), by = 16 + 8 * std::sin(a);
        c.Line(0xFF7EC8F0u, bx, by, bx + 4 * std::cos(a + 0.8), by + 4 * std::sin(a + 0.8), 0.9);
        c.Line(0xFF7EC8F0u, bx, by, bx + 4 * std::cos(a - 0.8), by + 4 * std::sin(a - 0.8), 0.9);
    }
    c.Disc(0xFFFFFFFFu, 16, 16, 2.5);
}

// 206: a musical note.
void DrawNote(IconCanvas& c) {
    c.Fill(0xFF4B2A7Bu, [](double x, double y) {
        // Offsets from (11, 24) turned onto tilted axes; 0.8 and 0.6 form a unit vector, so the
        // ellipse keeps its size.
        const double u = (x - 11) * 0.8 + (y - 24) * 0.6;
        const double v = -(x - 11) * 0.6 + (y - 24) * 0.8;
        return u * u / (7.5 * 7.5) + v * v / (5.5 * 5.5) <= 1.0;
    });
    c.Box(0xFF4B2A7Bu, 15, 3, 19, 23);
    c.Polygon(0xFF4B2A7Bu, {{19, 3}, {28, 9}, {28, 15}, {19, 10}});
}

}  // namespace

std::vector<uint32_t> ProgramIcon(int32_t id) {
    IconCanvas canvas;
    switch (id) {
        case 200: DrawSpeechTile(canvas); break;
        case 201: DrawBook(canvas); break;
        case 202: DrawHeart(canvas); break;
        case 203: DrawMoon(canvas); break;
        case 204: DrawBlossom(canvas); break;
        case 205: DrawSnowCrystal(canvas); break;
        case 206: DrawNote(canvas); break;
        default: return {};
    }
    return canvas.Take();
}

bool SetWindowProgramIcon(platform::WindowHandle window, int32_t id) {
    const std::vector<uint32_t> icon = ProgramIcon(id);
    // An empty picture means an unknown id.
    if (icon.empty() || window == platform::kNoWindow) return false;
    return platform::SetGameWindowIcon(window, kProgramIconSide, kProgramIconSide, icon.data());
}

}  // namespace mirt
