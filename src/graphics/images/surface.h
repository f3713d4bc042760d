#pragma once
// Surface: the one image type of the engine. A 32-bit colour plane, an optional mask
// plane of the same size, a type that tells the blitter and the texture tiles how to
// treat the pixels, and the animation frames of an MTG file.
//
// Pixel layout of both planes: one 32-bit word per pixel, 0x00RRGGBB (bytes blue, green,
// red, then a fourth byte the colour does not use), rows stored bottom-up (the first row
// in memory is the bottom row of the picture), width * 4 bytes a row, no padding.
// Pixel (x, y) with y counted from the top is word (height - 1 - y) * width + x.
// Mask plane: black 0x000000 is opaque, white 0xFFFFFF is transparent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/images/character_table.h"

namespace mirt {

// Surface types. The loaders give 1, 2 or 3; the layer commands set 4, 5 and the
// filter kinds.
inline constexpr int32_t kSurfaceEmpty = 0;
inline constexpr int32_t kSurfaceOpaque = 1;
inline constexpr int32_t kSurfaceMasked = 2;          // colour with mask
inline constexpr int32_t kSurfaceColourKey = 3;       // key: low 24 bits of the first pixel in memory
inline constexpr int32_t kSurfaceMaskedAdditive = 4;
inline constexpr int32_t kSurfaceMaskedSubtractive = 5;
inline constexpr int32_t kSurfaceFilterSepia = 10001;
inline constexpr int32_t kSurfaceFilterGrayscale = 10002;
inline constexpr int32_t kSurfaceFilterNegative = 10003;
inline constexpr int32_t kSurfaceFilterNone = 10004;

// Rule modes of a Surface used as a transition layer.
inline constexpr int32_t kRuleNone = 0;
inline constexpr int32_t kRuleHard = 1;
inline constexpr int32_t kRuleSoft = 2;

// Largest plane the engine makes or decodes: a side of at most 32768 pixels and at most
// 2^26 pixels (256 MiB a plane, 8192 x 8192) in all. Anything larger is broken input.
inline constexpr int32_t kMaxSurfaceSide = 32768;
inline constexpr uint64_t kMaxSurfacePixels = uint64_t{1} << 26;
bool SurfaceSizeAllowed(int64_t width, int64_t height);

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;   // exclusive
    int32_t bottom = 0;  // exclusive
};

