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
    // The overlay and the picture with the overlay laid over it ("shown", kept whole
    // while the overlay is there); both top-down like frame.
    bool has_overlay = false;
    std::vector<uint32_t> overlay;
    std::vector<uint32_t> shown;
    PresentRect overlay_bounds;
    bool overlay_for_gpu = false;  // the overlay changed since the GPU device took it
    // The runs of the overlay's bounds where the picture shows through (alpha below 255):
    // only these change in shown when a new picture comes.
    // Each run keeps its overlay pixels side by side in see_through_pixels, so that laying
    // them over a new picture reads them in one stream.
    struct Run {
        int y;
        int left;
        int right;
        size_t first;  // the run's first pixel in see_through_pixels
    };
    std::vector<Run> see_through;
    std::vector<uint32_t> see_through_pixels;
    // The window surface (its pixels, size and the picture's place on it) that holds the
    // overlay's opaque pixels as shown, since the overlay last changed: later pictures
    // leave those pixels alone there.
    struct ScreenMark {
        void* pixels = nullptr;
        int w = 0;
        int h = 0;
        int x = 0;
        int y = 0;
    };
    ScreenMark overlay_on_screen;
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

PresentRect Intersect(const PresentRect& a, const PresentRect& b) {
    return PresentRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                       std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const PresentRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// One overlay pixel (premultiplied alpha) over one picture pixel.
inline uint32_t LayOver(uint32_t o, uint32_t picture) {
    const uint32_t alpha = o >> 24;
    if (alpha == 255) return o & 0x00FFFFFFu;
    if (alpha == 0) return picture;
    // overlay + picture x (255 - alpha) / 255, per channel, rounded.
    const uint32_t keep = 255 - alpha;
    uint32_t rb = (picture & 0x00FF00FFu) * keep + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t g = ((picture >> 8) & 0xFFu) * keep + 0x80u;
    g = ((g + (g >> 8)) >> 8) & 0xFFu;
    return ((o & 0x00FFFFFFu) + rb + (g << 8)) & 0x00FFFFFFu;
}

// Lays the overlay over the picture where the rectangle meets the overlay's bounds, into
// shown. Outside the bounds the picture is shown as it is, and shown is neither kept nor
// read there.
void ComposeShown(Presenter& p, const PresentRect& area) {
    const PresentRect covered = Intersect(Intersect(area, PresentRect{0, 0, p.game_width, p.game_height}), p.overlay_bounds);
    if (IsEmpty(covered)) return;
    const size_t width = static_cast<size_t>(p.game_width);
    for (int y = covered.top; y < covered.bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        const uint32_t* picture = p.frame.data() + row;
        const uint32_t* over = p.overlay.data() + row;
        uint32_t* out = p.shown.data() + row;
        for (int x = covered.left; x < covered.right; ++x) out[x] = LayOver(over[x], picture[x]);
    }
}

// Finds the runs of the overlay's bounds the picture shows through.
void FindSeeThroughRuns(Presenter& p) {
    p.see_through.clear();
    p.see_through_pixels.clear();
    const PresentRect b = p.overlay_bounds;
    for (int y = b.top; y < b.bottom && !IsEmpty(b); ++y) {
        const uint32_t* over = p.overlay.data() + static_cast<size_t>(y) * static_cast<size_t>(p.game_width);
        int x = b.left;
        while (x < b.right) {
            if ((over[x] >> 24) == 255) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < b.right && (over[x] >> 24) != 255) ++x;
            p.see_through.push_back(Presenter::Run{y, start, x, p.see_through_pixels.size()});
            p.see_through_pixels.insert(p.see_through_pixels.end(), over + start, over + x);
        }
    }
}

// Where a run lies in one row of a new picture, between left and right: shown follows the
// picture there. `next` walks the runs row after row (rows are taken top down).
void ComposeSeeThroughRow(Presenter& p, int y, int left, int right, size_t& next) {
    const std::vector<Presenter::Run>& runs = p.see_through;
    while (next < runs.size() && runs[next].y < y) ++next;
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(p.game_width);
    const uint32_t* picture = p.frame.data() + row;
    uint32_t* out = p.shown.data() + row;
    for (; next < runs.size() && runs[next].y == y; ++next) {
        const Presenter::Run& run = runs[next];
        const int from = std::max(run.left, left);
        const int to = std::min(run.right, right);
        const uint32_t* over = p.see_through_pixels.data() + run.first - run.left;
        for (int x = from; x < to; ++x) out[x] = LayOver(over[x], picture[x]);
    }
}

// The part of a rectangle where the overlay lies over the picture (empty: none).
PresentRect OverlaidPart(const Presenter& p, const PresentRect& area) {
    return p.has_overlay ? Intersect(area, p.overlay_bounds) : PresentRect{};
}

