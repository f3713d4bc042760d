#include "graphics/gpu/display_device.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "graphics/gpu/texture_tiles.h"
#include "graphics/gpu/tile_textures.h"
#include "graphics/images/blitter.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/layer_composition.h"
#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/thread.h"
#include "platform/ui.h"
#include "platform/window.h"

namespace mirt {

namespace {

constexpr char kShaderMissingText[] = "PixelShader Not Found\n\nThe graphic mode is made the ordinary mode.";
constexpr char kDeviceCreateCaption[] = "Direct3D DeviceCreateError";
constexpr uint32_t kCreateWaitMs = 10000;
constexpr uint32_t kReleaseWaitMs = 1000;

const std::array<std::string_view, platform::kEnginePrograms> kShaderTexts = {
    "ps.1.0\ndef c0, 0.299f, 0.587f, 0.114f, 0.0f\ntex t0\ndp3 r0.rgb, t0, c0\nmov r0.a, t0.a\n",
    "ps.1.0\ndef c0, 0.299f, 0.587f, 0.114f, 0.0f\ndef c1, 0.941f, 0.784f, 0.569f, 0.0f\ntex t0\n"
    "dp3 r1.rgb, t0, c0\nmul r0.rgb, r1, c1\nmov r0.a, t0.a\n",
    "ps.1.0\ndef c0, 1.0f, 1.0f, 1.0f, 0.0f\ntex t0\nmov r1.rgb, t0\nsub r0.rgb, c0, r1\nmov r0.a, t0.a\n",
    "ps.1.0\ndef c0, 0.0f, 0.0f, 0.0f, 0.5f\ndef c1, 0.0f, 0.0f, 0.0f, 0.0f\ndef c2, 0.0f, 0.0f, 0.0f, 1.0f\n"
    "tex t0\nsub r0.a, c0, v0\nadd r0.a, r0, t0\ncnd r0.a, r0.a, c1, c2\nmov r0.rgb, t0\n",
    "ps.1.0\ntex t0\nmov r1.a, v0\nadd r0.a,r1,r1\nsub r0.a,r0,t0\nmov r0.rgb, t0\n",
};

// What the other threads ask of the frame thread: a device answered to a waiting
// CreateDevice, one for a window made again (nobody waits), or none.
enum class Request { kNone, kCreate, kRecreate, kRelease };

struct State {
    // Set once at start-up.
    std::atomic<bool> mmx{false};
    std::atomic<bool> video{false};
    std::atomic<bool> direct3d_object{false};
    FrameThread* frame_thread = nullptr;
    std::atomic<const std::array<std::string_view, platform::kEnginePrograms>*> shader_texts{&kShaderTexts};

    // The device's parameters (written by CreateDevice before it asks the frame thread).
    std::atomic<platform::WindowHandle> window{platform::kNoWindow};
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    std::atomic<bool> flip{false};
    std::atomic<bool> fit{false};
    std::atomic<bool> full_screen_request{false};
    std::atomic<bool> applied_full_screen{false};
    std::atomic<int> swap_interval{-1};
    std::atomic<platform::WindowHandle> full_screen_window{platform::kNoWindow};

    // Owned by the frame thread.
    std::unique_ptr<platform::GpuDevice> device;
    bool swap_pending = false;
    bool recreate_pending = false;

    std::atomic<bool> has_device{false};
    std::atomic<uint32_t> mode_generation{0};
    std::atomic<uint32_t> devices_created{0};
    std::atomic<uint32_t> pictures_shown{0};
    std::atomic<bool> simulate_loss{false};
    std::atomic<bool> fallback_pending{false};
    std::atomic<bool> shutting_down{false};
    // The device's window went while it had a device: the next game window gets one.
    std::atomic<bool> device_for_next_window{false};

    // The request and its answer.
    std::mutex request_mutex;
    Request request = Request::kNone;
    platform::GpuCreateStatus answer = platform::GpuCreateStatus::kNoContext;
    platform::Event answered{true};

