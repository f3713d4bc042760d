// Texture tiles on the processor's side: the grid, the texel of each Surface type, the
// diffuse colour, clipped quads, pages, stale rectangles and rule alphas.
#include <gtest/gtest.h>

#include "graphics/gpu/texture_tiles.h"

namespace mirt {
namespace {

// Fills with a grey pattern whose top byte is zero, so an alpha found in a texel later comes from
// the tile code and not from the pixel. Pixel (32, 0), for example, is 224 in each channel,
// 0xE0E0E0.
void Fill(Surface& s, int32_t w, int32_t h, int32_t type) {
    EXPECT_TRUE(s.Create(w, h, 32));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) s.Pixel(x, y) = static_cast<uint32_t>((x * 7 + y * 13) & 0xFF) * 0x010101u;
    }
    // These three types take a second image, the mask, so its plane is made before the type is
    // set.
    if (type == kSurfaceMasked || type == kSurfaceMaskedAdditive || type == kSurfaceMaskedSubtractive) {
        EXPECT_TRUE(s.CreateMaskPlane());
    }
    s.set_type(type);
}

TEST(TextureTilesTest, GridIsRowMajorOf32x32Tiles) {
    const TileGrid grid = TileGrid::For(640, 480);
    // 20 columns by 15 rows. Tile 21 is therefore the second tile of the second row, at (32, 32).
    // A partial tile counts as a whole one, so a width of 33 needs two.
    EXPECT_EQ(grid.count(), 300);
    EXPECT_EQ(grid.TileX(21), 32);
    EXPECT_EQ(grid.TileY(21), 32);
    EXPECT_EQ(TileGrid::For(33, 1).count(), 2);
    EXPECT_EQ(TileGrid::For(0, 10).count(), 0);

    Surface s;
    Fill(s, 33, 1, kSurfaceOpaque);
    ASSERT_TRUE(CreateTiles(s));
    const TileStore* store = TilesOf(s);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->tiles().size(), 2u);
    EXPECT_EQ(store->tiles()[1].x, 32);
    // Texel takes Surface coordinates, not tile coordinates: x = 32 is the only column of the
    // second tile.
    EXPECT_EQ(store->Texel(32, 0), s.Pixel(32, 0) | 0xFF000000u);

    Surface empty;
    // A Surface without pixels gets no store at all, unlike a type without texels, which fails too
    // but keeps its records.
    EXPECT_FALSE(CreateTiles(empty));
    EXPECT_EQ(TilesOf(empty), nullptr);
}

TEST(TextureTilesTest, TexelRulesByType) {
    struct Case {
        const char* what;
        uint32_t texel;
        uint32_t expected;
    };
    // The top byte is the alpha. A plain mask inverts its blue byte, so 0x40 gives 255 - 64 =
    // 0xBF, and a fully clear texel keeps its colour. The additive and subtractive masks do not
    // invert: grey gives 0x80, not 0x7F, and white gives a zero word. They differ in the test for
    // white, as the additive one compares the whole word and the subtractive one ignores the top
    // byte.
    const Case cases[] = {
        {"opaque", OpaqueTexel(0x123456), 0xFF123456u},
        {"mask blue 0 opaque", MaskedTexel(0x123456, 0x000000), 0xFF123456u},
        {"mask blue 255 clear", MaskedTexel(0x123456, 0xFFFFFF), 0x00123456u},
        {"mask grey", MaskedTexel(0x123456, 0x404040), 0xBF123456u},
        {"key matches", ColourKeyTexel(0x00ABCDEF, 0xABCDEF), 0u},
        {"key matches with a top byte", ColourKeyTexel(0x7FABCDEF, 0xABCDEF), 0u},
        {"key differs", ColourKeyTexel(0x00ABCDEE, 0xABCDEF), 0xFFABCDEEu},
        {"additive mask black copies", AdditiveTexel(0x102030, 0x000000), 0xFF102030u},
        {"additive mask grey adds", AdditiveTexel(0x102030, 0x808080), 0x80102030u},
        {"additive mask white skips", AdditiveTexel(0x102030, 0x00FFFFFF), 0u},
        {"additive whole word: white with a top byte adds", AdditiveTexel(0x102030, 0x01FFFFFF), 0x80102030u},
        {"subtractive low 24 bits: white with a top byte skips", SubtractiveTexel(0x102030, 0x01FFFFFF), 0u},
        {"subtractive black copies", SubtractiveTexel(0x102030, 0x01000000), 0xFF102030u},
        {"subtractive grey", SubtractiveTexel(0x102030, 0x808080), 0x80102030u},
    };
    for (const Case& c : cases) EXPECT_EQ(c.texel, c.expected) << c.what;

    // Colour key: the bottom-left pixel's colour is transparent wherever it appears.
    Surface keyed;
    // 40 x 40 spans four tiles, and the key pixel (0, 39) lies in a different tile from (5, 5).
    // The key must therefore be taken from the Surface once and not from each tile. The 0x22 top
    // byte must not prevent the match.
    Fill(keyed, 40, 40, kSurfaceColourKey);
    keyed.Pixel(0, 39) = 0x00445566;  // bottom-left: the first pixel in memory
    keyed.Pixel(5, 5) = 0x22445566;
    ASSERT_TRUE(CreateTiles(keyed));
    EXPECT_EQ(TilesOf(keyed)->Texel(5, 5), 0u);
    EXPECT_EQ(TilesOf(keyed)->Texel(0, 39), 0u);
}

