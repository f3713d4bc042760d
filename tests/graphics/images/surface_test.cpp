// The Surface record: planes, fills, release, export and the global list.
#include <gtest/gtest.h>

#include "shell/byte_io.h"
#include "graphics/text/font_set_images.h"
#include "graphics/images/surface.h"
#include "graphics/images/surface_list.h"

namespace mirt {
namespace {

// Checks Surface through its public calls: creating planes, filling, swapping, releasing and
// exporting to BMP, and its registration in the global SurfaceList. Pixels are addressed from the
// top through Pixel and MaskPixel, while pixels() exposes the rows bottom first, so several checks
// compare the two views. The list and the tile drop function are shared by the whole process, so
// their tests measure against a starting count or restore the setting at the end.
TEST(Surface, CreateGivesAZeroedBottomUpPlane) {
    Surface s;
    EXPECT_EQ(s.type(), kSurfaceEmpty);
    ASSERT_TRUE(s.Create(3, 2, 32));
    EXPECT_EQ(s.type(), kSurfaceOpaque);
    EXPECT_EQ(s.stride(), 12);
    for (size_t i = 0; i < s.pixel_count(); ++i) EXPECT_EQ(s.pixels()[i], 0u);
    s.Pixel(2, 0) = 0x123456;  // top-right pixel is the last word in memory
    EXPECT_EQ(s.pixels()[5], 0x123456u);
    // Row 1 is the bottom one of two, so it starts the memory. The top row follows at word 3,
    // which puts x = 2 at word 5.
    EXPECT_EQ(s.Row(1), s.pixels());
}

TEST(Surface, FailedCreateKeepsTheSizesAndStaysEmpty) {
    Surface s;
    EXPECT_FALSE(s.Create(0, 10, 32));
    EXPECT_EQ(s.type(), kSurfaceEmpty);
    EXPECT_EQ(s.height(), 10);
    // 100000 * 100000 is 10^10 pixels, more than 32 bits can count, so a wrapped product could
    // pass for a smaller plane.
    EXPECT_FALSE(s.Create(100000, 100000, 32));
    EXPECT_EQ(s.width(), 100000);
    EXPECT_FALSE(s.has_colour_plane());
}

TEST(Surface, FillRectPaintsExactlyTheRectangleForDrawableTypes) {
    Surface s;
    ASSERT_TRUE(s.Create(50, 50, 32));
    // The rectangle is left, top, right, bottom with the last two excluded, so 20 * 20 = 400
    // pixels are painted.
    s.FillRect({10, 20, 30, 40}, 0xABCDEF);
    int painted = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 50; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 20 && y < 40;
            EXPECT_EQ(s.Pixel(x, y), inside ? 0xABCDEFu : 0u) << x << "," << y;
            painted += inside;
        }
    }
    EXPECT_EQ(painted, 400);
    // Clipped to the Surface; type 3 and filter types are left alone.
    s.FillRect({-5, -5, 1000, 1}, 0x010101);
    EXPECT_EQ(s.Pixel(49, 0), 0x010101u);
    for (int32_t type : {kSurfaceColourKey, kSurfaceFilterSepia, kSurfaceEmpty}) {
        s.set_type(type);
        s.FillRect({0, 0, 50, 50}, 0xFFFFFF);
        // (45, 45) lies outside both earlier fills, so it is still zero unless one of these types
        // was painted.
        EXPECT_EQ(s.Pixel(45, 45), 0u) << type;
    }
    for (int32_t type : {kSurfaceMasked, kSurfaceMaskedAdditive, kSurfaceMaskedSubtractive}) {
        s.set_type(type);
        // Uses the type number as the colour, so a value left by the previous pass cannot satisfy
        // the check.
        s.FillRect({25, 25, 26, 26}, static_cast<uint32_t>(type));
        EXPECT_EQ(s.Pixel(25, 25), static_cast<uint32_t>(type));
    }
}

TEST(Surface, FillAndSwapPlanes) {
    Surface s;
    ASSERT_TRUE(s.Create(2, 2, 32));
    s.Fill(0xFF112233);
    EXPECT_EQ(s.Pixel(1, 1), 0xFF112233u);
    ASSERT_TRUE(s.CreateMaskPlane());
    EXPECT_EQ(s.MaskPixel(0, 0), 0u);
    s.SwapPlanes();
    EXPECT_EQ(s.Pixel(0, 0), 0u);
    EXPECT_EQ(s.MaskPixel(0, 0), 0xFF112233u);
}