    // Snapshot and capture.
    std::mutex picture_mutex;
    std::vector<uint32_t> snapshot;
    std::atomic<uint32_t> snapshot_serial{0};
    platform::Event snapshot_taken{false};
    // Frames begun in the target (a new device starts a new target too), and the one
    // the snapshot image shows.
    std::atomic<uint32_t> frame_serial{0};
    std::atomic<uint32_t> snapshot_frame{0};
    int32_t snapshot_width = 0;
    int32_t snapshot_height = 0;
    std::atomic<bool> capture_request{false};
    std::vector<uint32_t> capture;
    int32_t capture_width = 0;
    int32_t capture_height = 0;
    platform::Event captured{true};
};

State& S() {
    static State* state = new State();
    return *state;
}

void SetDrawing(bool direct3d) {
    State& s = S();
    if (Direct3DDrawingActive() != direct3d) s.mode_generation.fetch_add(1);
    SetDirect3DDrawingActive(direct3d);
    s.has_device.store(direct3d);
}

// Frame thread: makes the device for the stored window.
platform::GpuCreateStatus MakeDevice() {
    State& s = S();
    platform::GpuCreateStatus status = platform::GpuCreateStatus::kNoContext;
    std::string error;
    s.device = platform::GpuDevice::Create(s.window.load(), s.width.load(), s.height.load(), *s.shader_texts.load(),
                                          &status, &error);
    if (s.device == nullptr) return status;
    s.devices_created.fetch_add(1);
    s.frame_serial.fetch_add(1);
    s.swap_interval.store(-1);
    s.applied_full_screen.store(!s.full_screen_request.load());
    SetDrawing(true);
    return platform::GpuCreateStatus::kCreated;
}

// Frame thread: lets the device go; its textures go with its context.
void DropDevice() {
    State& s = S();
    s.device.reset();
    s.swap_pending = false;
    TakeQueuedTextureReleases();
    SetDrawing(false);
}

// Frame thread, under DrawLock, at the start of every tick.
void BeforeTick() {
    State& s = S();
    Request request = Request::kNone;
    {
        std::lock_guard<std::mutex> guard(s.request_mutex);
        request = s.request;
        s.request = Request::kNone;
    }
    if (request == Request::kCreate) {
        if (s.device != nullptr) DropDevice();
        const platform::GpuCreateStatus status = MakeDevice();
        std::lock_guard<std::mutex> guard(s.request_mutex);
        s.answer = status;
        s.answered.Set();
    } else if (request == Request::kRecreate) {
        if (s.device != nullptr) DropDevice();
        if (MakeDevice() != platform::GpuCreateStatus::kCreated) s.fallback_pending.store(true);
    } else if (request == Request::kRelease) {
        DropDevice();
        s.recreate_pending = false;
        s.answered.Set();
    }
    if (s.device != nullptr && s.simulate_loss.exchange(false)) s.device->SimulateLoss();
    if (s.device != nullptr && s.device->IsLost()) {
        DropDevice();
        s.recreate_pending = true;
    } else if (s.recreate_pending) {
        // A lost device is made again without a box; when that fails the game goes on
        // in normal mode.
        s.recreate_pending = false;
        if (MakeDevice() != platform::GpuCreateStatus::kCreated) s.fallback_pending.store(true);
    }
    if (s.device != nullptr) ReleaseQueuedTextures(*s.device);
}

// Frame thread, each time it has left DrawLock.
void AfterUnlock() {
    State& s = S();
    if (s.shutting_down.load()) {
        if (s.device != nullptr) DropDevice();
        return;
    }
    // What the toolkit draws inside the window lies over every picture the device shows.
    if (s.device != nullptr) {
        std::vector<uint32_t> overlay;
        int w = 0;
        int h = 0;
        if (platform::TakeOverlayForGpu(s.window.load(), &overlay, &w, &h))
            s.device->SetOverlay(overlay.empty() ? nullptr : overlay.data(), w, h);
    }
    if (s.device != nullptr && s.swap_pending) {
        s.swap_pending = false;
        s.device->PresentTarget();
    }
    // A picture given to the window directly (a movie, while the layers are not drawn)
    // reaches the screen through the device too.
    if (s.device != nullptr) {
        std::vector<uint32_t> picture;
        int w = 0;
        int h = 0;
        if (platform::TakePictureForGpu(s.window.load(), &picture, &w, &h)) {
            s.device->PresentPicture(picture.data(), w, h);
            s.pictures_shown.fetch_add(1);
        }
    }
    if (s.fallback_pending.exchange(false)) platform::SetPresenterRendering(s.window.load(), true);
}

}  // namespace

const std::array<std::string_view, platform::kEnginePrograms>& PixelShaderTexts() { return kShaderTexts; }

platform::Matrix4 ScreenView(int32_t width, int32_t height, float ox, float oy, float oz) {
    const float x = static_cast<float>(width) + 0.5f;
    const float y = static_cast<float>(height) + 0.5f;
    // The eye stands half the screen height above it, so that with a vertical field of
    // view of a quarter turn the screen's height fills the picture; the letterbox keeps
    // the aspect of any screen, tall ones included.
    const platform::Matrix4 look = platform::MatrixLookAtLH({x / 2, y / 2, y / 2}, {x / 2, y / 2, 0.0f}, {0.0f, -1.0f, 0.0f});
    // The offsets move the screen in its own pixels (y down) before it is viewed.
    return platform::MatrixMultiply(platform::MatrixTranslation(ox, oy, oz), look);
}

platform::Matrix4 ScreenProjection(int32_t width, int32_t height) {
    const float x = static_cast<float>(width) + 0.5f;
    const float y = static_cast<float>(height) + 0.5f;
    return platform::MatrixPerspectiveFovLH(3.14159265358979f / 2.0f, x / y, 0.0f, 1000.0f);
}

void BeginScreenFrame(platform::GpuDevice& device, float ox, float oy, float oz) {
    device.BeginTarget();
    const int32_t w = device.width();
    const int32_t h = device.height();
    device.SetViewProjection(platform::MatrixMultiply(ScreenView(w, h, ox, oy, oz), ScreenProjection(w, h)));
}

bool DisplayDevice::DetectMmx() {
    S().mmx.store(ProcessorHasMmx());
    return S().mmx.load();
}

bool DisplayDevice::Startup(int32_t mode, FrameThread* frame_thread) {
    State& s = S();
    s.shutting_down.store(false);
    s.device_for_next_window.store(false);
    DetectMmx();
    InstallTileDropFunction();
    s.video.store(platform::WindowSystemHasVideo());
    if (mode == 1 && platform::GpuVideoAvailable()) s.direct3d_object.store(true);
    s.frame_thread = frame_thread;
    if (frame_thread != nullptr) {
        frame_thread->SetDeviceHooks(&BeforeTick, &AfterUnlock);
        // The frame thread ticks while the device draws, and while a lost device waits
        // to be made again (it otherwise sleeps while nothing changes).
        frame_thread->SetRedrawEveryTick([] { return DisplayDevice::HasDevice() || S().recreate_pending; });
        frame_thread->Start();
    }
    return s.video.load();
}

bool DisplayDevice::CreateDevice(platform::WindowHandle window, int32_t width, int32_t height, bool full_screen,
                                 bool flip, bool fit) {
    State& s = S();
    s.fit.store(fit);
    s.window.store(window);
    s.width.store(width);
    s.height.store(height);
    s.flip.store(flip);
    s.full_screen_request.store(full_screen);
    if (!s.direct3d_object.load()) {
        platform::SetPresenterVsync(window, flip);
        return true;
    }
    if (FrameThread::OnFrameThread()) {
        // A re-creation inside a redraw: no box under DrawLock.
        if (s.device != nullptr) DropDevice();
        return MakeDevice() != platform::GpuCreateStatus::kNoShaderSupport;
    }
    if (s.frame_thread == nullptr || !s.frame_thread->IsRunning()) return true;
    // The frame thread takes the window over: the presenter's own renderer goes first.
    platform::SetPresenterRendering(window, false);
    {
        std::lock_guard<std::mutex> guard(s.request_mutex);
        s.request = Request::kCreate;
        s.answered.Reset();
    }
    s.frame_thread->Wake();
    platform::GpuCreateStatus status = platform::GpuCreateStatus::kNoContext;
    if (s.answered.Wait(kCreateWaitMs) == platform::kWaitSignalled) {
        std::lock_guard<std::mutex> guard(s.request_mutex);
        status = s.answer;
    } else {
        std::lock_guard<std::mutex> guard(s.request_mutex);
        s.request = Request::kNone;
    }
    if (status == platform::GpuCreateStatus::kCreated) return true;
    platform::SetPresenterRendering(window, true);
    platform::SetPresenterVsync(window, flip);
    if (status == platform::GpuCreateStatus::kNoShaderSupport) {
        platform::Prompts().MessageBox(window, kShaderMissingText, kDeviceCreateCaption,
                                       platform::kBoxOk | platform::kBoxIconExclamation);
        return false;
    }
    return true;
}

bool DisplayDevice::BeginFrame(float ox, float oy, float oz) {
    State& s = S();
    if (s.window.load() == platform::kNoWindow) return false;
    if (!s.direct3d_object.load()) return true;
    platform::GpuDevice* device = ThreadDevice();
    if (device == nullptr) return false;
    s.frame_serial.fetch_add(1);
    BeginScreenFrame(*device, ox, oy, oz);
    return true;
}

bool DisplayDevice::SetFrameView(float ox, float oy, float oz) {
    platform::GpuDevice* device = ThreadDevice();
    if (device == nullptr) return false;
    const int32_t w = device->width();
    const int32_t h = device->height();
    device->SetViewProjection(platform::MatrixMultiply(ScreenView(w, h, ox, oy, oz), ScreenProjection(w, h)));
    return true;
}

void DisplayDevice::Present() {
    State& s = S();
    platform::GpuDevice* device = ThreadDevice();
    if (device == nullptr) return;
    s.swap_pending = true;
    ServeCaptureFromTarget();
}

void DisplayDevice::ServeCaptureFromTarget() {
    State& s = S();
    platform::GpuDevice* device = ThreadDevice();
    if (device == nullptr || !s.capture_request.exchange(false)) return;
    std::vector<uint32_t> pixels;
    device->ReadTarget(&pixels);
    std::lock_guard<std::mutex> guard(s.picture_mutex);
    s.capture.swap(pixels);
    s.capture_width = device->width();
    s.capture_height = device->height();
    s.captured.Set();
}

bool DisplayDevice::ApplyFullScreen() {
    State& s = S();
    if (s.window.load() == platform::kNoWindow) return false;
    if (!s.direct3d_object.load()) return true;
    platform::GpuDevice* device = ThreadDevice();
    const bool request = s.full_screen_request.load();
    s.applied_full_screen.store(request);
    // The vertical sync: asked for by the setting, and always in full screen.
    const int interval = s.flip.load() || request ? 1 : 0;
    if (device != nullptr && s.swap_interval.load() != interval) {
        device->SetSwapInterval(interval);
        s.swap_interval.store(interval);
    }
    return true;
}

bool DisplayDevice::EnterFullScreen(platform::WindowHandle window, int32_t, int32_t) {
    State& s = S();
    if (!platform::WindowSystemHasVideo()) return false;
    s.full_screen_window.store(window);
    const bool ok = platform::SetGameWindowFullScreen(window, true);
    if (s.direct3d_object.load()) s.full_screen_request.store(ok);
    if (!ok) LeaveFullScreen(window);
    return ok;
}

bool DisplayDevice::LeaveFullScreen(platform::WindowHandle window) {
    State& s = S();
    if (!platform::WindowSystemHasVideo()) return false;
    if (window == platform::kNoWindow) window = s.full_screen_window.load();
    if (window == platform::kNoWindow) window = s.window.load();
    const bool ok = window == platform::kNoWindow || platform::SetGameWindowFullScreen(window, false);
    if (ok) s.full_screen_request.store(false);
    return ok;
}

void DisplayDevice::WaitVerticalBlank() {
    // The presenter waits for the vertical blank on its own (its vsync is set from the
    // option when the device is made); nothing is left to wait for here.
}

void DisplayDevice::ReleaseDevice() {
    State& s = S();
    if (FrameThread::OnFrameThread()) {
        if (s.device != nullptr) DropDevice();
        return;
    }
    if (!s.has_device.load() || s.frame_thread == nullptr || !s.frame_thread->IsRunning()) return;
    {
        std::lock_guard<std::mutex> guard(s.request_mutex);
        s.request = Request::kRelease;
        s.answered.Reset();
    }
    s.frame_thread->Wake();
    s.answered.Wait(kReleaseWaitMs);
}

void DisplayDevice::Shutdown() {
    State& s = S();
    s.shutting_down.store(true);
    // The frame thread drops the device on its way out.
    if (s.frame_thread != nullptr) {
        s.frame_thread->Wake();
        s.frame_thread->Stop();
    }
    SetDrawing(false);
    s.direct3d_object.store(false);
    s.window.store(platform::kNoWindow);
    s.frame_thread = nullptr;
    // shutting_down stays set: a frame thread that outlived its stop still lets the
    // device go instead of drawing into a window that is going away.
}

bool DisplayDevice::HasDirect3DObject() { return S().direct3d_object.load(); }
bool DisplayDevice::HasDevice() { return S().has_device.load(); }
bool DisplayDevice::full_screen_request() { return S().full_screen_request.load(); }
bool DisplayDevice::fit() { return S().fit.load(); }
uint32_t DisplayDevice::mode_generation() { return S().mode_generation.load(); }
uint32_t DisplayDevice::devices_created() { return S().devices_created.load(); }
uint32_t DisplayDevice::pictures_shown() { return S().pictures_shown.load(); }
void DisplayDevice::SimulateLoss() { S().simulate_loss.store(true); }
void DisplayDevice::OverrideShaderTexts(const std::array<std::string_view, platform::kEnginePrograms>* texts) {
    S().shader_texts.store(texts != nullptr ? texts : &kShaderTexts);
}

platform::GpuDevice* DisplayDevice::ThreadDevice() {
    if (!FrameThread::OnFrameThread()) return nullptr;
    return S().device.get();
}

void DisplayDevice::RequestRedraw() {
    if (FrameThread* thread = S().frame_thread) thread->Wake();
}

void DisplayDevice::WindowGoing(platform::WindowHandle window) {
    State& s = S();
    if (window == platform::kNoWindow || s.window.load() != window) return;
    if (s.has_device.load()) s.device_for_next_window.store(true);
    ReleaseDevice();
    s.window.store(platform::kNoWindow);
}

void DisplayDevice::WindowMade(platform::WindowHandle window) {
    State& s = S();
    if (window == platform::kNoWindow || !s.direct3d_object.load() || !s.device_for_next_window.exchange(false)) return;
    if (s.frame_thread == nullptr || !s.frame_thread->IsRunning()) return;
    s.window.store(window);
    platform::SetPresenterRendering(window, false);
    {
        std::lock_guard<std::mutex> guard(s.request_mutex);
        s.request = Request::kRecreate;
    }
    s.frame_thread->Wake();
}

void DisplayDevice::TakeSnapshot() {
    State& s = S();
    platform::GpuDevice* device = ThreadDevice();
    if (device == nullptr) return;
    std::vector<uint32_t> pixels;
    if (!device->ReadTarget(&pixels)) return;
    std::lock_guard<std::mutex> guard(s.picture_mutex);
    s.snapshot.swap(pixels);
    s.snapshot_width = device->width();
    s.snapshot_height = device->height();
    s.snapshot_frame.store(s.frame_serial.load());
    s.snapshot_serial.fetch_add(1);
    s.snapshot_taken.Set();
}

uint32_t DisplayDevice::snapshot_serial() { return S().snapshot_serial.load(); }

bool DisplayDevice::SnapshotShowsScreen() {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.picture_mutex);
    return !s.snapshot.empty() && s.snapshot_frame.load() == s.frame_serial.load();
}