// The whole picture as it goes to the screen, the overlay laid over it.
void CopyShown(const Presenter& p, std::vector<uint32_t>& out) {
    out.assign(p.frame.begin(), p.frame.end());
    const PresentRect covered = OverlaidPart(p, PresentRect{0, 0, p.game_width, p.game_height});
    for (int y = covered.top; y < covered.bottom && !IsEmpty(covered); ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(p.game_width);
        std::memcpy(out.data() + row + covered.left, p.shown.data() + row + covered.left,
                    static_cast<size_t>(covered.right - covered.left) * 4);
    }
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
    // Only the copy of rows onto the window surface below keeps the mark.
    const Presenter::ScreenMark held = p.overlay_on_screen;
    p.overlay_on_screen = Presenter::ScreenMark{};
    const PresentRect dirty = p.pending_rect;
    p.pending_rect = PresentRect{};
    const PresentRect overlaid = OverlaidPart(p, dirty);
    const auto rect_of = [](const PresentRect& r) { return SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; };
    if (p.renderer != nullptr && p.texture != nullptr) {
        // The picture, then the overlaid part of it.
        for (const auto& [part, source] : {std::pair{dirty, &p.frame}, std::pair{overlaid, &p.shown}}) {
            if (IsEmpty(part)) continue;
            const SDL_Rect area = rect_of(part);
            const uint32_t* first = source->data() + static_cast<size_t>(area.y) * p.game_width + area.x;
            SDL_UpdateTexture(p.texture, &area, first, p.game_width * 4);
        }
        DrawTextureFrame(p);
        SDL_RenderPresent(p.renderer);
        return;
    }
    SDL_Surface* screen = SDL_GetWindowSurface(p.sdl_window);
    if (screen == nullptr) return;
    const SDL_Rect target = LetterboxRect(screen->w, screen->h, p.game_width, p.game_height);
    const bool scaled = target.w != p.game_width || target.h != p.game_height;
    // Scaled, the whole picture goes at once: with an overlay, as it is shown.
    std::vector<uint32_t> composed;
    if (scaled && p.has_overlay) CopyShown(p, composed);
    const auto surface_of = [&](std::vector<uint32_t>& pixels) {
        return SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), p.game_width, p.game_height, 32, p.game_width * 4,
                                                  SDL_PIXELFORMAT_RGB888);
    };
    if (!scaled) {
        // Where the window surface keeps our own pixel format the rows are copied as they
        // are, each pixel once: from the picture, or where the overlay lies from shown.
        const bool same_format = screen->format->format == SDL_PIXELFORMAT_RGB888 && SDL_MUSTLOCK(screen) == 0;
        const SDL_Rect whole = rect_of(dirty);
        const SDL_Rect to_whole{target.x + whole.x, target.y + whole.y, whole.w, whole.h};
        if (same_format && !IsEmpty(dirty) && to_whole.x >= 0 && to_whole.y >= 0 && to_whole.x + to_whole.w <= screen->w &&
            to_whole.y + to_whole.h <= screen->h) {
            const auto copy = [&](const std::vector<uint32_t>& source, int y, int left, int right) {
                if (right <= left) return;
                auto* out = static_cast<uint8_t*>(screen->pixels) + static_cast<size_t>(target.y + y) * screen->pitch +
                            static_cast<size_t>(target.x + left) * 4;
                std::memcpy(out, source.data() + static_cast<size_t>(y) * p.game_width + left,
                            static_cast<size_t>(right - left) * 4);
            };
            // The overlay's opaque pixels the surface holds already are not copied again:
            // only the runs the picture shows through.
            const Presenter::ScreenMark here{screen->pixels, screen->w, screen->h, target.x, target.y};
            const bool overlay_held = p.has_overlay && held.pixels == here.pixels && held.w == here.w &&
                                      held.h == here.h && held.x == here.x && held.y == here.y;
            size_t next_run = 0;
            for (int y = dirty.top; y < dirty.bottom; ++y) {
                if (IsEmpty(overlaid) || y < overlaid.top || y >= overlaid.bottom) {
                    copy(p.frame, y, dirty.left, dirty.right);
                    continue;
                }
                copy(p.frame, y, dirty.left, overlaid.left);
                if (!overlay_held) {
                    copy(p.shown, y, overlaid.left, overlaid.right);
                } else {
                    const std::vector<Presenter::Run>& runs = p.see_through;
                    while (next_run < runs.size() && runs[next_run].y < y) ++next_run;
                    for (; next_run < runs.size() && runs[next_run].y == y; ++next_run)
                        copy(p.shown, y, std::max(runs[next_run].left, overlaid.left),
                             std::min(runs[next_run].right, overlaid.right));
                }
                copy(p.frame, y, overlaid.right, dirty.right);
            }
            const bool all_of_it = !IsEmpty(overlaid) && overlaid.left == p.overlay_bounds.left &&
                                   overlaid.top == p.overlay_bounds.top && overlaid.right == p.overlay_bounds.right &&
                                   overlaid.bottom == p.overlay_bounds.bottom;
            if (p.has_overlay && (overlay_held || all_of_it)) p.overlay_on_screen = here;
            SDL_Rect to = to_whole;
            SDL_UpdateWindowSurfaceRects(p.sdl_window, &to, 1);
            return;
        }
        for (const auto& [part, source] : {std::pair{dirty, &p.frame}, std::pair{overlaid, &p.shown}}) {
            if (IsEmpty(part)) continue;
            SDL_Rect from = rect_of(part);
            SDL_Rect to{target.x + from.x, target.y + from.y, from.w, from.h};
            SDL_Surface* picture = surface_of(*source);
            if (picture == nullptr) return;
            SDL_BlitSurface(picture, &from, screen, &to);
            SDL_FreeSurface(picture);
        }
        if (!IsEmpty(dirty)) {
            SDL_Rect to{target.x + dirty.left, target.y + dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top};
            SDL_UpdateWindowSurfaceRects(p.sdl_window, &to, 1);
        }
        return;
    }
    SDL_Surface* picture = surface_of(p.has_overlay ? composed : p.frame);
    if (picture == nullptr) return;
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    SDL_Rect to = target;
    // Smooth, like the texture path, where the screen has the picture's pixel format.
    if (screen->format->format != picture->format->format || SDL_SoftStretchLinear(picture, nullptr, screen, &to) != 0)
        SDL_BlitScaled(picture, nullptr, screen, &to);
    SDL_UpdateWindowSurface(p.sdl_window);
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
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED)) {
        // The window surface may be a new one: the overlay goes onto it whole again.
        std::vector<std::shared_ptr<Presenter>> all;
        {
            std::lock_guard<std::mutex> guard(registry.mutex);
            for (const auto& [handle, presenter] : registry.presenters) all.push_back(presenter);
        }
        for (const std::shared_ptr<Presenter>& presenter : all) {
            std::lock_guard<std::mutex> guard(presenter->mutex);
            if (presenter->sdl_window != nullptr && SDL_GetWindowID(presenter->sdl_window) == event.window.windowID)
                presenter->overlay_on_screen = Presenter::ScreenMark{};
        }
        return;
    }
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
            p->overlay_for_gpu = true;  // the device lays the overlay there is over its pictures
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

