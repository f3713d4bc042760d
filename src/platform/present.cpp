#include "platform/present.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/window.h"
#include "platform/window_events.h"

namespace mirt::platform {

namespace {

struct Presenter {
    std::mutex mutex;
    SDL_Window* sdl_window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int game_width = 0;
    int game_height = 0;
    std::vector<uint32_t> frame;  // the last picture, top-down rows
    bool has_picture = false;
    bool pending = false;        // a picture waits for the window thread
    bool flush_requested = false;  // a flush event is on its way
    bool gpu_owned = false;        // the GPU device draws the window
    bool gpu_picture = false;      // a picture presented meanwhile waits for the device
    bool vsync = false;
    PresentRect pending_rect;
};

struct Registry {
    std::mutex mutex;
    std::map<WindowHandle, std::shared_ptr<Presenter>> presenters;
    uint32_t flush_event = 0;
    uint32_t listener = 0;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

std::shared_ptr<Presenter> Find(WindowHandle window) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto it = registry.presenters.find(window);
    return it == registry.presenters.end() ? nullptr : it->second;
}

SDL_Rect LetterboxRect(int out_w, int out_h, int game_w, int game_h) {
    const PresentRect a = LetterboxArea(out_w, out_h, game_w, game_h);
    return SDL_Rect{a.left, a.top, a.right - a.left, a.bottom - a.top};
}

void Union(PresentRect& into, const PresentRect& add) {
    if (into.right <= into.left || into.bottom <= into.top) {
        into = add;
        return;
    }
    into.left = std::min(into.left, add.left);
    into.top = std::min(into.top, add.top);
    into.right = std::max(into.right, add.right);
    into.bottom = std::max(into.bottom, add.bottom);
}

// Draws the whole frame through the renderer: black, then the picture in its letterbox.
// Returns where the picture went.
SDL_Rect DrawTextureFrame(Presenter& p) {
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(p.renderer, &out_w, &out_h);
    const SDL_Rect target = LetterboxRect(out_w, out_h, p.game_width, p.game_height);
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, nullptr, &target);
    return target;
}

void FlushLocked(Presenter& p) {
    if (!p.has_picture || p.sdl_window == nullptr || p.gpu_owned) return;
    p.pending = false;
    const PresentRect dirty = p.pending_rect;
    p.pending_rect = PresentRect{};
    if (p.renderer != nullptr && p.texture != nullptr) {
        SDL_Rect area{dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top};
        if (area.w > 0 && area.h > 0) {
            const uint32_t* first = p.frame.data() + static_cast<size_t>(area.y) * p.game_width + area.x;
            SDL_UpdateTexture(p.texture, &area, first, p.game_width * 4);
        }
        DrawTextureFrame(p);
        SDL_RenderPresent(p.renderer);
        return;
    }
    SDL_Surface* screen = SDL_GetWindowSurface(p.sdl_window);
    if (screen == nullptr) return;
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
        p.frame.data(), p.game_width, p.game_height, 32, p.game_width * 4, SDL_PIXELFORMAT_RGB888);
    if (picture == nullptr) return;
    const SDL_Rect target = LetterboxRect(screen->w, screen->h, p.game_width, p.game_height);
    if (target.w == p.game_width && target.h == p.game_height) {
        SDL_Rect from{dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top};
        SDL_Rect to{target.x + from.x, target.y + from.y, from.w, from.h};
        if (from.w > 0 && from.h > 0) {
            SDL_BlitSurface(picture, &from, screen, &to);
            SDL_UpdateWindowSurfaceRects(p.sdl_window, &to, 1);
        }
    } else {
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        SDL_Rect to = target;
        // Smooth, like the texture path, where the screen has the picture's pixel format.
        if (screen->format->format != picture->format->format ||
            SDL_SoftStretchLinear(picture, nullptr, screen, &to) != 0)
            SDL_BlitScaled(picture, nullptr, screen, &to);
        SDL_UpdateWindowSurface(p.sdl_window);
    }
    SDL_FreeSurface(picture);
}

// True when the renderer rasterises in software (Mesa's llvmpipe, softpipe or swrast,
// SDL's own software renderer). Such a renderer draws and sends the whole frame on every
// present, where the window surface sends only the rectangles that changed.
bool RendersInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    // The renderer's GL context is current on this thread just after it was made.
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr) return false;
    constexpr unsigned int kGlRenderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
    if (name == nullptr) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, software) != nullptr) return true;
    return false;
}

