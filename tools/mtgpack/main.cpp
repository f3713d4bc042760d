// mtgpack: writes an MTG image file from a colour image and an optional mask image.
//
//   mtgpack [--colour-key] [--mask MASK] COLOUR OUTPUT
//
// COLOUR and MASK are BMP or PNG files; they are stored as they are. --colour-key marks
// the image as a colour-key image (the bottom-left pixel's colour is transparent). The
// file is decoded again before it is written, so a file the engine cannot read is never
// written; that ends with exit code 1.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graphics/images/mtg_writer.h"
#include "graphics/images/surface.h"
#include "platform/files.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: mtgpack [--colour-key] [--mask MASK] COLOUR OUTPUT\n");
    return 2;
}

bool ReadImage(const std::string& path, std::vector<uint8_t>& out) {
    std::optional<std::vector<uint8_t>> bytes = mirt::platform::ReadWholeFile(path);
    if (!bytes) {
        std::fprintf(stderr, "mtgpack: cannot read %s: %s\n", path.c_str(), mirt::platform::LastErrorText().c_str());
        return false;
    }
    out = std::move(*bytes);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    mirt::MtgContents contents;
    std::string mask_path;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--colour-key") == 0) {
            contents.colour_key = true;
        } else if (std::strcmp(argv[i], "--mask") == 0) {
            if (++i >= argc) return Usage();
            mask_path = argv[i];
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            return Usage();
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    if (paths.size() != 2) return Usage();

    if (!ReadImage(paths[0], contents.colour)) return 1;
    if (!mask_path.empty() && !ReadImage(mask_path, contents.mask)) return 1;

    std::vector<uint8_t> file;
    std::string error;
    if (!mirt::WriteMtg(contents, file, &error)) {
        std::fprintf(stderr, "mtgpack: %s\n", error.c_str());
        return 1;
    }
    // The reader may rewrite reversed PNG letters in its buffer: it gets a copy.
    std::vector<uint8_t> check = file;
    mirt::Surface surface;
    if (!surface.LoadFromMemory(check.data(), check.size())) {
        std::fprintf(stderr, "mtgpack: the images cannot be decoded\n");
        return 1;
    }
    if (!mirt::platform::WriteWholeFile(paths[1], file)) {
        std::fprintf(stderr, "mtgpack: cannot write %s: %s\n", paths[1].c_str(),
                     mirt::platform::LastErrorText().c_str());
        return 1;
    }
    std::printf("%s: %dx%d, type %d, %zu bytes\n", paths[1].c_str(), surface.width(), surface.height(),
                surface.type(), file.size());
    return 0;
}
