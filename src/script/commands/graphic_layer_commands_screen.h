#pragma once
// What the graphic layer commands draw through besides the engine's layer manager: the
// game window (its redraw and its input counters) and the frame thread (frame waits),
// and the three ways a command puts its change on the screen. An engine without a bound
// window or frame thread (a test engine, or before the window exists) only marks its
// changes dirty; the frame thread draws them once it runs.
#include <cstdint>
#include <functional>

namespace mirt {

class EngineState;
class FrameThread;
class GraphicLayer;
class GraphicLayerManager;
class ParameterArea;
class WindowBase;

struct LayerCommandScreen {
    WindowBase* window = nullptr;
    FrameThread* frame_thread = nullptr;
};

// Binds the game window and the frame thread to an engine (the program does it once it
// has made them); binding an empty screen unbinds.
void BindLayerCommandScreen(EngineState& engine, LayerCommandScreen screen);
LayerCommandScreen LayerCommandScreenOf(const EngineState& engine);

// Redraws the game window under DrawLock, except while text is being skipped with
// SkipDrawSmooth on; then the frame thread's next tick draws the change.
void RedrawUnlessSkipping(EngineState& engine);

// Wakes the frame thread and waits until it has drawn one more frame (at most a period).
void WaitForFrame(EngineState& engine);

// The wait of GraphicScrollWait and GraphicTransmittanceScrollWait: polls every 100 ms
// while `animating` holds for at least one existing layer among the first `argc`
// parameters, until a load, return-to-title, host-destroyed or quit request, or while the
// top frame's skip mode is 2 and text is being skipped. Unless the top frame's skip mode
// is 2, leaving marks the decide key, the left and the right clicks seen so far consumed.
void WaitWhileLayersAnimate(EngineState& engine, int32_t argc, const ParameterArea& params,
                            const std::function<bool(const GraphicLayer&)>& animating);

}  // namespace mirt
