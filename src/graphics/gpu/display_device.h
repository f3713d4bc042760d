#pragma once
// The display device: the module state between the drawing code and the GPU. It knows
// whether Direct3D mode was asked for and can work (the "Direct3D object": draw mode 1
// and a video driver with GL), owns the GPU device (an OpenGL ES 3.0 context with the
// five pixel programs) through the frame thread, begins each Direct3D frame with the
// view and projection of a 2-D screen, presents it, re-creates the device after a loss,
// switches full screen, and falls back to normal mode (software composition) whenever
// the device cannot be had: every Direct3D path tests for the device.
//
// Threads: Startup and Shutdown run on the window thread, CreateDevice first on the
// script thread. The frame thread alone holds the GL context and makes every GL call:
// CreateDevice posts its request to the frame thread and waits for the answer; a redraw
// asked for anywhere else marks the screen dirty and wakes the frame thread. The swap
// of a frame comes after the frame thread has left DrawLock.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/gpu_device.h"
#include "platform/gpu_matrix.h"
#include "platform/window_handle.h"

namespace mirt {

class FrameThread;

// The five pixel programs, in the order of PixelShaderSet: grayscale, sepia, negative,
// hard rule, soft rule.
const std::array<std::string_view, platform::kEnginePrograms>& PixelShaderTexts();

// The view and projection of the game screen (width x height) with the view offsets of
// a shake: one unit one pixel, y down, origin at the top-left; the offsets move the
// picture by as many pixels (a positive y moves it down).
platform::Matrix4 ScreenView(int32_t width, int32_t height, float ox, float oy, float oz);
platform::Matrix4 ScreenProjection(int32_t width, int32_t height);
// Binds and clears the device's target and sets the screen's view and projection.
void BeginScreenFrame(platform::GpuDevice& device, float ox, float oy, float oz);

class DisplayDevice {
public:
    // Window thread, at start-up: detects MMX, makes the Direct3D object when mode is 1
    // and GL video exists, and starts the frame thread. False when there is no video at
    // all (no display-mode change, no vertical-blank wait).
    static bool Startup(int32_t mode, FrameThread* frame_thread);
    static bool DetectMmx();
    // Script thread, once the game window exists (also re-creation on the frame thread).
    // False only when the programs cannot be had (after the "PixelShader Not Found" box);
    // a device that cannot be made otherwise gives normal mode silently.
    static bool CreateDevice(platform::WindowHandle window, int32_t width, int32_t height, bool full_screen,
                             bool flip, bool fit);
    // Frame thread, inside a redraw: binds and clears the target and sets the view.
    static bool BeginFrame(float ox, float oy, float oz);
    static bool SetFrameView(float ox, float oy, float oz);
    // Frame thread: draws the target into the window; the swap follows once DrawLock is
    // left. Other threads: nothing.
    static void Present();
    // Start of every redraw: syncs the applied full-screen state (vertical sync).
    static bool ApplyFullScreen();
    // Desktop full screen through the window thread; the result is the window's.
    static bool EnterFullScreen(platform::WindowHandle window, int32_t width, int32_t height);
    // Back to the window (the window of the last EnterFullScreen when none is given).
    static bool LeaveFullScreen(platform::WindowHandle window = platform::kNoWindow);
    static void WaitVerticalBlank();
    // Drops the GPU device (on the frame thread; from another thread it asks the frame
    // thread and waits at most a second).
    static void ReleaseDevice();
    // Window thread, at shutdown: stops the frame thread and lets everything go.
    static void Shutdown();

    // --- Queries ------------------------------------------------------------------
    static bool HasDirect3DObject();
    static bool HasDevice();
    static bool full_screen_request();
    static bool fit();
    // The GPU device when the caller is the frame thread that owns it, else null.
    static platform::GpuDevice* ThreadDevice();
    // Changes whenever drawing switches between Direct3D and normal mode (a redraw
    // that sees a new value redraws the whole screen).
    static uint32_t mode_generation();
    // Wakes the frame thread for a redraw (a Direct3D redraw asked for elsewhere).
    static void RequestRedraw();
    // The game window is going away: the device is dropped before its window.
    static void WindowGoing(platform::WindowHandle window);
    // A game window was made (window thread). After the device's window went, the new
    // one gets a device of its own, made by the frame thread with its next tick (normal
    // mode when that fails).
    static void WindowMade(platform::WindowHandle window);

    // --- Snapshot of the screen (transitions, the load of a save) ------------------
    // Frame thread: keeps the target as the snapshot image. The target holds the frame
    // drawn last, which is what the window shows (also while the screen is frozen and
    // no frame is drawn).
    static void TakeSnapshot();
    // Counts the snapshots taken.
    static uint32_t snapshot_serial();
    // True when the snapshot image is the picture the window shows now: no frame has
    // been begun since it was taken.
    static bool SnapshotShowsScreen();
    // Waits up to `ms` (real time, whatever the calling thread's clock) for the next
    // snapshot; true when one was taken meanwhile.
    static bool WaitSnapshotTaken(uint32_t ms);
    // Frame thread, when a tick draws no frame (the screen is frozen): answers a
    // capture request with the picture the window shows.
    static void ServeCaptureFromTarget();
    // Waits until the frame thread has drawn a frame (at most one period): a change just
    // made is on the screen or being drawn. Nothing without a frame thread.
    static void WaitFrame();
    // The last snapshot image (bottom-up 0x00RRGGBB); false when none exists.
    static bool SnapshotImage(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
    // The picture of the next Direct3D frame (bottom-up 0x00RRGGBB), or of the frozen
    // screen when no frame is drawn, waited for at most `timeout_ms`; false without a
    // device.
    static bool CaptureFrame(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height,
                             uint32_t timeout_ms = 2000);

    // --- Tests ----------------------------------------------------------------------
    // The next frame thread tick finds the device lost.
    static void SimulateLoss();
    // Number of devices made since start-up (re-creations included).
    static uint32_t devices_created();
    // Pictures given to the window directly (PresentToWindow) that the device showed.
    static uint32_t pictures_shown();
    // Other program texts for the next device (null: the engine's own).
    static void OverrideShaderTexts(const std::array<std::string_view, platform::kEnginePrograms>* texts);
};

}  // namespace mirt
