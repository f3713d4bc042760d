#pragma once
// Texture tiles: the form in which the GPU draws a Surface. A Surface of width W and
// height H is cut into a row-major grid of 32 x 32 tiles (columns = ceil(W / 32),
// rows = ceil(H / 32)); each tile's texels are made from the Surface's planes by its
// type, or from a snapshot of the screen, and a rule image may replace their alpha.
// Texels are 0xAARRGGBB words, alpha 255 opaque.
//
// The texels of all tiles are kept together, one block per Surface, and reach the GPU
// as one texture per page of at most 2048 x 2048 texels (pages overlap by one texel so
// that smooth filtering has no seams). A stale rectangle records which texels changed
// since the last upload, so only the tiles it meets are made and sent again.
//
// This file is the processor's side (no GPU calls); tile_textures.h draws them.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/images/surface.h"
#include "platform/gpu_device.h"

namespace mirt {

inline constexpr int32_t kTileSide = 32;
inline constexpr int32_t kTilePageSide = 2048;

// The grid of a W x H Surface.
struct TileGrid {
    int32_t columns = 0;
    int32_t rows = 0;
    static TileGrid For(int32_t width, int32_t height);
    int32_t count() const { return columns * rows; }
    // Tile i lies at ((i mod columns) * 32, (i / columns) * 32).
    int32_t TileX(int32_t i) const { return (i % columns) * kTileSide; }
    int32_t TileY(int32_t i) const { return (i / columns) * kTileSide; }
};

// One tile record: its place in the Surface and whether its texels were made.
struct TextureTile {
    int32_t x = 0;
    int32_t y = 0;
    bool has_texels = false;
};

// --- Texel rules ------------------------------------------------------------------
// Texel classes of the masked additive and subtractive images (alpha byte).
inline constexpr uint32_t kClassSkip = 0x00;
inline constexpr uint32_t kClassCopy = 0xFF;
inline constexpr uint32_t kClassAdd = 0x80;

constexpr uint32_t OpaqueTexel(uint32_t p) { return p | 0xFF000000u; }
// Colour of p, alpha 255 - the mask's blue byte (black mask opaque, white clear).
constexpr uint32_t MaskedTexel(uint32_t p, uint32_t m) {
    return (p & 0x00FFFFFFu) | ((255u - (m & 0xFFu)) << 24);
}
// Transparent where the low 24 bits equal the key (itself 24 bits).
constexpr uint32_t ColourKeyTexel(uint32_t p, uint32_t key) {
    return (p & 0x00FFFFFFu) == key ? 0u : OpaqueTexel(p);
}
// Type 4: the whole mask word decides (as the blitter): white skips, black copies,
// anything else adds.
constexpr uint32_t AdditiveTexel(uint32_t p, uint32_t m) {
    if (m == 0x00FFFFFFu) return kClassSkip << 24;
    return (p & 0x00FFFFFFu) | ((m == 0 ? kClassCopy : kClassAdd) << 24);
}
// Type 5: the low 24 bits of the mask decide.
constexpr uint32_t SubtractiveTexel(uint32_t p, uint32_t m) {
    const uint32_t low = m & 0x00FFFFFFu;
    if (low == 0x00FFFFFFu) return kClassSkip << 24;
    return (p & 0x00FFFFFFu) | ((low == 0 ? kClassCopy : kClassAdd) << 24);
}
// The diffuse colour of a draw with transmittance t (0 opaque .. 1000 invisible):
// alpha trunc(255 - t * 0.255), colour white.
uint32_t DiffuseColour(float transmittance);
// Whether Surfaces of this type have texels (1, 2, 3, 4, 5).
bool TypeHasTexels(int32_t type);

// --- Quads ----------------------------------------------------------------------
// A screen rectangle and its texture coordinates (fractions of the tile or page).
struct TileQuad {
    float x = 0, y = 0, w = 0, h = 0;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
// The part of the tile rectangle (tx, ty, tx + side, ty + side) inside the source
// rectangle s, drawn with s's top-left at (x, y); false when they do not meet.
bool ClipTileQuad(int32_t tile_x, int32_t tile_y, int32_t side, const Rect& s, float x, float y,
                  TileQuad* quad);

// --- Pages ----------------------------------------------------------------------
// One texture of a Surface: `area` is the block of texels it holds, `drawn` the part
// of the Surface its quad covers (pages overlap by one texel, each draws its own part).
struct TilePage {
    Rect area;
    Rect drawn;
    platform::GpuTexture texture;
};
std::vector<TilePage> PagesFor(int32_t width, int32_t height);

// --- The store of one Surface -----------------------------------------------------
class TileStore {
public:
    TileStore(int32_t width, int32_t height);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const TileGrid& grid() const { return grid_; }
    std::vector<TextureTile>& tiles() { return tiles_; }
    const std::vector<TextureTile>& tiles() const { return tiles_; }
    // Texel (x, y), y from the top.
    uint32_t Texel(int32_t x, int32_t y) const { return texels_[Index(x, y)]; }
    const uint32_t* texels() const { return texels_.data(); }
    // Texels changed since the GPU last took them (empty when none).
    const Rect& pending() const { return pending_; }
    Rect TakePending();
    std::vector<TilePage>& pages() { return pages_; }
    uint32_t generation = 0;  // of the device the page textures belong to

    // Makes the texels of every tile that meets `rect` from the Surface (by its type).
    void MakeTexels(const Surface& surface, const Rect& rect);
    // Every tile from a bottom-up 0x00RRGGBB picture (width x height; the screen).
    void FillFromPicture(const uint32_t* pixels, int32_t width, int32_t height);
    // Alpha := low byte of the bottom-up image pixel, inside the image and the Surface.
    void SetAlphaFromImage(const uint32_t* pixels, int32_t width, int32_t height);

private:
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }
    void AddPending(const Rect& r);

    int32_t width_;
    int32_t height_;
    TileGrid grid_;
    std::vector<TextureTile> tiles_;
    std::vector<uint32_t> texels_;
    Rect pending_;
    std::vector<TilePage> pages_;
};

// The store of a Surface, or null.
TileStore* TilesOf(const Surface& surface);

// --- The operations the drawing and the transitions use ---------------------------
// Makes the tiles when the Surface has none (texels by type) and brings stale texels up
// to date; false when the Surface has no tiles (empty, or a type without texels).
bool CreateTiles(Surface& surface);
// Re-makes every tile's texels from the Surface.
void UploadTiles(Surface& surface);
// Makes the grid if its size differs and fills every tile from the screen picture
// (bottom-up 0x00RRGGBB, width x height); nothing without a picture.
void TilesFromSnapshot(Surface& surface, const uint32_t* picture, int32_t width, int32_t height);
// Replaces the alpha of the existing texels by the image's low bytes (the image may
// have another size: only the part inside both is changed). Nothing without tiles.
void SetTileAlphaFromImage(Surface& surface, const uint32_t* pixels, int32_t width, int32_t height);
// Drops the Surface's tiles; their textures go to the release queue.
void DestroyTextureTiles(Surface& surface);

// Textures of dropped tiles wait here (any thread) until the device's owner deletes
// them. The queue's lock is taken last, inside any other.
void QueueTextureRelease(const platform::GpuTexture& texture);
std::vector<platform::GpuTexture> TakeQueuedTextureReleases();

// Installs DestroyTextureTiles as the Surfaces' drop function (once, at start-up).
void InstallTileDropFunction();

}  // namespace mirt
