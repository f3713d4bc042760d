/*
 * Makes the texels of a Surface in processor memory and records which rectangle of them has still
 * to reach the GPU. CreateTiles is the usual way in: it makes or replaces the store attached to
 * the Surface, then has MakeTexels work through the whole Surface or just its stale rectangle. A
 * screen picture or a rule image can write into the same texels, and each of these writers widens
 * the pending rectangle that the uploading code takes later. Dropping a store puts its textures in
 * a mutex-guarded queue, since no device is at hand here to delete them.
 */
#include "graphics/gpu/texture_tiles.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace mirt {

namespace {

// The tile-aligned rectangle of the tiles that meet r, inside the Surface.
Rect TileAligned(const Rect& r, int32_t width, int32_t height) {
    // Clipping first keeps the coordinates from being negative, so the divisions round down. On a
    // 100 x 50 Surface, (40, 10, 70, 20) grows to (32, 0, 96, 32), while (90, 40, 100, 50) becomes
    // (64, 32, 100, 50), cut at the edges.
    const Rect inside = RectIntersection(r, Rect{0, 0, width, height});
    if (RectIsEmpty(inside)) return Rect{};
    return Rect{inside.left / kTileSide * kTileSide, inside.top / kTileSide * kTileSide,
                std::min(width, (inside.right + kTileSide - 1) / kTileSide * kTileSide),
                std::min(height, (inside.bottom + kTileSide - 1) / kTileSide * kTileSide)};
}

// The type the texels of a store were made for (kept beside the store).
struct StoreHeader {
    std::unique_ptr<TileStore> store;
    int32_t type = 0;
};

// The cast holds because CreateTiles and TilesFromSnapshot, which attach stores here, both pass a
// StoreHeader.
StoreHeader* HeaderOf(const Surface& surface) { return static_cast<StoreHeader*>(surface.tile_store()); }

// The mutex and the queue are allocated once and not destroyed, so a Surface that dies during
// program exit can still queue its textures.
std::mutex& ReleaseMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}
std::vector<platform::GpuTexture>& ReleaseQueue() {
    static auto* queue = new std::vector<platform::GpuTexture>();
    return *queue;
}

// Without a mask plane the caller passes m = 0, which gives alpha 255 for the masked type and the
// copy class for types 4 and 5: such an image is fully opaque.
uint32_t TexelOf(int32_t type, uint32_t p, uint32_t m, uint32_t key) {
    switch (type) {
        case kSurfaceOpaque: return OpaqueTexel(p);
        case kSurfaceMasked: return MaskedTexel(p, m);
        case kSurfaceColourKey: return ColourKeyTexel(p, key);
        case kSurfaceMaskedAdditive: return AdditiveTexel(p, m);
        case kSurfaceMaskedSubtractive: return SubtractiveTexel(p, m);
        default: return 0;
    }
}

}  // namespace

// Rounds up so that a partial tile at the edge counts: 100 x 50 gives 4 columns and 2 rows. An
// empty size gives a count of 0.
TileGrid TileGrid::For(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return TileGrid{};
    return TileGrid{(width + kTileSide - 1) / kTileSide, (height + kTileSide - 1) / kTileSide};
}

// For example, 500 gives 127.5, cut to 127, so 0x7FFFFFFF; 1000 gives alpha 0. The second clamp
// guards against float rounding at the ends.
uint32_t DiffuseColour(float transmittance) {
    const float t = std::clamp(transmittance, 0.0f, 1000.0f);
    const int32_t alpha = static_cast<int32_t>(255.0f - t * 0.255f);
    return (static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24) | 0x00FFFFFFu;
}

bool TypeHasTexels(int32_t type) { return type >= kSurfaceOpaque && type <= kSurfaceMaskedSubtractive; }

// With the tile at (32, 0), side 32, and s = (40, 8, 100, 50) drawn at (10, 20), the common part
// is (40, 8, 64, 32): a 24 x 24 quad at (10, 20) with u and v from 0.25 to 1. A null quad makes
// this a pure test, and a false result leaves the quad untouched.
bool ClipTileQuad(int32_t tile_x, int32_t tile_y, int32_t side, const Rect& s, float x, float y,
                  TileQuad* quad) {
    const Rect tile{tile_x, tile_y, tile_x + side, tile_y + side};
    const Rect r = RectIntersection(tile, s);
    if (RectIsEmpty(r)) return false;
    if (quad != nullptr) {
        const float f = static_cast<float>(side);
        quad->x = x + static_cast<float>(r.left - s.left);
        quad->y = y + static_cast<float>(r.top - s.top);
        quad->w = static_cast<float>(r.right - r.left);
        quad->h = static_cast<float>(r.bottom - r.top);
        quad->u0 = static_cast<float>(r.left - tile_x) / f;
        quad->v0 = static_cast<float>(r.top - tile_y) / f;
        quad->u1 = static_cast<float>(r.right - tile_x) / f;
        quad->v1 = static_cast<float>(r.bottom - tile_y) / f;
    }
    return true;
}