TEST(TextureTilesTest, DiffuseAlphaFollowsTheTransmittance) {
    EXPECT_EQ(DiffuseColour(0.0f), 0xFFFFFFFFu);
    // Transmittance runs from 0, opaque, to 1000, clear. Half way is 127.5, which is cut to 127,
    // and values outside the range are clamped. The colour stays white, so only the alpha changes
    // the picture.
    EXPECT_EQ(DiffuseColour(500.0f) >> 24, 127u);
    EXPECT_EQ(DiffuseColour(1000.0f), 0x00FFFFFFu);
    EXPECT_EQ(DiffuseColour(-5.0f) >> 24, 255u);
    EXPECT_EQ(DiffuseColour(5000.0f) >> 24, 0u);
}

TEST(TextureTilesTest, ClippedQuadMeetsOnlyTheTilesOfTheSourceRectangle) {
    const Rect s{40, 40, 72, 50};
    const TileGrid grid = TileGrid::For(640, 480);
    std::vector<int> met;
    TileQuad first;
    for (int i = 0; i < grid.count(); ++i) {
        TileQuad quad;
        // A tile that misses the source rectangle gives false, and its quad is not used.
        if (!ClipTileQuad(grid.TileX(i), grid.TileY(i), kTileSide, s, 100.0f, 200.0f, &quad)) continue;
        if (met.empty()) first = quad;
        met.push_back(i);
    }
    // The rectangle spans x 40 to 72 and y 40 to 50. Tile 21 covers 32 to 64 both ways and gives a
    // part 24 wide and 10 high, while tile 22 supplies the last 8 columns. The source's corner
    // lies 8 texels into tile 21, hence u0 and v0 of 8 / 32, and it lands exactly on the
    // destination (100, 200).
    EXPECT_EQ(met, (std::vector<int>{21, 22}));
    EXPECT_FLOAT_EQ(first.x, 100.0f);
    EXPECT_FLOAT_EQ(first.y, 200.0f);
    EXPECT_FLOAT_EQ(first.w, 24.0f);
    EXPECT_FLOAT_EQ(first.h, 10.0f);
    EXPECT_FLOAT_EQ(first.u0, 8.0f / 32.0f);
    EXPECT_FLOAT_EQ(first.v0, 8.0f / 32.0f);
}

TEST(TextureTilesTest, PagesOverlapByOneTexelAndCoverTheSurface) {
    const std::vector<TilePage> one = PagesFor(640, 480);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].area.right, 640);
    const std::vector<TilePage> wide = PagesFor(5000, 100);
    // Two pages of 2048 sharing a texel would reach only 4095, so 5000 needs a third.
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[0].area.right, 2048);
    // The area is what a page holds and the drawn part is what it shows. Column 2047 is held by
    // both pages but drawn by the second alone, so the first still has the right-hand neighbour of
    // its last drawn column and no column is drawn twice.
    EXPECT_EQ(wide[0].drawn.right, 2047);
    EXPECT_EQ(wide[1].area.left, 2047);
    EXPECT_EQ(wide[1].drawn.left, 2047);
    EXPECT_EQ(wide[2].drawn.right, 5000);
    for (const TilePage& p : wide) EXPECT_LE(p.area.right - p.area.left, kTilePageSide);
}

TEST(TextureTilesTest, StaleRectangleRenewsOnlyTheTilesItMeets) {
    Surface s;
    Fill(s, 128, 96, kSurfaceOpaque);
    ASSERT_TRUE(CreateTiles(s));
    TileStore* store = TilesOf(s);
    // Taking the rectangle also clears it. Without this call the whole first upload would hide the
    // smaller one tested below. The store pointer is kept through the later CreateTiles calls,
    // which renew the tiles in place.
    EXPECT_EQ(store->TakePending().right, 128);  // the first upload is whole
    // A 32 x 32 copy at (40, 40) changes four tiles at most.
    for (int32_t y = 40; y < 72; ++y)
        for (int32_t x = 40; x < 72; ++x) s.Pixel(x, y) = 0x00FF0000;
    s.MarkTilesStale(Rect{40, 40, 72, 72});
    ASSERT_TRUE(CreateTiles(s));
    // Pending areas grow to whole tiles: 40 to 72 touches the tiles at 32 and 64, so the area runs
    // from 32 to 96 both ways.
    const Rect pending = store->TakePending();
    EXPECT_EQ(pending.left, 32);
    EXPECT_EQ(pending.top, 32);
    EXPECT_EQ(pending.right, 96);
    EXPECT_EQ(pending.bottom, 96);
    EXPECT_EQ(store->Texel(50, 50), 0xFFFF0000u);
    // Nothing changed: nothing to send.
    ASSERT_TRUE(CreateTiles(s));
    const Rect none = store->TakePending();
    // An empty rectangle, with right not beyond left, means that there is nothing to upload.
    EXPECT_TRUE(none.right <= none.left);
    // A recolouring with the colour already there changes nothing either.
    s.FillRect(Rect{40, 40, 72, 72}, 0xFF0000);
    ASSERT_TRUE(CreateTiles(s));
    const Rect still_none = store->TakePending();
    EXPECT_TRUE(still_none.right <= still_none.left);
    // A new type makes every texel again.
    s.set_type(kSurfaceColourKey);
    ASSERT_TRUE(CreateTiles(s));
    EXPECT_EQ(store->TakePending().right, 128);
}