void OnSdlEvent(const SDL_Event& event) {
    Registry& registry = TheRegistry();
    if (registry.flush_event == 0 || event.type != registry.flush_event) return;
    FlushPresenter(static_cast<WindowHandle>(event.user.code));
}

}  // namespace

namespace {

// A GL renderer of a graphics card streams the picture as a texture and scales it
// smoothly; without one (SDL's dummy driver, a GL that rasterises in software) the window
// surface takes it, a changed rectangle at a time.
void MakeRenderer(Presenter& p) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    p.renderer = SDL_CreateRenderer(p.sdl_window, -1,
                                    SDL_RENDERER_ACCELERATED | (p.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    if (p.renderer == nullptr) return;
    if (RendersInSoftware(p.renderer)) {
        SDL_DestroyRenderer(p.renderer);
        p.renderer = nullptr;
        // The window surface itself, not one that SDL would draw through GL again.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        return;
    }
    p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  p.game_width, p.game_height);
    if (p.texture == nullptr) {
        SDL_DestroyRenderer(p.renderer);
        p.renderer = nullptr;
    }
}

void DropRenderer(Presenter& p) {
    if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
    if (p.renderer != nullptr) SDL_DestroyRenderer(p.renderer);
    p.texture = nullptr;
    p.renderer = nullptr;
}

}  // namespace

PresentRect LetterboxArea(int out_w, int out_h, int game_w, int game_h) {
    PresentRect r{0, 0, game_w, game_h};
    if (game_w <= 0 || game_h <= 0 || out_w <= 0 || out_h <= 0) return r;
    if (out_w == game_w && out_h == game_h) return r;
    const double scale = std::min(static_cast<double>(out_w) / game_w,
                                  static_cast<double>(out_h) / game_h);
    const int w = std::max(1, static_cast<int>(game_w * scale + 0.5));
    const int h = std::max(1, static_cast<int>(game_h * scale + 0.5));
    r.left = static_cast<int>((static_cast<int64_t>(out_w) - w) / 2);
    r.top = static_cast<int>((static_cast<int64_t>(out_h) - h) / 2);
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

bool SetPresenterRendering(WindowHandle window, bool on) {
    return RunOnWindowThread([&]() -> intptr_t {
        std::shared_ptr<Presenter> p = Find(window);
        if (p == nullptr) return 0;
        std::lock_guard<std::mutex> guard(p->mutex);
        if (!on) {
            DropRenderer(*p);
            p->gpu_owned = true;
            return 1;
        }
        if (!p->gpu_owned) return 1;
        p->gpu_owned = false;
        if (p->sdl_window != nullptr) MakeRenderer(*p);
        p->pending = p->has_picture;
        p->pending_rect = PresentRect{0, 0, p->game_width, p->game_height};
        if (p->pending) FlushLocked(*p);
        return 1;
    }) != 0;
}

bool TakePictureForGpu(WindowHandle window, std::vector<uint32_t>* pixels, int* width, int* height) {
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr || pixels == nullptr) return false;
    std::lock_guard<std::mutex> guard(p->mutex);
    if (!p->gpu_owned || !p->gpu_picture) return false;
    p->gpu_picture = false;
    p->pending = false;
    p->pending_rect = PresentRect{};
    *pixels = p->frame;
    if (width != nullptr) *width = p->game_width;
    if (height != nullptr) *height = p->game_height;
    return true;
}

bool SetPresenterVsync(WindowHandle window, bool on) {
    if (std::shared_ptr<Presenter> p = Find(window)) {
        std::lock_guard<std::mutex> guard(p->mutex);
        if (p->vsync == on) return true;
    }
    // The renderer's context belongs to the window thread: only there is it touched.
    return RunOnWindowThread([&]() -> intptr_t {
        std::shared_ptr<Presenter> p = Find(window);
        if (p == nullptr) return 0;
        std::lock_guard<std::mutex> guard(p->mutex);
        if (p->vsync == on) return 1;
        p->vsync = on;
        if (p->renderer == nullptr) return 0;
        return SDL_RenderSetVSync(p->renderer, on ? 1 : 0) == 0 ? 1 : 0;
    }) != 0;
}