bool TakeOverlayForGpu(WindowHandle window, std::vector<uint32_t>* words, int* width, int* height) {
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr || words == nullptr) return false;
    std::lock_guard<std::mutex> guard(p->mutex);
    if (!p->overlay_for_gpu) return false;
    p->overlay_for_gpu = false;
    words->clear();
    if (width != nullptr) *width = p->game_width;
    if (height != nullptr) *height = p->game_height;
    if (!p->has_overlay) return true;
    // Straight alpha for the device's blend: each channel divided by the alpha again.
    words->resize(p->overlay.size());
    for (size_t i = 0; i < p->overlay.size(); ++i) {
        const uint32_t o = p->overlay[i];
        const uint32_t a = o >> 24;
        if (a == 0 || a == 255) {
            (*words)[i] = o;
            continue;
        }
        const uint32_t r = std::min<uint32_t>(255, (((o >> 16) & 0xFF) * 255 + a / 2) / a);
        const uint32_t g = std::min<uint32_t>(255, (((o >> 8) & 0xFF) * 255 + a / 2) / a);
        const uint32_t b = std::min<uint32_t>(255, ((o & 0xFF) * 255 + a / 2) / a);
        (*words)[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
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
        // An overlay of the old size no longer fits the picture.
        p->has_overlay = false;
        p->overlay.clear();
        p->shown.clear();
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
    // Row by row, the see-through part of the overlay laid over each row while it is at hand.
    const size_t row_words = static_cast<size_t>(area.right - area.left);
    const bool see_through = p->has_overlay && !p->see_through.empty();
    size_t next_run = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        const uint32_t* from = image.pixels + static_cast<size_t>(image.height - 1 - y) * image.width + area.left;
        uint32_t* to = p->frame.data() + static_cast<size_t>(y) * image.width + area.left;
        std::memcpy(to, from, row_words * 4);
        if (see_through) ComposeSeeThroughRow(*p, y, area.left, area.right, next_run);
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
    p->overlay_on_screen = Presenter::ScreenMark{};  // the surface is drawn whole again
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
    CopyShown(*p, *pixels);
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

bool UpdatePresentOverlay(WindowHandle window, const uint32_t* argb, int width, int height,
                          const PresentRect& changed, const PresentRect& bounds) {
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr || argb == nullptr) return false;
    std::lock_guard<std::mutex> guard(p->mutex);
    if (width != p->game_width || height != p->game_height) return false;
    const PresentRect full{0, 0, width, height};
    const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
    PresentRect dirty = Intersect(changed, full);
    if (!p->has_overlay) {
        p->overlay.assign(words, 0);
        p->shown.assign(words, 0);
        p->has_overlay = true;
        p->overlay_bounds = PresentRect{};
    }
    for (int y = dirty.top; y < dirty.bottom && !IsEmpty(dirty); ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        std::memcpy(p->overlay.data() + row + dirty.left, argb + row + dirty.left,
                    static_cast<size_t>(dirty.right - dirty.left) * 4);
    }
    // What left the bounds must be shown again without the overlay.
    const PresentRect old_bounds = p->overlay_bounds;
    p->overlay_bounds = Intersect(bounds, full);
    const bool moved = old_bounds.left != p->overlay_bounds.left || old_bounds.top != p->overlay_bounds.top ||
                       old_bounds.right != p->overlay_bounds.right || old_bounds.bottom != p->overlay_bounds.bottom;
    if (moved && !IsEmpty(old_bounds)) Union(dirty, old_bounds);
    if (IsEmpty(dirty)) return true;
    ComposeShown(*p, dirty);
    FindSeeThroughRuns(*p);
    p->overlay_on_screen = Presenter::ScreenMark{};
    p->overlay_for_gpu = true;
    if (!p->has_picture) return true;
    p->pending = true;
    Union(p->pending_rect, dirty);
    if (IsWindowThread()) FlushLocked(*p);
    return true;
}

bool ClearPresentOverlay(WindowHandle window) {
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr) return false;
    std::lock_guard<std::mutex> guard(p->mutex);
    if (!p->has_overlay) return true;
    const PresentRect old_bounds = p->overlay_bounds;
    p->has_overlay = false;
    p->overlay.clear();
    p->shown.clear();
    p->see_through.clear();
    p->see_through_pixels.clear();
    p->overlay_bounds = PresentRect{};
    p->overlay_on_screen = Presenter::ScreenMark{};
    p->overlay_for_gpu = true;
    if (!p->has_picture || IsEmpty(old_bounds)) return true;
    p->pending = true;
    Union(p->pending_rect, old_bounds);
    if (IsWindowThread()) FlushLocked(*p);
    return true;
}