bool DisplayDevice::WaitSnapshotTaken(uint32_t ms) {
    return S().snapshot_taken.Wait(ms) == platform::kWaitSignalled;
}

void DisplayDevice::WaitFrame() {
    State& s = S();
    if (s.frame_thread == nullptr || !s.frame_thread->IsRunning() || FrameThread::OnFrameThread()) return;
    s.frame_thread->WaitFrame();
}

bool DisplayDevice::SnapshotImage(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.picture_mutex);
    if (s.snapshot.empty()) return false;
    if (pixels != nullptr) *pixels = s.snapshot;
    if (width != nullptr) *width = s.snapshot_width;
    if (height != nullptr) *height = s.snapshot_height;
    return true;
}

bool DisplayDevice::CaptureFrame(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height,
                                 uint32_t timeout_ms) {
    State& s = S();
    if (!s.has_device.load() || FrameThread::OnFrameThread()) return false;
    s.captured.Reset();
    s.capture_request.store(true);
    RequestRedraw();
    if (s.captured.Wait(timeout_ms) != platform::kWaitSignalled) {
        s.capture_request.store(false);
        return false;
    }
    std::lock_guard<std::mutex> guard(s.picture_mutex);
    if (pixels != nullptr) *pixels = s.capture;
    if (width != nullptr) *width = s.capture_width;
    if (height != nullptr) *height = s.capture_height;
    return true;
}

}  // namespace mirt