bool AttachPresenter(WindowHandle window, SDL_Window* sdl_window, int width, int height) {
    if (sdl_window == nullptr || width <= 0 || height <= 0) return false;
    auto p = std::make_shared<Presenter>();
    p->sdl_window = sdl_window;
    p->game_width = width;
    p->game_height = height;
    p->frame.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    MakeRenderer(*p);
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    if (registry.flush_event == 0) {
        const uint32_t type = SDL_RegisterEvents(1);
        if (type != static_cast<uint32_t>(-1)) registry.flush_event = type;
    }
    if (registry.listener == 0) registry.listener = AddSdlEventListener(&OnSdlEvent);
    registry.presenters[window] = p;
    return true;
}

void DetachPresenter(WindowHandle window) {
    std::shared_ptr<Presenter> p;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto it = registry.presenters.find(window);
        if (it == registry.presenters.end()) return;
        p = it->second;
        registry.presenters.erase(it);
    }
    std::lock_guard<std::mutex> guard(p->mutex);
    DropRenderer(*p);
    p->sdl_window = nullptr;
}

void FlushPresenter(WindowHandle window) {
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr) return;
    std::lock_guard<std::mutex> guard(p->mutex);
    p->flush_requested = false;
    if (p->pending) FlushLocked(*p);
}

bool PresentToWindow(WindowHandle window, const PresentImage& image, const PresentRect* rect) {
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return false;
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr) return false;
    std::lock_guard<std::mutex> guard(p->mutex);
    if (image.width != p->game_width || image.height != p->game_height) {
        // The picture took another size: the texture follows it.
        p->game_width = image.width;
        p->game_height = image.height;
        p->frame.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
        if (p->renderer != nullptr) {
            if (p->texture != nullptr) SDL_DestroyTexture(p->texture);
            p->texture = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_RGB888,
                                           SDL_TEXTUREACCESS_STREAMING, image.width, image.height);
        }
        rect = nullptr;
    }
    PresentRect area{0, 0, image.width, image.height};
    if (rect != nullptr) {
        area.left = std::max(rect->left, 0);
        area.top = std::max(rect->top, 0);
        area.right = std::min(rect->right, image.width);
        area.bottom = std::min(rect->bottom, image.height);
        if (area.right <= area.left || area.bottom <= area.top) return true;
    }
    const size_t row_words = static_cast<size_t>(area.right - area.left);
    for (int y = area.top; y < area.bottom; ++y) {
        const uint32_t* from = image.pixels + static_cast<size_t>(image.height - 1 - y) * image.width + area.left;
        uint32_t* to = p->frame.data() + static_cast<size_t>(y) * image.width + area.left;
        std::memcpy(to, from, row_words * 4);
    }
    p->has_picture = true;
    p->pending = true;
    Union(p->pending_rect, area);
    if (p->gpu_owned) {
        p->gpu_picture = true;
        return true;
    }
    if (IsWindowThread()) {
        FlushLocked(*p);
    } else if (!p->flush_requested) {
        const uint32_t type = TheRegistry().flush_event;
        if (type != 0) {
            SDL_Event event{};
            event.type = type;
            event.user.code = static_cast<int32_t>(window);
            if (PushSdlEvent(event)) p->flush_requested = true;
        }
    }
    return true;
}

bool RepaintWindow(WindowHandle window) {
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr) return false;
    std::lock_guard<std::mutex> guard(p->mutex);
    if (!p->has_picture) return true;
    p->pending = true;
    p->pending_rect = PresentRect{0, 0, p->game_width, p->game_height};
    if (IsWindowThread()) FlushLocked(*p);
    return true;
}