TEST(TextureTilesTest, TypesWithoutTexelsKeepRecordsButDrawNothing) {
    Surface s;
    Fill(s, 64, 64, kSurfaceFilterSepia);
    // False here means nothing to draw, not that there is no store, so callers must not take one
    // for the other.
    EXPECT_FALSE(CreateTiles(s));
    ASSERT_NE(TilesOf(s), nullptr);
    EXPECT_EQ(TilesOf(s)->tiles().size(), 4u);
    EXPECT_FALSE(TilesOf(s)->tiles()[0].has_texels);
}

TEST(TextureTilesTest, RuleAlphaComesFromAnImageOfAnySize) {
    Surface s;
    Fill(s, 64, 48, kSurfaceOpaque);
    ASSERT_TRUE(CreateTiles(s));
    // A smaller rule image (bottom-up, 20 x 10): only its part changes.
    std::vector<uint32_t> rule(20 * 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) rule[static_cast<size_t>((9 - y) * 20 + x)] = static_cast<uint32_t>(x * 10 + y);
    SetTileAlphaFromImage(s, rule.data(), 20, 10);
    const TileStore* store = TilesOf(s);
    // The image lies against the Surface's top left corner although its rows are stored bottom
    // first: (3, 2) reads 3 * 10 + 2 = 32. The colour bits stay as they were.
    EXPECT_EQ(store->Texel(3, 2) >> 24, 32u);
    EXPECT_EQ(store->Texel(3, 2) & 0xFFFFFFu, s.Pixel(3, 2));
    EXPECT_EQ(store->Texel(30, 2) >> 24, 255u);  // outside the image: unchanged
    // This texel shares a tile with (3, 2) but lies below the image, so the limit applies per
    // texel and not per tile.
    EXPECT_EQ(store->Texel(3, 20) >> 24, 255u);
    // A larger one is read only inside the Surface.
    std::vector<uint32_t> big(200 * 100, 0x40);
    SetTileAlphaFromImage(s, big.data(), 200, 100);
    EXPECT_EQ(store->Texel(63, 47) >> 24, 0x40u);
    // Without tiles nothing happens.
    Surface bare;
    Fill(bare, 8, 8, kSurfaceOpaque);
    // Setting alphas does not create a store, so CreateTiles has to come first.
    SetTileAlphaFromImage(bare, big.data(), 200, 100);
    EXPECT_EQ(TilesOf(bare), nullptr);
}

TEST(TextureTilesTest, SnapshotFillsEveryTileAndReleaseDropsThem) {
    Surface s;
    ASSERT_TRUE(s.Create(40, 30, 32));
    std::vector<uint32_t> picture(40 * 30);
    // Each word holds its own index, so a texel tells which word it came from: (1, 0) is in the
    // last stored row, at 29 * 40 + 1 = 1161. The alpha is set to 255 whatever the picture holds.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint32_t>(i);
    TilesFromSnapshot(s, picture.data(), 40, 30);
    ASSERT_NE(TilesOf(s), nullptr);
    // Bottom-up picture: its first word is the bottom-left pixel.
    EXPECT_EQ(TilesOf(s)->Texel(0, 29), 0xFF000000u);
    EXPECT_EQ(TilesOf(s)->Texel(1, 0), 0xFF000000u | static_cast<uint32_t>(29 * 40 + 1));
    // Drawing keeps the snapshot's texels.
    ASSERT_TRUE(CreateTiles(s));
    EXPECT_EQ(TilesOf(s)->Texel(1, 0), 0xFF000000u | static_cast<uint32_t>(29 * 40 + 1));
    // Installed before Release, which relies on this function to drop the tiles.
    InstallTileDropFunction();
    s.Release();
    EXPECT_EQ(TilesOf(s), nullptr);
    // Empties the queue of texture releases so that none is carried into another test.
    TakeQueuedTextureReleases();
}

}  // namespace
}  // namespace mirt
