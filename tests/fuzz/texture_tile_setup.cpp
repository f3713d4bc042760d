// Fuzz target: texture tiles over random Surface sizes and types, stale rectangles,
// snapshot pictures and rule images of other sizes; every texel read stays inside.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/gpu/texture_tiles.h"

namespace {

// Turns the fuzz bytes into one Surface and a run of at most eight tile operations. The numbers
// are taken in byte order, so the same input replays the same sizes, type and steps. Pixels and
// tiles are made first; the steps then mark areas stale, apply a rule image, take a snapshot
// picture or clip a quad. A last pass reads back the texels of the store, if there is one, before
// the tiles are destroyed and the queued releases taken.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // Takes up to two bytes, high byte first, and reduces them modulo limit: the bytes 01 90 make
    // 400, so Next(300) gives 100. Used-up input or a limit of 0 gives 0.
    uint32_t Next(uint32_t limit) {
        uint32_t v = 0;
        for (int i = 0; i < 2 && at < size; ++i) v = (v << 8) | data[at++];
        return limit == 0 ? 0 : v % limit;
    }
    int32_t Signed(int32_t range) { return static_cast<int32_t>(Next(static_cast<uint32_t>(2 * range + 1))) - range; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    mirt::Surface surface;
    const int32_t w = static_cast<int32_t>(in.Next(300));
    const int32_t h = static_cast<int32_t>(in.Next(300));
    if (w > 0 && h > 0) {
        surface.Create(w, h, 32);
        for (size_t i = 0; i < surface.pixel_count(); ++i) surface.pixels()[i] = static_cast<uint32_t>(i * 2654435761u);
        if (in.Next(2) == 1) surface.CreateMaskPlane();
    }
    const int32_t types[] = {0, 1, 2, 3, 4, 5, 10001, 10004, 7};
    surface.set_type(types[in.Next(9)]);
    mirt::CreateTiles(surface);
    for (int step = 0; step < 8 && in.at < size; ++step) {
        switch (in.Next(4)) {
            case 0:
                surface.MarkTilesStale(mirt::Rect{in.Signed(400), in.Signed(400), in.Signed(400), in.Signed(400)});
                mirt::CreateTiles(surface);
                break;
            case 1: {
                const int32_t rw = static_cast<int32_t>(in.Next(400));
                const int32_t rh = static_cast<int32_t>(in.Next(400));
                // One side may be 0 while the other is not: the vector is then empty, and a null
                // picture is passed together with the sizes as they were drawn.
                std::vector<uint32_t> rule(static_cast<size_t>(rw) * static_cast<size_t>(rh), 0x80);
                mirt::SetTileAlphaFromImage(surface, rule.empty() ? nullptr : rule.data(), rw, rh);
                break;
            }
            case 2: {
                const int32_t pw = static_cast<int32_t>(in.Next(400));
                const int32_t ph = static_cast<int32_t>(in.Next(400));
                std::vector<uint32_t> picture(static_cast<size_t>(pw) * static_cast<size_t>(ph), 0x123456);
                mirt::TilesFromSnapshot(surface, picture.empty() ? nullptr : picture.data(), pw, ph);
                break;
            }
            default: {
                mirt::TileQuad quad;
                mirt::ClipTileQuad(in.Signed(400), in.Signed(400), mirt::kTileSide,
                                   mirt::Rect{in.Signed(400), in.Signed(400), in.Signed(400), in.Signed(400)}, 0.0f, 0.0f,
                                   &quad);
                break;
            }
        }
    }
    if (const mirt::TileStore* store = mirt::TilesOf(surface)) {
        // The sum only gives the reads a use; the reads themselves are what is tested.
        uint32_t sum = 0;
        for (int32_t y = 0; y < store->height(); ++y)
            for (int32_t x = 0; x < store->width(); ++x) sum += store->Texel(x, y);
        (void)sum;
    }
    mirt::DestroyTextureTiles(surface);
    mirt::TakeQueuedTextureReleases();
    return 0;
}
