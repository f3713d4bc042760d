#pragma once
// GraphicLayerManager: the numbered layers of one engine run in a list sorted by number
// (higher numbers are drawn on top; equal numbers after the existing ones), the one
// dirty rectangle the next redraw recomposes, the GraphicCache snapshot, the view
// offset used by screen shakes and the timing of the particle step.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "graphics/layers/graphic_layer.h"
#include "graphics/images/surface.h"

namespace mirt {

// Composition flags.
inline constexpr uint32_t kComposeSilhouette = 1;       // silhouette blits (particle stencil)
inline constexpr uint32_t kComposeSkipParticles = 2;    // leave out the particle layers
inline constexpr uint32_t kComposeDirect3D = 4;         // tiles and shaders
inline constexpr uint32_t kComposeSoftwareInD3D = 8;    // software while Direct3D mode is on

inline constexpr int32_t kLowestLayerNumber = INT32_MIN;
inline constexpr int32_t kHighestLayerNumber = INT32_MAX;
inline constexpr Rect kFullClip{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
inline constexpr Rect kAllDirty{0, 0, 9999, 9999};

// The layer numbers of the ten particle depths of snow and sakura (-1: unused).
struct ParticleLayerTable {
    static constexpr int kDepths = 10;
    std::array<int32_t, kDepths> layers;
    ParticleLayerTable() { Clear(); }
    void Clear() { layers.fill(-1); }
    // The first depth showing that layer number, or -1.
    int DepthOf(int32_t number) const {
        for (int i = 0; i < kDepths; ++i)
            if (layers[static_cast<size_t>(i)] != -1 && layers[static_cast<size_t>(i)] == number)
                return i;
        return -1;
    }
    bool Contains(int32_t number) const { return DepthOf(number) >= 0; }
};

// Process-wide state of the snow and sakura effect that the frame tick reads.
inline constexpr int32_t kParticlesOff = 0;
inline constexpr int32_t kParticlesSnow = 1;
inline constexpr int32_t kParticlesSakura = 2;
struct ParticleState {
    int32_t mode = kParticlesOff;
    int32_t spawn_interval = 0;
    int32_t spawn_countdown = 0;
    Rect area;           // spawn range and bottom limit
    int32_t wind = 0;    // sakura wind, -5..5
    int32_t step_skip = 0;  // ticks skipped between particle movements
    ParticleLayerTable table;
};
// The process-wide state (created on first use, never destroyed).
ParticleState& Particles();
inline ParticleLayerTable& ParticleLayers() { return Particles().table; }

class GraphicLayerManager {
public:
    GraphicLayerManager() = default;
    ~GraphicLayerManager();
    GraphicLayerManager(const GraphicLayerManager&) = delete;
    GraphicLayerManager& operator=(const GraphicLayerManager&) = delete;

    // --- Layers -----------------------------------------------------------------------
    // Creates a layer and links it after every layer with a number not above it.
    GraphicLayer* CreateLayer(int32_t number);
    // First layer with that number, or null (no lock).
    GraphicLayer* FindLayer(int32_t number) const;
    // Deletes the first layer with that number; sprites showing its image lose it.
    bool DeleteLayer(int32_t number);
    // Destroys every layer (no lock; end of a run, the window's destruction).
    void DeleteAllLayers();
    // Exchanges the list positions and numbers of two layers of this manager.
    bool SwapLayers(GraphicLayer* a, GraphicLayer* b);
    GraphicLayer* first() const { return first_; }
    GraphicLayer* last() const { return last_; }

    // --- Dirty rectangle (no lock) ----------------------------------------------------
    void AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void AddDirtyRect(const Rect& r) { AddDirtyRect(r.left, r.top, r.right, r.bottom); }
    void MarkAllDirty() { AddDirtyRect(kAllDirty); }
    const Rect& dirty() const { return dirty_; }
    bool HasDirty() const { return dirty_.right > dirty_.left && dirty_.bottom > dirty_.top; }
    // The dirty rectangle, emptied (the redraw takes it under DrawLock).
    Rect TakeDirty();

    // --- Sprites and particle layers ----------------------------------------------------
    // Deletes every sprite of every layer whose group number is n or more.
    bool DeleteSpritesFromGroup(int32_t group);
    bool IsSoloDrawActive() const;
    // Clears soloDraw and releases the work surface of every layer.
    void DropWorkSurfaces();

    // --- Animations ----------------------------------------------------------------------
    // Advances every layer's scroll, fade, zoom and rotation, spawns the snow or sakura
    // particles that are due, moves the particles and steps the sprite animations by
    // `elapsed_ms`; true when something moved to another whole pixel or a sprite
    // animation stepped.
    bool Tick(uint32_t elapsed_ms);
    // How long the frame tick may sleep before Tick can change something: 0 while a
    // layer scrolls, fades, zooms or turns or particles run (every tick), the frame time
    // left of the first sprite animation to step, kNoStepDue when nothing moves by time.
    // The caller holds DrawLock.
    static constexpr uint32_t kNoStepDue = 0xFFFFFFFFu;
    uint32_t MsUntilNextStep() const;

    // --- Composition (layer_composition.cpp) ----------------------------------------
    // Composes the layers numbered lowest..highest into `target` within `clip`. The
    // caller holds DrawLock.
    bool Compose(Surface& target, const Rect& clip, int32_t highest, int32_t lowest,
                 uint32_t flags);
    bool ComposeAll(Surface& target, const Rect& clip);
    bool ComposeAllLocked(Surface& target, const Rect& clip);
    // GraphicCache: composes the layers up to `top` into a snapshot that later full
    // compositions start from (normal mode only).
    bool Snapshot(int32_t top, int32_t width, int32_t height);
    bool DropSnapshot();
    const Surface* snapshot() const { return snapshot_.get(); }
    int32_t snapshot_top() const { return snapshot_top_; }
    // Composes each visible particle layer alone, through its stencil.
    void DrawParticleLayers(Surface& target, const Rect& clip);
    // Builds the stencil of every visible particle layer: white where no layer above it
    // covers it.
    void BuildParticleStencils(int32_t width, int32_t height);
    // Number of compositions run so far (a measure for tests and benchmarks).
    uint64_t composition_count() const { return composition_count_; }

    // --- Fields -------------------------------------------------------------------------
    float view_offset_x = 0.0f;
    float view_offset_y = 0.0f;
    float view_offset_z = 0.0f;
    std::atomic<bool> snapshot_request{false};  // written by the script thread, cleared by the frame thread
    int32_t particle_elapsed = 0;
    int32_t particle_countdown = 0;

private:
    void Unlink(GraphicLayer* layer);
    void LinkSorted(GraphicLayer* layer);
    bool TickLayer(GraphicLayer& layer, uint32_t elapsed_ms, bool move_particles,
                   int32_t elapsed_total, int32_t spawns);
    bool TickSprites(GraphicLayer& layer, uint32_t elapsed_ms, bool move_particles,
                     int32_t elapsed_total);
    void EnsureLayerCaches(GraphicLayer& layer);
    void DrawLayerImage(GraphicLayer& layer, Surface& target, const Rect& clip, uint32_t flags);
    void DrawSprite(GraphicLayer& layer, Sprite& sprite, Surface& target, uint32_t flags);

    GraphicLayer* first_ = nullptr;
    GraphicLayer* last_ = nullptr;
    Rect dirty_;
    std::unique_ptr<Surface> snapshot_;
    int32_t snapshot_top_ = 0;
    uint64_t composition_count_ = 0;
};

}  // namespace mirt
