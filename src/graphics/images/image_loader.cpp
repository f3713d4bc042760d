#include "graphics/images/image_loader.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graphics/images/bmp_decoder.h"
#include "shell/byte_io.h"
#include "graphics/images/png_decoder.h"
#include "graphics/images/surface.h"
#include "platform/files.h"
#include "shell/file_access_box.h"
#include "shell/file_search.h"

namespace mirt {

namespace {

std::atomic<FileSearch*> g_file_search{nullptr};

// Error code shown when the system gives none for a name that does not resolve.
constexpr uint32_t kFileNotFoundCode = 2;

// Bytes of a game file: the archives first, then the game folder. A file that cannot be
// opened asks the player until it opens (Retry) or is given up (Ignore: nullopt).
std::optional<std::vector<uint8_t>> ReadImageFile(const std::string& name) {
    if (FileSearch* search = g_file_search.load(std::memory_order_relaxed)) {
        if (std::optional<std::vector<uint8_t>> data = search->FindBytes(name)) return data;
    }
    for (;;) {
        platform::SetLastErrorCode(0);
        if (std::optional<std::string> path = platform::ResolveGameFile(name)) {
            if (std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(*path)) return bytes;
        }
        uint32_t code = platform::LastErrorCode();
        if (code == 0) code = kFileNotFoundCode;
        if (!AskRetryFileAccess(name, code, platform::ErrorText(code))) return std::nullopt;
    }
}

bool StartsWith(const uint8_t* bytes, size_t size, size_t at, const char* magic) {
    const size_t n = std::strlen(magic);
    return bytes && size >= at + n && std::memcmp(bytes + at, magic, n) == 0;
}

}  // namespace

void SetImageFileSearch(FileSearch* search) { g_file_search.store(search, std::memory_order_relaxed); }
FileSearch* ImageFileSearch() { return g_file_search.load(std::memory_order_relaxed); }

bool Surface::LoadBmp(const uint8_t* bytes, size_t size) {
    Release();
    DecodedImage image;
    if (!DecodeBmp(bytes, size, image)) return false;
    AdoptColourPlane(image.width, image.height, std::move(image.pixels));
    return true;
}

bool Surface::LoadPng(const uint8_t* bytes, size_t size) {
    Release();
    DecodedImage image;
    if (!DecodePng(bytes, size, image)) return false;
    AdoptColourPlane(image.width, image.height, std::move(image.pixels));
    if (image.mask) AdoptMaskPlane(std::move(image.mask));
    return true;
}

bool Surface::MaskFromBmp(const uint8_t* bytes, size_t size) {
    if (!has_colour_plane()) return false;
    DecodedImage image;
    return DecodeBmp(bytes, size, image) && CopyIntoMaskPlane(image.width, image.height, image.pixels.get());
}

bool Surface::MaskFromPng(const uint8_t* bytes, size_t size) {
    if (!has_colour_plane()) return false;
    DecodedImage image;
    return DecodePng(bytes, size, image) && CopyIntoMaskPlane(image.width, image.height, image.pixels.get());
}

bool Surface::LoadFromMemory(uint8_t* bytes, size_t size) {
    Release();
    if (!bytes) return false;
    if (StartsWith(bytes, size, 0, "BM")) return LoadBmp(bytes, size);
    if (StartsWith(bytes, size, 0, "MTG")) return LoadMtg(bytes, size);
    if (StartsWith(bytes, size, 1, "PNG")) return LoadPng(bytes, size);
    return false;
}

Surface::LoadStep Surface::LoadFileOnce(const std::string& name) {
    Release();
    std::optional<std::vector<uint8_t>> bytes = ReadImageFile(name);
    if (!bytes) return LoadStep::kGivenUp;
    const bool decoded = LoadFromMemory(bytes->data(), bytes->size());
    colour_file_name_ = name;
    return decoded ? LoadStep::kDecoded : LoadStep::kDecodeFailed;
}

bool Surface::LoadFile(const std::string& name) {
    // Ignore on the open box ends the load at once; a failed decode is tried once more
    // without a word, then the decode box asks until it decodes or is given up.
    LoadStep step = LoadFileOnce(name);
    if (step == LoadStep::kDecodeFailed) step = LoadFileOnce(name);
    while (step == LoadStep::kDecodeFailed) {
        if (!AskRetryFileAccess(name, kColourDecodeErrorCode, kDecodeErrorComment)) return false;
        step = LoadFileOnce(name);
    }
    return step == LoadStep::kDecoded;
}

Surface::LoadStep Surface::LoadMaskOnce(const std::string& name) {
    std::optional<std::vector<uint8_t>> bytes = ReadImageFile(name);
    if (!bytes) return LoadStep::kGivenUp;
    uint8_t* data = bytes->data();
    const size_t size = bytes->size();
    bool decoded = false;
    if (StartsWith(data, size, 0, "MTG")) {
        decoded = LoadMtg(data, size);
    } else if (StartsWith(data, size, 0, "BM") || StartsWith(data, size, 1, "PNG")) {
        // A mask needs the image it belongs to; without one (its load was given up) there
        // is nothing to decode into, and the mask file itself is not at fault.
        if (!has_colour_plane()) return LoadStep::kNoColourPlane;
        decoded = data[0] == 'B' && data[1] == 'M' ? MaskFromBmp(data, size) : MaskFromPng(data, size);
    } else {
        return LoadStep::kDecodeFailed;
    }
    mask_file_name_ = name;
    return decoded ? LoadStep::kDecoded : LoadStep::kDecodeFailed;
}

bool Surface::LoadMask(const std::string& name) {
    if (name.empty()) return false;
    LoadStep step = LoadMaskOnce(name);
    if (step == LoadStep::kDecodeFailed) step = LoadMaskOnce(name);
    while (step == LoadStep::kDecodeFailed) {
        if (!AskRetryFileAccess(name, kMaskDecodeErrorCode, kDecodeErrorComment)) break;
        step = LoadMaskOnce(name);
    }
    if (step == LoadStep::kDecoded) return true;
    // Never leave a masked type on a Surface that has no pixels to mask.
    if (!has_colour_plane()) type_ = kSurfaceEmpty;
    return false;
}

bool Surface::ExportBmp(std::vector<uint8_t>& out) const {
    out.clear();
    if (!colour_ || width_ <= 0 || height_ <= 0) return false;
    const size_t row_bytes = (static_cast<size_t>(width_) * 3 + 3) & ~size_t{3};
    const size_t file_size = row_bytes * static_cast<size_t>(height_) + 54;
    out.assign(file_size, 0);
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    WriteU32(p + 2, static_cast<uint32_t>(file_size));
    WriteU32(p + 10, 54);
    WriteU32(p + 14, 40);
    WriteU32(p + 18, static_cast<uint32_t>(width_));
    WriteU32(p + 22, static_cast<uint32_t>(height_));
    WriteU16(p + 26, 1);
    WriteU16(p + 28, 24);
    // Both the plane and the file are bottom-up: rows go across in memory order.
    for (int32_t r = 0; r < height_; ++r) {
        const uint32_t* src = colour_.get() + static_cast<size_t>(r) * static_cast<size_t>(width_);
        uint8_t* dst = p + 54 + row_bytes * static_cast<size_t>(r);
        for (int32_t x = 0; x < width_; ++x, dst += 3) {
            dst[0] = static_cast<uint8_t>(src[x]);
            dst[1] = static_cast<uint8_t>(src[x] >> 8);
            dst[2] = static_cast<uint8_t>(src[x] >> 16);
        }
    }
    return true;
}

void Surface::LoadWithMask(const std::string& colour_name, const std::string& mask_name) {
    LoadFile(colour_name);
    LoadMask(mask_name);
}

}  // namespace mirt