TEST(Surface, ReleaseEmptiesEverythingButTheCharacterTable) {
    Surface s;
    ASSERT_TRUE(s.Create(4, 4, 32));
    ASSERT_TRUE(s.CreateMaskPlane());
    uint8_t record[32] = {};
    record[0] = 1;
    s.characters().Read(record, sizeof record);
    // Cleared first, so that finding it set afterwards proves Release did it.
    s.set_tiles_stale(false);
    s.Release();
    EXPECT_EQ(s.type(), kSurfaceEmpty);
    EXPECT_FALSE(s.has_colour_plane());
    EXPECT_FALSE(s.has_mask_plane());
    EXPECT_EQ(s.width(), 0);
    EXPECT_EQ(s.height(), 0);
    EXPECT_TRUE(s.tiles_stale());
    EXPECT_EQ(s.characters().frame_count(), 1);
}

TEST(Surface, ExportBmpWritesPaddedTwentyFourBitRows) {
    Surface s;
    ASSERT_TRUE(s.Create(3, 2, 32));
    s.Pixel(0, 0) = 0x112233;  // top-left
    s.Pixel(2, 1) = 0xAABBCC;  // bottom-right
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(s.ExportBmp(bmp));
    // Three pixels take 9 bytes, padded to 12. The 54 are the 14-byte file header and the 40-byte
    // info header.
    ASSERT_EQ(bmp.size(), 12u * 2 + 54);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(ReadU32(&bmp[2]), bmp.size());
    EXPECT_EQ(ReadU32(&bmp[10]), 54u);
    EXPECT_EQ(ReadU32(&bmp[14]), 40u);
    EXPECT_EQ(ReadI32(&bmp[18]), 3);
    EXPECT_EQ(ReadI32(&bmp[22]), 2);
    EXPECT_EQ(ReadU16(&bmp[26]), 1);
    EXPECT_EQ(ReadU16(&bmp[28]), 24);
    EXPECT_EQ(ReadU32(&bmp[30]), 0u);
    // Bottom row first: its last pixel is bytes 6..8; the top row starts at 54 + 12.
    EXPECT_EQ(bmp[54 + 6], 0xCC);
    // Bytes run blue, green, red, so 0xAABBCC is stored as CC BB AA.
    EXPECT_EQ(bmp[54 + 8], 0xAA);
    EXPECT_EQ(bmp[54 + 12], 0x33);
    EXPECT_EQ(bmp[54 + 14], 0x11);
    // Round trip through the decoder.
    Surface back;
    ASSERT_TRUE(back.LoadFromMemory(bmp.data(), bmp.size()));
    EXPECT_EQ(back.Pixel(0, 0), 0x112233u);
    EXPECT_EQ(back.Pixel(2, 1), 0xAABBCCu);

    Surface empty;
    EXPECT_FALSE(empty.ExportBmp(bmp));
}

TEST(SurfaceList, RegistersEverySurfaceForItsLifetime) {
    // Other Surfaces, such as global ones, may already be registered, so only the difference is
    // checked.
    const size_t before = SurfaceList::Instance().size();
    const Surface* address = nullptr;
    {
        Surface a;
        address = &a;
        EXPECT_TRUE(SurfaceList::Instance().Contains(&a));
        EXPECT_EQ(SurfaceList::Instance().size(), before + 1);
    }
    // The object is gone by now; its address is only compared, not followed.
    EXPECT_FALSE(SurfaceList::Instance().Contains(address));
    EXPECT_EQ(SurfaceList::Instance().size(), before);
    EXPECT_TRUE(SurfaceList::Instance().Contains(&GraphicFontSetImage()));
    EXPECT_NE(&GraphicFontSetImage(), &OriginalFontSetImage());
}

int g_drops = 0;

TEST(Surface, TileDropFunctionRunsWhenThePixelsGo) {
    SetTileDropFunction([](Surface&) { ++g_drops; });
    g_drops = 0;
    {
        Surface s;
        ASSERT_TRUE(s.Create(2, 2, 32));  // Create releases first
        s.Release();
    }
    EXPECT_GE(g_drops, 3);  // create, release, destruction
    // The function is global, so it is removed to keep Surfaces of later tests from calling it.
    SetTileDropFunction(nullptr);
}

}  // namespace
}  // namespace mirt
