// The overlay the toolkit draws into, laid over the presented picture by the presenter:
// alpha blending, items in layer order, and a picture restored exactly when the last
// item goes.
#include <gtest/gtest.h>

#include "ui/canvas.h"
#include "ui/overlay.h"
#include "ui_window_fixture.h"

namespace mirt::test {
namespace {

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
        const int expected = static_cast<int>(((under >> shift) & 0xFF) * 127 / 255 + 128);
        EXPECT_NEAR(static_cast<int>((blended >> shift) & 0xFF), expected, 2) << shift;
    }
    overlay->Remove(&top);
    overlay->Flush();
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
    EXPECT_EQ(ShownAt(8, 8), PatternColour(17, 8));
}

}  // namespace
}  // namespace mirt::test
