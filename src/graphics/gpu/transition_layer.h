#pragma once
// The transition layer of the Direct3D transitions: layer 2147483647, above every other
// layer, showing the old picture (the snapshot of the screen) over the new one while a
// transition steps its transmittance, its rule threshold or its position; the frame
// thread draws it like any layer. For the rule-driven transitions its texels' alpha holds
// a rule value per pixel and its Surface a rule mode (1 hard, 2 soft):
//   hard: a pixel with rule value R shows the old picture where R <= A, the new one
//         where R > A, A = 255 - trunc(T * 0.255) for the transmittance T;
//   soft: the old picture's opacity is (2A - R) / 255, limited to 0..1.
// It exists only while a transition runs; its end deletes it and marks the whole screen
// dirty, early or not.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/layers/graphic_layer_manager.h"

namespace mirt {

struct SystemConfig;

inline constexpr int32_t kTransitionLayerNumber = 2147483647;

// The old picture for a transition: the display device's snapshot (bottom-up 0x00RRGGBB
// words) of the picture the window shows. The one DrawStop took serves while the screen
// has kept it; when a frame was drawn since (no DrawStop, or the screen was released),
// a new one is taken first, so no stale picture shows. False without a device or
// snapshot.
bool TakeOldPicture(GraphicLayerManager& manager, const SystemConfig* config, std::vector<uint32_t>* pixels,
                    int32_t* width, int32_t* height);

// A rule image as the transitions read it: stretched to width x height (the normal-mode
// path's way) with the rule value in each pixel's low byte; false without pixels.
bool RuleImageForWindow(const Surface& rule, int32_t width, int32_t height, std::vector<uint32_t>* pixels);

class TransitionLayer {
public:
    // Makes (or reuses) the layer with the window's size, fills its tiles with the old
    // picture and, with a rule (bottom-up words, low byte the value, of any size), its
    // alpha, sets the rule mode and shows it. Takes DrawLock. Null (and no layer) when
    // the layer's Surface cannot be made.
    static std::unique_ptr<TransitionLayer> Begin(GraphicLayerManager& manager, int32_t width, int32_t height,
                                                  const std::vector<uint32_t>& old_picture, int32_t picture_width,
                                                  int32_t picture_height, const std::vector<uint32_t>* rule,
                                                  int32_t rule_width, int32_t rule_height, int32_t rule_mode);
    ~TransitionLayer();
    TransitionLayer(const TransitionLayer&) = delete;
    TransitionLayer& operator=(const TransitionLayer&) = delete;

    // One step: the layer's transmittance (0 opaque .. 1000 invisible), or its position.
    // Each takes DrawLock, so the frame thread draws either the old or the new value
    // with its next tick.
    void SetTransmittance(double transmittance);
    void SetPosition(double x, double y);
    // Deletes the layer and marks the whole screen dirty (also done on destruction).
    void End();

private:
    explicit TransitionLayer(GraphicLayerManager& manager) : manager_(manager) {}
    GraphicLayerManager& manager_;
    bool ended_ = false;
};

}  // namespace mirt
