/*
 * Owns the colour and mask planes of an image and tells the tile code when its textures no longer
 * match them. New planes go through DropTiles, which sets the stale flag and calls the installed
 * drop function; whole-plane writes and swaps only set the flag, and FillRect only grows a stale
 * rectangle. Create and AdoptColourPlane start from Release, so no old mask survives a new colour
 * plane.
 */
#include "graphics/images/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "graphics/images/surface_list.h"

namespace mirt {

namespace {

std::atomic<TileDropFunction> g_tile_drop{nullptr};

// Gives null instead of throwing when memory runs out, so callers must test the result. The
// trailing () zeroes the words: black as colour, opaque as mask.
std::unique_ptr<uint32_t[]> NewZeroedPlane(size_t pixel_count) {
    return std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[pixel_count]());
}

}  // namespace

bool SurfaceSizeAllowed(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return false;
    if (width > kMaxSurfaceSide || height > kMaxSurfaceSide) return false;
    // Both sides are at most 32768 here, so the product cannot overflow: 32768 x 2048 is exactly
    // 2^26 and passes, 32768 x 2049 does not.
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxSurfacePixels;
}

void SetTileDropFunction(TileDropFunction drop) { g_tile_drop.store(drop, std::memory_order_relaxed); }

Surface::Surface() { SurfaceList::Instance().Add(this); }

Surface::~Surface() {
    // Unregistered first, so that a ForEach on another thread cannot visit a Surface whose planes
    // are already going.
    SurfaceList::Instance().Remove(this);
    Release();
    characters_.Clear();
}

void Surface::DropTiles() {
    tiles_stale_ = true;
    if (TileDropFunction drop = g_tile_drop.load(std::memory_order_relaxed)) drop(*this);
}

void Surface::Release() {
    type_ = kSurfaceEmpty;
    colour_.reset();
    mask_.reset();
    width_ = 0;
    height_ = 0;
    colour_file_name_.clear();
    mask_file_name_.clear();
    // Comes last, so the drop function sees an empty Surface of size 0 x 0.
    DropTiles();
}

bool Surface::Create(int32_t width, int32_t height, int32_t depth) {
    Release();
    // Stored before the allocation because pixel_count() reads them.
    width_ = width;
    height_ = height;
    depth_ = depth;
    if (!SurfaceSizeAllowed(width, height)) return false;
    colour_ = NewZeroedPlane(pixel_count());
    if (!colour_) return false;
    type_ = kSurfaceOpaque;
    return true;
}

bool Surface::CreateMaskPlane() {
    // The old mask is gone even when the call then fails; the type is left to the caller.
    mask_.reset();
    if (!SurfaceSizeAllowed(width_, height_)) return false;
    mask_ = NewZeroedPlane(pixel_count());
    DropTiles();
    return mask_ != nullptr;
}

void Surface::SwapPlanes() {
    std::swap(colour_, mask_);
    tiles_stale_ = true;
}

void Surface::Fill(uint32_t colour) {
    if (!colour_) return;
    std::fill_n(colour_.get(), pixel_count(), colour);
    tiles_stale_ = true;
}

void Surface::MarkTilesStale(const Rect& rect) {
    // One bounding rectangle is kept: {0,0,10,10} and {90,90,100,100} become {0,0,100,100}.
    tiles_stale_rect_ = RectUnion(tiles_stale_rect_, rect);
}

Rect Surface::TakeTilesStaleRect() {
    const Rect taken = tiles_stale_rect_;
    tiles_stale_rect_ = Rect{};
    return taken;
}

void Surface::FillRect(const Rect& rect, uint32_t colour) {
    if (!colour_) return;
    if (type_ != kSurfaceOpaque && type_ != kSurfaceMasked && type_ != kSurfaceMaskedAdditive &&
        type_ != kSurfaceMaskedSubtractive) {
        return;
    }
    // Clipping keeps the unchecked Row() calls in bounds: on a width of 8, columns -5 to 10 become
    // 0 to 8.
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, width_);
    const int32_t bottom = std::min(rect.bottom, height_);
    if (left >= right || top >= bottom) return;
    // A recolouring that changes nothing (the same text colour drawn again) leaves the
    // tiles as they are.
    const uint32_t value = colour & 0x00FFFFFFu;
    bool changed = false;
    for (int32_t y = top; y < bottom && !changed; ++y)
        changed = std::find_if(Row(y) + left, Row(y) + right, [value](uint32_t p) { return p != value; }) != Row(y) + right;
    if (!changed) return;
    for (int32_t y = top; y < bottom; ++y) std::fill(Row(y) + left, Row(y) + right, value);
    MarkTilesStale(Rect{left, top, right, bottom});
}

bool Surface::ClearMaskPlane() {
    if (type_ != kSurfaceMasked && type_ != kSurfaceMaskedAdditive && type_ != kSurfaceMaskedSubtractive) {
        return true;
    }
    // A masked type without a plane is a failure, whereas types without a mask succeed untouched
    // above.
    if (!mask_) return false;
    std::fill_n(mask_.get(), pixel_count(), 0x00FFFFFFu);
    tiles_stale_ = true;
    return true;
}

void Surface::AdoptColourPlane(int32_t width, int32_t height, std::unique_ptr<uint32_t[]> plane) {
    Release();
    width_ = width;
    height_ = height;
    depth_ = 32;
    colour_ = std::move(plane);
    type_ = colour_ ? kSurfaceOpaque : kSurfaceEmpty;
}

bool Surface::CopyIntoMaskPlane(int32_t width, int32_t height, const uint32_t* image) {
    if (!colour_ || !image || width <= 0 || height <= 0) return false;
    if (!CreateMaskPlane()) return false;
    // Both images are bottom-up and placed at 0, 0 from the top: the top row of the
    // source lands on the top row of the plane.
    const int32_t rows = std::min(height, height_);
    const int32_t columns = std::min(width, width_);
    for (int32_t y = 0; y < rows; ++y) {
        // Each side counts rows by its own height: for 3 source rows and a plane of 5, y = 0
        // copies memory row 2 to row 4. Mask pixels beyond the source stay 0, opaque.
        const uint32_t* source = image + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width);
        std::memcpy(MaskRow(y), source, static_cast<size_t>(columns) * 4);
    }
    type_ = kSurfaceMasked;
    return true;
}

bool Surface::AdoptMaskPlane(std::unique_ptr<uint32_t[]> plane) {
    if (!colour_ || !plane) return false;
    // The size cannot be checked here; the caller must supply width_ * height_ words.
    mask_ = std::move(plane);
    type_ = kSurfaceMasked;
    DropTiles();
    return true;
}

}  // namespace mirt