// A rectangle without pixels (also an inverted one).
constexpr bool RectIsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }
// The common part of two rectangles; an empty one when they do not meet.
constexpr Rect RectIntersection(const Rect& a, const Rect& b) {
    const Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                 a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    return RectIsEmpty(r) ? Rect{} : r;
}
// The smallest rectangle holding both; an empty one counts for nothing.
constexpr Rect RectUnion(const Rect& a, const Rect& b) {
    if (RectIsEmpty(a)) return b;
    if (RectIsEmpty(b)) return a;
    return Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

class Surface;

// The texture-tile code keeps its per-Surface state behind this opaque pointer. The
// Surface never looks inside; it calls the installed drop function whenever its pixels
// go away (release, new load, destruction), so the tile code can free its textures.
using TileDropFunction = void (*)(Surface& surface);
void SetTileDropFunction(TileDropFunction drop);

class Surface {
public:
    Surface();
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // --- Record fields -------------------------------------------------------------
    int32_t type() const { return type_; }
    void set_type(int32_t type) { type_ = type; }
    int32_t rule_mode() const { return rule_mode_; }
    void set_rule_mode(int32_t mode) { rule_mode_ = mode; }
    int32_t depth() const { return depth_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Names given to the last LoadFile / LoadMask; empty when none is kept.
    const std::string& colour_file_name() const { return colour_file_name_; }
    const std::string& mask_file_name() const { return mask_file_name_; }
    CharacterTable& characters() { return characters_; }
    const CharacterTable& characters() const { return characters_; }

    // --- Planes ---------------------------------------------------------------------
    bool has_colour_plane() const { return colour_ != nullptr; }
    bool has_mask_plane() const { return mask_ != nullptr; }
    // First word of the plane in memory (the bottom-left pixel); null while absent.
    uint32_t* pixels() { return colour_.get(); }
    const uint32_t* pixels() const { return colour_.get(); }
    uint32_t* mask() { return mask_.get(); }
    const uint32_t* mask() const { return mask_.get(); }
    // Bytes from one row to the next in memory (width * 4; rows bottom-up).
    int32_t stride() const { return width_ * 4; }
    size_t pixel_count() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }
    // Row y counted from the top of the picture (no bounds check).
    uint32_t* Row(int32_t y) { return colour_.get() + RowOffset(y); }
    const uint32_t* Row(int32_t y) const { return colour_.get() + RowOffset(y); }
    uint32_t* MaskRow(int32_t y) { return mask_.get() + RowOffset(y); }
    const uint32_t* MaskRow(int32_t y) const { return mask_.get() + RowOffset(y); }
    // Pixel (x, y), y from the top (no bounds check).
    uint32_t& Pixel(int32_t x, int32_t y) { return Row(y)[x]; }
    uint32_t Pixel(int32_t x, int32_t y) const { return Row(y)[x]; }
    uint32_t& MaskPixel(int32_t x, int32_t y) { return MaskRow(y)[x]; }
    uint32_t MaskPixel(int32_t x, int32_t y) const { return MaskRow(y)[x]; }
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // --- Operations -----------------------------------------------------------------
    // Back to type 0: both planes and both names freed, tiles dropped. The character
    // table is kept. The sizes are zeroed.
    void Release();
    // Release, then a zeroed colour plane of width x height (32 bits a pixel whatever
    // depth says; depth is recorded). True and type 1 on success; on failure the sizes
    // and depth are still stored, the type stays 0 and the result is false.
    bool Create(int32_t width, int32_t height, int32_t depth);
    // Replaces any mask plane with a zeroed one of the Surface's size.
    bool CreateMaskPlane();
    // Exchanges the colour plane and the mask plane.
    void SwapPlanes();
    // Writes `colour` into every pixel of the colour plane, whatever the type.
    void Fill(uint32_t colour);
    // Paints the rectangle (y from the top, right and bottom exclusive) with the pixel
    // value `colour` (0xRRGGBB) for types 1, 2, 4 and 5; other types stay unchanged.
    void FillRect(const Rect& rect, uint32_t colour);
    // Fills the mask plane with white (nothing drawn) for types 2, 4 and 5.
    bool ClearMaskPlane();

    // Reads the file (archives first, then the game folder) and decodes it. Shows the
    // "File Access Error" box on a failed open or a repeated failed decode.
    bool LoadFile(const std::string& name);
    // Reads a mask file into the mask plane (an MTG file replaces the whole image).
    bool LoadMask(const std::string& name);
    // LoadFile of the first, then LoadMask of the second, whatever the first gave.
    void LoadWithMask(const std::string& colour_name, const std::string& mask_name);
    // Release, then decoding by magic ("BM", "MTG", "?PNG"). An MTG colour or mask part
    // written with "GNP" is rewritten to "PNG" in the caller's buffer.
    bool LoadFromMemory(uint8_t* bytes, size_t size);
    // Reads an MTG file image into this Surface (see mtg_container.h).
    bool LoadMtg(uint8_t* bytes, size_t size);
    // Single decoders on a buffer of `size` bytes. LoadBmp / LoadPng replace the image
    // (type 1, or 2 for a PNG with alpha); MaskFromBmp / MaskFromPng put the file's
    // picture into the mask plane (type 2) and fail when there is no colour plane.
    bool LoadBmp(const uint8_t* bytes, size_t size);
    bool LoadPng(const uint8_t* bytes, size_t size);
    bool MaskFromBmp(const uint8_t* bytes, size_t size);
    bool MaskFromPng(const uint8_t* bytes, size_t size);
    // The colour plane as a 24-bit bottom-up BMP file image.
    bool ExportBmp(std::vector<uint8_t>& out) const;

    // --- Decoded pixels -------------------------------------------------------------
    // Takes a decoded 32-bit bottom-up plane of width x height as the colour plane
    // (after Release) and sets type 1.
    void AdoptColourPlane(int32_t width, int32_t height, std::unique_ptr<uint32_t[]> plane);
    // Copies a decoded 32-bit bottom-up image into the mask plane at 0, 0 (a new mask
    // plane of the Surface's size; rows and columns beyond it are cut) and sets type 2.
    // False when there is no colour plane.
    bool CopyIntoMaskPlane(int32_t width, int32_t height, const uint32_t* image);
    // Takes a mask plane of the Surface's own size and sets type 2.
    bool AdoptMaskPlane(std::unique_ptr<uint32_t[]> plane);

    // --- Texture tiles --------------------------------------------------------------
    // Set whenever the pixels change wholesale (load, create, release); the tile code
    // clears it once it has rebuilt its textures.
    bool tiles_stale() const { return tiles_stale_; }
    void set_tiles_stale(bool stale) { tiles_stale_ = stale; }
    // A writer that changed pixels in place (a copy into the image, a recolouring)
    // marks the rectangle (y from the top); the tile code takes it and renews only the
    // tiles it meets.
    void MarkTilesStale(const Rect& rect);
    Rect TakeTilesStaleRect();
    void* tile_store() const { return tile_store_; }
    void set_tile_store(void* store) { tile_store_ = store; }

private:
    size_t RowOffset(int32_t y) const {
        return static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(width_);
    }
    // How one read-and-decode of a file ended.
    enum class LoadStep { kDecoded, kGivenUp, kDecodeFailed, kNoColourPlane };
    void DropTiles();
    LoadStep LoadFileOnce(const std::string& name);
    LoadStep LoadMaskOnce(const std::string& name);

    int32_t type_ = kSurfaceEmpty;
    std::unique_ptr<uint32_t[]> colour_;
    std::unique_ptr<uint32_t[]> mask_;
    int32_t rule_mode_ = kRuleNone;
    int32_t depth_ = 0;
    int32_t height_ = 0;
    int32_t width_ = 0;
    std::string colour_file_name_;
    std::string mask_file_name_;
    CharacterTable characters_;
    bool tiles_stale_ = true;
    Rect tiles_stale_rect_;
    void* tile_store_ = nullptr;
};

}  // namespace mirt