std::vector<TilePage> PagesFor(int32_t width, int32_t height) {
    std::vector<TilePage> pages;
    if (width <= 0 || height <= 0) return pages;
    // Each page draws kTilePageSide - 1 texels and holds one more, the first of the next.
    const int32_t step = kTilePageSide - 1;
    // A width of 3000 gives areas 0..2048 and 2047..3000, drawn as 0..2047 and 2047..3000. The
    // drawn parts neither overlap nor leave gaps, so no pixel is blended twice. A width of 2048
    // already needs a second page, one texel wide.
    for (int32_t top = 0; top < height; top += step) {
        for (int32_t left = 0; left < width; left += step) {
            TilePage page;
            page.area = Rect{left, top, std::min(width, left + kTilePageSide), std::min(height, top + kTilePageSide)};
            page.drawn = Rect{left, top, std::min(width, left + step), std::min(height, top + step)};
            pages.push_back(page);
        }
    }
    return pages;
}

// grid_ is built from width_ and height_, so they must stay declared before it. Texels start at 0
// and tiles without texels until one of the fill methods runs.
TileStore::TileStore(int32_t width, int32_t height)
    : width_(std::max(0, width)), height_(std::max(0, height)), grid_(TileGrid::For(width_, height_)) {
    tiles_.resize(static_cast<size_t>(grid_.count()));
    for (int32_t i = 0; i < grid_.count(); ++i) {
        tiles_[static_cast<size_t>(i)].x = grid_.TileX(i);
        tiles_[static_cast<size_t>(i)].y = grid_.TileY(i);
    }
    texels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    pages_ = PagesFor(width_, height_);
}

// One rectangle stands for all changes, so small changes in two opposite corners make nearly the
// whole Surface pending.
void TileStore::AddPending(const Rect& r) { pending_ = RectUnion(pending_, r); }

// Forgets the rectangle as it returns it: a caller that doesn't send those texels loses the record
// of them.
Rect TileStore::TakePending() {
    const Rect r = pending_;
    pending_ = Rect{};
    return r;
}

void TileStore::MakeTexels(const Surface& surface, const Rect& rect) {
    // A Surface of another size would be read or written past its rows, so the old texels are
    // kept.
    if (surface.width() != width_ || surface.height() != height_ || !surface.has_colour_plane()) return;
    // Whole tiles are made even for a small rectangle, because has_texels is kept per tile.
    const Rect area = TileAligned(rect, width_, height_);
    if (RectIsEmpty(area)) return;
    const int32_t type = surface.type();
    const bool has_texels = TypeHasTexels(type);
    // The first pixel supplies the colour key, cut to 24 bits as ColourKeyTexel expects. With key
    // 0x00FF00FF, the pixel 0xFFFF00FF becomes 0.
    const uint32_t key = surface.pixels()[0] & 0x00FFFFFFu;
    const bool mask = surface.has_mask_plane();
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const uint32_t* colour = surface.Row(y);
        const uint32_t* mask_row = mask ? surface.MaskRow(y) : nullptr;
        uint32_t* out = texels_.data() + Index(0, y);
        for (int32_t x = area.left; x < area.right; ++x)
            out[x] = has_texels ? TexelOf(type, colour[x], mask_row != nullptr ? mask_row[x] : 0u, key) : 0u;
    }
    for (int32_t ty = area.top / kTileSide; ty * kTileSide < area.bottom; ++ty)
        for (int32_t tx = area.left / kTileSide; tx * kTileSide < area.right; ++tx)
            tiles_[static_cast<size_t>(ty * grid_.columns + tx)].has_texels = has_texels;
    AddPending(area);
}

// The picture is placed at the top left without scaling. Being bottom-up, a picture 600 rows high
// supplies its row 599 to texel row 0; texels beyond its edges become 0, which is clear.
void TileStore::FillFromPicture(const uint32_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    for (int32_t y = 0; y < height_; ++y) {
        uint32_t* out = texels_.data() + Index(0, y);
        const bool row_inside = y < height;
        const uint32_t* in = row_inside ? pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) : nullptr;
        for (int32_t x = 0; x < width_; ++x) out[x] = row_inside && x < width ? OpaqueTexel(in[x]) : 0u;
    }
    for (TextureTile& tile : tiles_) tile.has_texels = true;
    AddPending(Rect{0, 0, width_, height_});
}

