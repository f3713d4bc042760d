/*
 * Builds mouse cursors from decoded frames and shows them through SDL. A cursor without frames
 * stands for the system arrow. FromFrames checks the pixel counts first, because Show later hands
 * the pixel memory straight to SDL. Show makes a frame's native cursor on first use and keeps it
 * until the destructor frees it; FrameAt picks the frame index for an animation.
 */
#include "platform/cursor.h"

#include <SDL2/SDL.h>

namespace mirt::platform {

std::shared_ptr<Cursor> Cursor::SystemArrow() { return std::shared_ptr<Cursor>(new Cursor()); }

std::shared_ptr<Cursor> Cursor::FromFrames(std::vector<CursorFrame> frames) {
    if (frames.empty()) return nullptr;
    for (const CursorFrame& f : frames) {
        if (f.image.width <= 0 || f.image.height <= 0) return nullptr;
        if (f.image.pixels.size() != static_cast<size_t>(f.image.width) * static_cast<size_t>(f.image.height))
            return nullptr;
    }
    std::shared_ptr<Cursor> cursor(new Cursor());
    cursor->frames_ = std::move(frames);
    // Show indexes native_ by frame number, so both vectors must keep the same length.
    cursor->native_.assign(cursor->frames_.size(), nullptr);
    return cursor;
}

Cursor::~Cursor() {
    for (void* native : native_) {
        if (native) SDL_FreeCursor(static_cast<SDL_Cursor*>(native));
    }
}

size_t Cursor::FrameAt(uint32_t elapsed_ms) const {
    if (frames_.size() < 2) return 0;
    uint64_t cycle = 0;
    for (const CursorFrame& f : frames_) cycle += f.duration_ms;
    if (cycle == 0) return 0;
    // With durations 100 and 50 the cycle is 150: 270 ms gives t = 120, which passes frame 0,
    // leaves 20 and returns frame 1. A frame of duration 0 is skipped, since t < 0 cannot hold.
    uint64_t t = elapsed_ms % cycle;
    for (size_t i = 0; i < frames_.size(); ++i) {
        if (t < frames_[i].duration_ms) return i;
        t -= frames_[i].duration_ms;
    }
    return frames_.size() - 1;
}

bool Cursor::Show(size_t frame) const {
    if (frames_.empty()) {
        // Shared by all arrow cursors and not held in native_, so no destructor frees it. A failed
        // creation is tried again on the next call.
        static SDL_Cursor* arrow = nullptr;
        if (!arrow) arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        if (!arrow) return false;
        SDL_SetCursor(arrow);
        return true;
    }
    if (frame >= frames_.size()) frame = 0;
    if (!native_[frame]) {
        const CursorImage& image = frames_[frame].image;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(image.pixels.data()), image.width, image.height, 32, image.width * 4,
            SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return false;
        native_[frame] = SDL_CreateColorCursor(surface, image.hot_x, image.hot_y);
        // The surface merely borrows image.pixels, and the SDL cursor does not need it once made.
        SDL_FreeSurface(surface);
        if (!native_[frame]) return false;
    }
    SDL_SetCursor(static_cast<SDL_Cursor*>(native_[frame]));
    return true;
}

}  // namespace mirt::platform
