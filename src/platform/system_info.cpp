#include "platform/system_info.h"

#include <SDL.h>

#include <algorithm>

#include "platform/window.h"

namespace mirt::platform {

namespace {

constexpr DisplayMode kFallbackMode{1920, 1080, 32};

// Keeps SDL video up for the duration of a query when nobody else has started it.
class VideoForQuery {
public:
    VideoForQuery() : started_(SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
    ~VideoForQuery() {
        if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    VideoForQuery(const VideoForQuery&) = delete;
    VideoForQuery& operator=(const VideoForQuery&) = delete;
    bool usable() const { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

private:
    bool started_;
};

DisplayMode FromSdl(const SDL_DisplayMode& m) {
    return DisplayMode{m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format))};
}

// SDL reports 24 for 32-bit formats with an unused byte (XRGB8888); the desktop's
// colour depth is the bits each pixel takes.
int StoredBitsPerPixel(Uint32 format) {
    const int bytes = SDL_BYTESPERPIXEL(format);
    return bytes > 0 ? bytes * 8 : static_cast<int>(SDL_BITSPERPIXEL(format));
}

bool Plausible(const DisplayMode& m) { return m.width > 0 && m.height > 0 && m.bits_per_pixel > 0; }

// SDL's headless drivers invent a small display; they stand for "no real display", which
// gets the fixed fallback mode instead.
bool RealDisplay(const VideoForQuery& video) {
    if (!video.usable() || SDL_GetNumVideoDisplays() <= 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && !IsHeadlessVideoDriver(driver);
}

}  // namespace

OsVersion GetOsVersion() { return OsVersion{}; }

std::vector<DisplayMode> DisplayModes() {
    VideoForQuery video;
    std::vector<DisplayMode> modes;
    if (RealDisplay(video)) {
        const int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
            DisplayMode mode = FromSdl(m);
            mode.bits_per_pixel = StoredBitsPerPixel(m.format);
            if (Plausible(mode)) modes.push_back(mode);
        }
    }
    if (modes.empty()) modes.push_back(DesktopMode());
    return modes;
}

DisplayMode DesktopMode() {
    VideoForQuery video;
    if (RealDisplay(video)) {
        SDL_DisplayMode m{};
        if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
            DisplayMode mode = FromSdl(m);
            mode.bits_per_pixel = StoredBitsPerPixel(m.format);
            if (Plausible(mode)) return mode;
        }
    }
    return kFallbackMode;
}

}  // namespace mirt::platform
