// PNG loading: Surface::LoadFromMemory of a 640 x 480 picture against a bare libpng decode
// of the same bytes (same transformations, rows into one buffer, no Surface).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/images/surface.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A picture that compresses like a game background: gradients with some noise.
std::vector<uint8_t> MakePicture(bool alpha) {
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> file;
    // The fixed seed makes the noise repeat, so both benchmarks decode identical bytes for the
    // same argument.
    std::mt19937 random(7);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * channels);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * channels];
            // x * 255 / kWidth runs from 0 to 254 and the noise adds up to 7, so the cast can wrap
            // near the right edge: 254 + 7 = 261 is stored as 5.
            p[0] = static_cast<uint8_t>(x * 255 / kWidth + (random() & 7));
            p[1] = static_cast<uint8_t>(y * 255 / kHeight + (random() & 7));
            p[2] = static_cast<uint8_t>((x + y) & 0xFF);
            // The left half is opaque; in the right half alpha follows the row and starts again
            // every 256 rows, so row 300 gets 44.
            if (alpha) p[3] = static_cast<uint8_t>(x < 320 ? 255 : (y & 0xFF));
        }
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over the encoded bytes in pieces, and each is appended to file. There is no
    // flush callback because a vector holds nothing back.
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, kWidth, kHeight, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y) png_write_row(png, &pixels[static_cast<size_t>(y) * kWidth * channels]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// Read position in an encoded picture held in memory. The bytes are borrowed, so the vector must
// outlive the decode.
struct Reader {
    const std::vector<uint8_t>* file;
    size_t pos;
};

// The row count comes from kHeight, not from the PNG header, so this fits only pictures as tall as
// those of MakePicture.
void BareLibpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader{&file, 0};
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        std::memcpy(out, r->file->data() + r->pos, n);
        r->pos += n;
    });
    png_read_info(png, info);
    // Must be requested before png_read_update_info, which applies the transformations to the row
    // size read below.
    png_set_bgr(png);
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    // Allocates on the first decode only; later iterations reuse the buffer at the same size.
    rows.resize(row_bytes * kHeight);
    // Rows are stored bottom-up: the first row decoded lands at index 479, the last at 0.
    for (int y = 0; y < kHeight; ++y) png_read_row(png, rows.data() + row_bytes * static_cast<size_t>(kHeight - 1 - y), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

void BM_SurfaceLoadPng(benchmark::State& state) {
    // Encoding happens before the loop, so it is not timed.
    std::vector<uint8_t> file = MakePicture(state.range(0) != 0);
    mirt::Surface surface;
    for (auto _ : state) {
        bool ok = surface.LoadFromMemory(file.data(), file.size());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(surface.pixels());
    }
    // Items are pixels, 307200 per iteration, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_BareLibpng(benchmark::State& state) {
    std::vector<uint8_t> file = MakePicture(state.range(0) != 0);
    std::vector<uint8_t> rows;
    for (auto _ : state) {
        BareLibpngDecode(file, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Argument: 0 RGB, 1 RGBA (colour and mask planes).
BENCHMARK(BM_SurfaceLoadPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