// Colour is kept: texel 0xFF123456 under image pixel 0x00808080 becomes 0x80123456. A later
// MakeTexels or FillFromPicture overwrites this alpha.
void TileStore::SetAlphaFromImage(const uint32_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const int32_t w = std::min(width, width_);
    const int32_t h = std::min(height, height_);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* in = pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width);
        uint32_t* out = texels_.data() + Index(0, y);
        for (int32_t x = 0; x < w; ++x) {
            // Tiles without texels hold zeros, and giving those an alpha would make them show as
            // black.
            if (!tiles_[static_cast<size_t>((y / kTileSide) * grid_.columns + x / kTileSide)].has_texels) continue;
            out[x] = (out[x] & 0x00FFFFFFu) | ((in[x] & 0xFFu) << 24);
        }
    }
    if (w > 0 && h > 0) AddPending(Rect{0, 0, w, h});
}

// The pointer lasts until the store is dropped, which CreateTiles also does when the size has
// changed, so fetch it again after such a call.
TileStore* TilesOf(const Surface& surface) {
    StoreHeader* header = HeaderOf(surface);
    return header != nullptr ? header->store.get() : nullptr;
}

void DestroyTextureTiles(Surface& surface) {
    StoreHeader* header = HeaderOf(surface);
    if (header == nullptr) return;
    // Detached before deletion so that the Surface never points at a freed store; a second call
    // then finds null and returns.
    surface.set_tile_store(nullptr);
    if (header->store != nullptr)
        for (const TilePage& page : header->store->pages())
            if (page.texture) QueueTextureRelease(page.texture);
    delete header;
}

bool CreateTiles(Surface& surface) {
    const int32_t w = surface.width();
    const int32_t h = surface.height();
    if (w <= 0 || h <= 0 || !surface.has_colour_plane()) {
        DestroyTextureTiles(surface);
        return false;
    }
    StoreHeader* header = HeaderOf(surface);
    if (header != nullptr && (header->store->width() != w || header->store->height() != h)) {
        DestroyTextureTiles(surface);
        header = nullptr;
    }
    bool whole = surface.tiles_stale();
    if (header == nullptr) {
        // The Surface frees its store when its pixels go: the drop function is in place
        // before the first store exists.
        InstallTileDropFunction();
        header = new StoreHeader();
        header->store = std::make_unique<TileStore>(w, h);
        surface.set_tile_store(header);
        whole = true;
    }
    // The same pixels give other texels under another type, so a change of type makes every tile
    // stale.
    if (header->type != surface.type()) whole = true;
    header->type = surface.type();
    // Taken even when everything is re-made, so that no old rectangle is left for the next call.
    const Rect stale = surface.TakeTilesStaleRect();
    if (whole) header->store->MakeTexels(surface, Rect{0, 0, w, h});
    else if (!RectIsEmpty(stale)) header->store->MakeTexels(surface, stale);
    surface.set_tiles_stale(false);
    return TypeHasTexels(surface.type()) && header->store->grid().count() > 0;
}

// Changes processor memory and the pending rectangle only. The stale marks and the recorded type
// stay, so CreateTiles may make the texels again.
void UploadTiles(Surface& surface) {
    TileStore* store = TilesOf(surface);
    if (store == nullptr || store->grid().count() < 1) return;
    store->MakeTexels(surface, Rect{0, 0, surface.width(), surface.height()});
}

void TilesFromSnapshot(Surface& surface, const uint32_t* picture, int32_t width, int32_t height) {
    if (picture == nullptr) return;
    const int32_t w = surface.width();
    const int32_t h = surface.height();
    if (w <= 0 || h <= 0) return;
    StoreHeader* header = HeaderOf(surface);
    if (header == nullptr || header->store->width() != w || header->store->height() != h) {
        DestroyTextureTiles(surface);
        InstallTileDropFunction();
        header = new StoreHeader();
        header->store = std::make_unique<TileStore>(w, h);
        surface.set_tile_store(header);
    }
    // CreateTiles compares this type with the Surface's; if they differed, it would re-make the
    // texels from the planes and wipe out the picture.
    header->type = surface.type();
    header->store->FillFromPicture(picture, width, height);
    // The texels now hold the screen, not the planes: nothing is stale.
    surface.TakeTilesStaleRect();
    surface.set_tiles_stale(false);
}

void SetTileAlphaFromImage(Surface& surface, const uint32_t* pixels, int32_t width, int32_t height) {
    if (TileStore* store = TilesOf(surface)) store->SetAlphaFromImage(pixels, width, height);
}

void QueueTextureRelease(const platform::GpuTexture& texture) {
    if (!texture) return;
    std::lock_guard<std::mutex> guard(ReleaseMutex());
    ReleaseQueue().push_back(texture);
}

std::vector<platform::GpuTexture> TakeQueuedTextureReleases() {
    std::lock_guard<std::mutex> guard(ReleaseMutex());
    std::vector<platform::GpuTexture> taken;
    // Swapping under the lock empties the queue at once and lets the caller delete textures
    // without holding it.
    taken.swap(ReleaseQueue());
    return taken;
}

void InstallTileDropFunction() { SetTileDropFunction(&DestroyTextureTiles); }

}  // namespace mirt
