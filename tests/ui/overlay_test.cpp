// The overlay the toolkit draws into, laid over the presented picture by the presenter:
// alpha blending, items in layer order, and a picture restored exactly when the last
// item goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "ui/canvas.h"
#include "ui/overlay.h"
#include "ui_window_fixture.h"

namespace mirt::test {
namespace {

// Checks what reaches the window when overlay items lie over presented pictures. SolidItem is a
// plain rectangle, opaque or blended; a test adds items by address, calls Flush to bring the
// change to the window, and compares the pixels read back with PatternColour, whose x is moved by
// the shift of the picture presented. Items live on the test's stack, so each is removed before
// the test returns.
class SolidItem : public ui::OverlayItem {
public:
    SolidItem(Rect rect, uint32_t colour, uint32_t alpha) : rect_(rect), colour_(colour), alpha_(alpha) {}
    Rect Bounds() const override { return rect_; }
    void Draw(ui::Canvas& canvas) override {
        if (alpha_ == 255) canvas.Fill(rect_, colour_);
        else canvas.FillBlend(rect_, colour_, alpha_);
    }
    int draws = 0;

private:
    Rect rect_;
    uint32_t colour_;
    uint32_t alpha_;
};

using OverlayOverPicture = UiWindowTest;

TEST_F(OverlayOverPicture, ItemsDrawInLayerOrderAndBlendOverThePicture) {
    ui::Overlay* overlay = ui::Overlay::For(window);
    ASSERT_NE(overlay, nullptr);
    // top is added first but in the higher layer, so the pixel both cover at (25, 25) shows that
    // the layer decides, not the order of adding.
    SolidItem top(Rect{10, 10, 30, 30}, 0x0000FF, 255);
    SolidItem bottom(Rect{20, 20, 40, 40}, 0xFF0000, 255);
    SolidItem half(Rect{50, 50, 60, 60}, 0xFFFFFF, 128);
    overlay->Add(&top, ui::kOverlayLayerModal);
    overlay->Add(&bottom, ui::kOverlayLayerTextBox);
    overlay->Add(&half, ui::kOverlayLayerTextBox);
    overlay->Flush();
    EXPECT_EQ(ShownAt(25, 25), 0x0000FFu);  // the higher layer wins where both draw
    EXPECT_EQ(ShownAt(35, 35), 0xFF0000u);
    EXPECT_EQ(ShownAt(5, 5), PatternColour(5, 5));
    // Half white over the picture: each channel halfway to 255.
    const uint32_t under = PatternColour(55, 55);
    const uint32_t blended = ShownAt(55, 55);
    for (int shift : {0, 8, 16}) {
        // Alpha 128 leaves 127/255 of the picture and adds 128 for white: a channel of 100 gives
        // 49 + 128 = 177. The tolerance of 2 allows for rounding.
        const int expected = static_cast<int>(((under >> shift) & 0xFF) * 127 / 255 + 128);
        EXPECT_NEAR(static_cast<int>((blended >> shift) & 0xFF), expected, 2) << shift;
    }
    overlay->Remove(&top);
    overlay->Flush();
    // (15, 15) lay under top alone and shows the picture again; (25, 25) lay under both and now
    // shows bottom.
    EXPECT_EQ(ShownAt(15, 15), PatternColour(15, 15));
    EXPECT_EQ(ShownAt(25, 25), 0xFF0000u);
    overlay->Remove(&bottom);
    overlay->Remove(&half);
    overlay->Flush();
    EXPECT_EQ(Shown(), base);
}

TEST_F(OverlayOverPicture, PresentsFromOtherThreadsStayBeneathTheOverlay) {
    ui::Overlay* overlay = ui::Overlay::For(window);
    SolidItem item(Rect{0, 0, 16, 16}, 0x123456, 255);
    overlay->Add(&item, ui::kOverlayLayerModal);
    overlay->Flush();
    std::thread presenter([&] { PresentPattern(9); });
    presenter.join();
    platform::PumpMessagesUntil([] { return false; }, 20);
    EXPECT_EQ(ShownAt(8, 8), 0x123456u);
    EXPECT_EQ(ShownAt(100, 100), PatternColour(109, 100));
    overlay->Remove(&item);
    overlay->Flush();
    // The picture presented under the item is what appears, shift 9 at x = 8 giving 17, not the
    // one that was there when the item was added.
    EXPECT_EQ(ShownAt(8, 8), PatternColour(17, 8));
}

// New pictures under an overlay that stays: the opaque part stays as drawn, the
// half-transparent part follows each picture, and everything else shows the picture, for
// whole pictures and changed rectangles alike, before and after the overlay changes.
TEST_F(OverlayOverPicture, NewPicturesShowThroughOnlyWhereTheOverlayLetsThem) {
    ui::Overlay* overlay = ui::Overlay::For(window);
    const Rect solid_rect{40, 30, 120, 100};
    const Rect half_rect{150, 120, 200, 170};
    SolidItem solid(solid_rect, 0x204060, 255);
    SolidItem half(half_rect, 0xFFFFFF, 128);
    overlay->Add(&solid, ui::kOverlayLayerModal);
    overlay->Add(&half, ui::kOverlayLayerModal);
    overlay->Flush();
    const auto in = [](const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    // Which pattern shift each pixel shows (the picture beneath), kept as pictures come.
    std::vector<int> shift_at(static_cast<size_t>(kWidth) * kHeight, 0);
    const auto present = [&](int shift, const platform::PresentRect* rect) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The image is stored bottom row first: y = 0 goes to row kHeight - 1.
                picture[static_cast<size_t>(kHeight - 1 - y) * kWidth + x] = PatternColour(x + shift, y);
                // The whole buffer holds the new shift, but with a rectangle only its pixels count
                // as shown; the rest keep their earlier shift.
                if (rect == nullptr || in(Rect{rect->left, rect->top, rect->right, rect->bottom}, x, y)) shift_at[static_cast<size_t>(y) * kWidth + x] = shift;
            }
        platform::PresentToWindow(window, platform::PresentImage{picture.data(), kWidth, kHeight}, rect);
    };
    const auto check = [&](bool with_half, const char* when) {
        const std::vector<uint32_t> shown = Shown();
        ASSERT_EQ(shown.size(), shift_at.size()) << when;
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = static_cast<size_t>(y) * kWidth + x;
                const uint32_t under = PatternColour(x + shift_at[i], y);
                bool right = false;
                if (in(solid_rect, x, y)) {
                    right = shown[i] == 0x204060u;
                } else if (with_half && in(half_rect, x, y)) {
                    right = true;
                    for (int s : {0, 8, 16}) {
                        const int expected = static_cast<int>(((under >> s) & 0xFF) * 127 / 255 + 128);
                        right = right && std::abs(static_cast<int>((shown[i] >> s) & 0xFF) - expected) <= 2;
                    }
                } else {
                    right = shown[i] == under;
                }
                // wrong counts every bad pixel, but only the first is reported, so one mistake
                // does not print a failure for each pixel.
                if (!right && wrong++ == 0) ADD_FAILURE() << when << ": first wrong pixel at " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0) << when;
    };
    check(true, "overlay drawn");
    present(3, nullptr);
    check(true, "first picture under it");
    present(5, nullptr);
    check(true, "second picture under it");
    // This covers x 100 to 120, y 60 to 100 of the solid item and x 150 to 180, y 120 to 150 of
    // the half one, which then shows shift 11 in that part and 5 in the rest.
    const platform::PresentRect part{100, 60, 180, 150};
    present(11, &part);
    check(true, "a changed rectangle across both items");
    overlay->Remove(&half);
    overlay->Flush();
    // The uncovered pixels must show two pictures, shift 11 inside the changed rectangle and 5
    // outside it.
    check(false, "half item gone");
    present(13, nullptr);
    check(false, "picture after the overlay changed");
    overlay->Remove(&solid);
    overlay->Flush();
    present(17, nullptr);
    // The last whole picture replaced every earlier one, so one shift, 17, holds for all pixels.
    EXPECT_EQ(Shown(), [&] {
        std::vector<uint32_t> plain(shift_at.size());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) plain[static_cast<size_t>(y) * kWidth + x] = PatternColour(x + 17, y);
        return plain;
    }());
}

}  // namespace
}  // namespace mirt::test