bool GetPresentSize(WindowHandle window, int* width, int* height) {
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr) return false;
    std::lock_guard<std::mutex> guard(p->mutex);
    if (width != nullptr) *width = p->game_width;
    if (height != nullptr) *height = p->game_height;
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

namespace {

// Where the window shows the game picture (its letterbox) and the picture's size; false
// without a presenter or a picture.
bool PictureArea(WindowHandle window, SDL_Rect* target, int* game_width, int* game_height) {
    std::shared_ptr<Presenter> p = Find(window);
    if (p == nullptr) return false;
    std::lock_guard<std::mutex> guard(p->mutex);
    int out_w = 0;
    int out_h = 0;
    if (p->sdl_window != nullptr) SDL_GetWindowSize(p->sdl_window, &out_w, &out_h);
    *target = LetterboxRect(out_w, out_h, p->game_width, p->game_height);
    *game_width = p->game_width;
    *game_height = p->game_height;
    return target->w > 0 && target->h > 0 && *game_width > 0 && *game_height > 0;
}

}  // namespace

void WindowToGame(WindowHandle window, int window_x, int window_y, int* game_x, int* game_y) {
    int gx = window_x;
    int gy = window_y;
    SDL_Rect target{};
    int width = 0;
    int height = 0;
    if (PictureArea(window, &target, &width, &height)) {
        gx = static_cast<int>(std::floor((window_x - target.x) * static_cast<double>(width) / target.w));
        gy = static_cast<int>(std::floor((window_y - target.y) * static_cast<double>(height) / target.h));
    }
    if (game_x != nullptr) *game_x = gx;
    if (game_y != nullptr) *game_y = gy;
}

void GameToWindow(WindowHandle window, int game_x, int game_y, int* window_x, int* window_y) {
    int wx = game_x;
    int wy = game_y;
    SDL_Rect target{};
    int width = 0;
    int height = 0;
    if (PictureArea(window, &target, &width, &height)) {
        wx = target.x + static_cast<int>(std::floor((game_x + 0.5) * target.w / width));
        wy = target.y + static_cast<int>(std::floor((game_y + 0.5) * target.h / height));
    }
    if (window_x != nullptr) *window_x = wx;
    if (window_y != nullptr) *window_y = wy;
}

}  // namespace mirt::platform
