// The smoothing stretch: an area-averaging resampler. Along each axis a destination
// pixel's footprint covers source pixels with whole-number overlaps (counted in units of
// 1 / destination size of a source pixel). Each footprint's overlaps are turned into
// fixed-point weights that sum to exactly 8192, so equal sizes copy exactly and every
// result is reproducible integer arithmetic. Rows are resampled across once per source
// row, then down.
#include <algorithm>
#include <vector>

#include "graphics/images/blitter.h"

namespace mirt {
namespace {

constexpr uint32_t kWeightBits = 13;
constexpr uint32_t kWeightOne = 1u << kWeightBits;

// The source pixels under one destination column (or row) and their weights.
struct Footprint {
    int32_t first_tap = 0;  // index into the shared tap arrays
    int32_t tap_count = 0;  // 0 when the footprint covers no pixel of the source
};

struct AxisMap {
    std::vector<Footprint> footprints;  // one per destination pixel that is drawn
    std::vector<int32_t> source;        // source index of each tap
    std::vector<uint32_t> weight;       // fixed-point weight of each tap
    int32_t most_taps = 0;
};

// Weights of one footprint from its overlaps: floor(overlap * 8192 / total), the
// rounding remainder going to the first largest tap.
void NormaliseFootprint(AxisMap& map, const Footprint& footprint, uint64_t total) {
    uint32_t sum = 0;
    size_t largest = static_cast<size_t>(footprint.first_tap);
    for (int32_t k = 0; k < footprint.tap_count; ++k) {
        const size_t tap = static_cast<size_t>(footprint.first_tap + k);
        if (map.weight[tap] > map.weight[largest]) largest = tap;
    }
    for (int32_t k = 0; k < footprint.tap_count; ++k) {
        const size_t tap = static_cast<size_t>(footprint.first_tap + k);
        map.weight[tap] = static_cast<uint32_t>(map.weight[tap] * uint64_t{kWeightOne} / total);
        sum += map.weight[tap];
    }
    map.weight[largest] += kWeightOne - sum;
}

// Maps destination pixels [draw_from, draw_to) of a run of `size` pixels starting at
// `origin` onto `source_size` source pixels starting at `source_origin`; source pixels
// outside [0, source_limit) are left out.
AxisMap MapAxis(int64_t origin, int64_t size, int64_t draw_from, int64_t draw_to, int64_t source_origin,
                int64_t source_size, int64_t source_limit) {
    AxisMap map;
    map.footprints.reserve(static_cast<size_t>(draw_to - draw_from));
    for (int64_t p = draw_from; p < draw_to; ++p) {
        const int64_t i = p - origin;
        const int64_t from = i * source_size;  // footprint in units of 1 / size
        const int64_t to = (i + 1) * source_size;
        Footprint footprint;
        footprint.first_tap = static_cast<int32_t>(map.source.size());
        uint64_t total = 0;
        // Only source pixels inside [0, source_limit) are visited.
        const int64_t j_from = std::max(from / size, -source_origin);
        const int64_t j_to = std::min((to + size - 1) / size, source_limit - source_origin);
        for (int64_t j = j_from; j < j_to; ++j) {
            const int64_t overlap = std::min(to, (j + 1) * size) - std::max(from, j * size);
            if (overlap <= 0) continue;
            map.source.push_back(static_cast<int32_t>(source_origin + j));
            map.weight.push_back(static_cast<uint32_t>(overlap));
            total += static_cast<uint64_t>(overlap);
            ++footprint.tap_count;
        }
        if (footprint.tap_count > 0) NormaliseFootprint(map, footprint, total);
        map.most_taps = std::max(map.most_taps, footprint.tap_count);
        map.footprints.push_back(footprint);
    }
    return map;
}

// One source row resampled across: blue, green, red per destination column, each the
// weighted average with 8 fractional bits (at most 255 * 256). The three channels are
// summed at once in 21-bit fields of one 64-bit word: 255 * 8192 stays below 2^21.
void ResampleAcross(const uint32_t* in, const AxisMap& columns, uint32_t* out) {
    constexpr uint64_t kField = (uint64_t{1} << 21) - 1;
    constexpr uint32_t kDrop = kWeightBits - 8;
    const size_t count = columns.footprints.size();
    for (size_t c = 0; c < count; ++c) {
        const Footprint& f = columns.footprints[c];
        if (f.tap_count == 1) {  // the whole weight on one pixel: its channels exactly
            const uint32_t p = in[columns.source[static_cast<size_t>(f.first_tap)]];
            out[c * 3] = (p & 0xFF) << 8;
            out[c * 3 + 1] = ((p >> 8) & 0xFF) << 8;
            out[c * 3 + 2] = ((p >> 16) & 0xFF) << 8;
            continue;
        }
        uint64_t sum = 0;
        for (int32_t k = f.first_tap; k < f.first_tap + f.tap_count; ++k) {
            const uint32_t p = in[columns.source[static_cast<size_t>(k)]];
            const uint64_t fields = (p & 0xFF) | (uint64_t{(p >> 8) & 0xFF} << 21) | (uint64_t{(p >> 16) & 0xFF} << 42);
            sum += fields * columns.weight[static_cast<size_t>(k)];
        }
        const auto field = [&](int shift) {
            return static_cast<uint32_t>((((sum >> shift) & kField) + (1u << (kDrop - 1))) >> kDrop);
        };
        out[c * 3] = field(0);
        out[c * 3 + 1] = field(21);
        out[c * 3 + 2] = field(42);
    }
}

}  // namespace

void StretchBlit(Surface& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                 const Surface& source, int32_t source_x, int32_t source_y, int32_t source_width,
                 int32_t source_height) {
    if (source_x > source.width() || source_y > source.height()) return;
    if (source.type() != kSurfaceOpaque || !source.has_colour_plane() || !destination.has_colour_plane()) return;
    if (width <= 0 || height <= 0 || source_width <= 0 || source_height <= 0) return;
    // Sizes no Surface can have are refused; within them the footprint arithmetic fits
    // 64 bits.
    if (width > kMaxSurfaceSide || height > kMaxSurfaceSide || source_width > kMaxSurfaceSide ||
        source_height > kMaxSurfaceSide) {
        return;
    }

    const int64_t draw_left = std::max<int64_t>(x, 0);
    const int64_t draw_top = std::max<int64_t>(y, 0);
    const int64_t draw_right = std::min<int64_t>(int64_t{x} + width, destination.width());
    const int64_t draw_bottom = std::min<int64_t>(int64_t{y} + height, destination.height());
    if (draw_left >= draw_right || draw_top >= draw_bottom) return;

    const AxisMap columns = MapAxis(x, width, draw_left, draw_right, source_x, source_width, source.width());
    const AxisMap rows = MapAxis(y, height, draw_top, draw_bottom, source_y, source_height, source.height());
    const size_t out_width = columns.footprints.size();
    if (rows.most_taps == 0 || columns.most_taps == 0) return;

    // The source read whole into a private copy first, so a Surface may be stretched
    // onto itself.
    const bool same_plane = destination.pixels() == source.pixels();
    std::vector<uint32_t> source_copy;
    if (same_plane) source_copy.assign(source.pixels(), source.pixels() + source.pixel_count());
    const uint32_t* source_pixels = same_plane ? source_copy.data() : source.pixels();
    const auto source_row = [&](int32_t sy) {
        return source_pixels + static_cast<size_t>(source.height() - 1 - sy) * static_cast<size_t>(source.width());
    };

    // The source rows a destination row needs are consecutive and move forward row by
    // row, so a ring of most_taps resampled rows holds every one still needed.
    const size_t ring_size = static_cast<size_t>(rows.most_taps);
    std::vector<uint32_t> ring(ring_size * out_width * 3);
    std::vector<int32_t> ring_row(ring_size, -1);
    const auto across = [&](int32_t sy) -> const uint32_t* {
        const size_t slot = static_cast<size_t>(sy) % ring_size;
        uint32_t* row = ring.data() + slot * out_width * 3;
        if (ring_row[slot] != sy) {
            ResampleAcross(source_row(sy), columns, row);
            ring_row[slot] = sy;
        }
        return row;
    };

    std::vector<uint32_t> sums(out_width * 3);
    for (size_t r = 0; r < rows.footprints.size(); ++r) {
        const Footprint& down = rows.footprints[r];
        if (down.tap_count == 0) continue;
        uint32_t* out = destination.Row(static_cast<int32_t>(draw_top + static_cast<int64_t>(r))) + draw_left;
        if (down.tap_count == 1) {
            // Weight 8192 on one row: the rounding below reduces to (h + 128) >> 8.
            const uint32_t* in = across(rows.source[static_cast<size_t>(down.first_tap)]);
            for (size_t c = 0; c < out_width; ++c) {
                if (columns.footprints[c].tap_count == 0) continue;
                const auto channel = [&](size_t i) { return (in[c * 3 + i] + 128) >> 8; };
                out[c] = channel(0) | (channel(1) << 8) | (channel(2) << 16);
            }
            continue;
        }
        std::fill(sums.begin(), sums.end(), 0u);
        for (int32_t tap = down.first_tap; tap < down.first_tap + down.tap_count; ++tap) {
            const uint32_t* in = across(rows.source[static_cast<size_t>(tap)]);
            const uint32_t w = rows.weight[static_cast<size_t>(tap)];
            // At most 255 * 256 * 8192 in all.
            for (size_t i = 0; i < out_width * 3; ++i) sums[i] += in[i] * w;
        }
        for (size_t c = 0; c < out_width; ++c) {
            if (columns.footprints[c].tap_count == 0) continue;
            const auto channel = [&](size_t i) {
                return (sums[c * 3 + i] + (1u << (kWeightBits + 7))) >> (kWeightBits + 8);
            };
            out[c] = channel(0) | (channel(1) << 8) | (channel(2) << 16);
        }
    }
}

}  // namespace mirt