bool ReadPresentedPicture(WindowHandle window, std::vector<uint32_t>* pixels, int* width,
                          int* height) {
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr || pixels == nullptr) return false;
    std::lock_guard<std::mutex> guard(p->mutex);
    if (!p->has_picture) return false;
    if (width != nullptr) *width = p->game_width;
    if (height != nullptr) *height = p->game_height;
    pixels->assign(p->frame.begin(), p->frame.end());
    if (!IsWindowThread() || p->pending) return true;
    if (p->renderer != nullptr) {
        // Draw the picture once more and read it back from the GL framebuffer.
        int out_w = 0;
        int out_h = 0;
        SDL_GetRendererOutputSize(p->renderer, &out_w, &out_h);
        const SDL_Rect fit = LetterboxRect(out_w, out_h, p->game_width, p->game_height);
        if (fit.w != p->game_width || fit.h != p->game_height) return true;
        const SDL_Rect target = DrawTextureFrame(*p);
        SDL_RenderReadPixels(p->renderer, &target, SDL_PIXELFORMAT_RGB888, pixels->data(), p->game_width * 4);
        SDL_RenderPresent(p->renderer);
        for (uint32_t& word : *pixels) word &= 0x00FFFFFFu;
        return true;
    }
    // Without a renderer the window surface holds the picture: read it from there.
    SDL_Surface* screen = SDL_GetWindowSurface(p->sdl_window);
    if (screen == nullptr) return true;
    const SDL_Rect target = LetterboxRect(screen->w, screen->h, p->game_width, p->game_height);
    if (target.w != p->game_width || target.h != p->game_height) return true;
    SDL_LockSurface(screen);
    const uint8_t* first = static_cast<const uint8_t*>(screen->pixels) +
                           static_cast<size_t>(target.y) * screen->pitch +
                           static_cast<size_t>(target.x) * screen->format->BytesPerPixel;
    SDL_ConvertPixels(p->game_width, p->game_height, screen->format->format, first, screen->pitch,
                      SDL_PIXELFORMAT_RGB888, pixels->data(), p->game_width * 4);
    SDL_UnlockSurface(screen);
    for (uint32_t& word : *pixels) word &= 0x00FFFFFFu;
    return true;
}

bool ReadWindowPixels(WindowHandle window, std::vector<uint32_t>* pixels, int* width, int* height) {
    if (pixels == nullptr || !IsWindowThread()) return false;
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr) return false;
    std::lock_guard<std::mutex> guard(p->mutex);
    if (!p->has_picture || p->sdl_window == nullptr || p->gpu_owned) return false;
    if (p->pending) FlushLocked(*p);
    int w = 0;
    int h = 0;
    if (p->renderer != nullptr && p->texture != nullptr) {
        SDL_GetRendererOutputSize(p->renderer, &w, &h);
        if (w <= 0 || h <= 0) return false;
        pixels->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        DrawTextureFrame(*p);
        SDL_RenderReadPixels(p->renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels->data(), w * 4);
        SDL_RenderPresent(p->renderer);
    } else {
        SDL_Surface* screen = SDL_GetWindowSurface(p->sdl_window);
        if (screen == nullptr || screen->w <= 0 || screen->h <= 0) return false;
        w = screen->w;
        h = screen->h;
        pixels->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        SDL_LockSurface(screen);
        SDL_ConvertPixels(w, h, screen->format->format, screen->pixels, screen->pitch, SDL_PIXELFORMAT_RGB888,
                          pixels->data(), w * 4);
        SDL_UnlockSurface(screen);
    }
    for (uint32_t& word : *pixels) word &= 0x00FFFFFFu;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return true;
}

bool PresentsThroughTexture(WindowHandle window) {
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr) return false;
    std::lock_guard<std::mutex> guard(p->mutex);
    return p->renderer != nullptr && p->texture != nullptr;
}

void WindowToGame(WindowHandle window, int window_x, int window_y, int* game_x, int* game_y) {
    int gx = window_x;
    int gy = window_y;
    if (std::shared_ptr<Presenter> p = Find(window)) {
        std::lock_guard<std::mutex> guard(p->mutex);
        int out_w = 0;
        int out_h = 0;
        if (p->sdl_window != nullptr) SDL_GetWindowSize(p->sdl_window, &out_w, &out_h);
        const SDL_Rect target = LetterboxRect(out_w, out_h, p->game_width, p->game_height);
        if (target.w > 0 && target.h > 0) {
            gx = static_cast<int>(std::floor((window_x - target.x) * static_cast<double>(p->game_width) / target.w));
            gy = static_cast<int>(std::floor((window_y - target.y) * static_cast<double>(p->game_height) / target.h));
        }
    }
    if (game_x != nullptr) *game_x = gx;
    if (game_y != nullptr) *game_y = gy;
}

}  // namespace mirt::platform
