/*
 * Decides whether the script runs ahead of its waits, turns the modes off on player input, and
 * keeps the icon sprites in step with the mode bytes. Cancelling only clears bytes in the config;
 * an icon changes when the bytes are next passed to UpdateModeIcons, which shows or removes one
 * sprite per mode. Each icon's sprite pointer records whether it is shown, and the edit counter
 * rises with each change to it. Layers and their sprites are touched under DrawLock.
 */
#include "script/skip_modes.h"

#include <mutex>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "graphics/window/window_base.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "script/script_frame.h"
#include "script/system_area.h"
#include "shell/system_config.h"

namespace mirt {

WindowBase* GameWindowOf(const EngineState& engine) { return LayerCommandScreenOf(engine).window; }

void ConsumePendingPresses(WindowBase& window) {
    window.decide_key.Consume();
    window.space_key.Consume();
    window.left_button.Consume();
    window.right_button.Consume();
}

// A top frame with skip_mode 0 rules out skipping, even in skip mode. Presses are only looked at,
// not consumed, so one press keeps the answer true until other code takes it.
bool EngineState::IsSkipping() const {
    const ScriptFrame* top = top_frame;
    if (top == nullptr || top->skip_mode == 0) return false;
    if (config_.skip_mode.load() != 0) return true;
    if (config_.read_skip_mode.load() != 0 && statement_already_read != 0) return true;
    const WindowBase* window = GameWindowOf(*this);
    if (window == nullptr) return false;
    if (window->decide_key.HasUnconsumed() || window->left_button.HasUnconsumed()) return true;
    // A right click counts only when a sub-menu script is set and the top frame's flag is exactly
    // 1.
    if (sub_menu_script_set != 0 && top->sub_menu_enabled == 1 && window->right_button.HasUnconsumed())
        return true;
    return window->skip_key.IsHeld();
}

void CancelModesByNewInput(EngineState& engine) {
    WindowBase* window = GameWindowOf(engine);
    if (window == nullptr) return;
    SystemConfig& config = engine.config();
    auto cancel_by_cancel_bytes = [&config] {
        if (config.auto_mode_cancel_key.load() == 1) config.auto_mode = 0;
        if (config.already_skip_mode_cancel_key.load() == 1) config.read_skip_mode = 0;
        if (config.skip_mode_cancel_key.load() == 1) config.skip_mode = 0;
    };
    // These two presses stay unconsumed, so a later call may see them again; clearing the bytes
    // twice changes nothing.
    if (window->decide_key.HasUnconsumed()) cancel_by_cancel_bytes();
    if (window->left_button.HasUnconsumed()) cancel_by_cancel_bytes();
    if (window->space_key.HasUnconsumed() || window->right_button.HasUnconsumed()) {
        config.auto_mode = 0;
        config.read_skip_mode = 0;
        config.skip_mode = 0;
    }
    window->space_key.Consume();
    window->right_button.Consume();
}

void UpdateModeIconsFromFlags(EngineState& engine) {
    const SystemConfig& config = engine.config();
    engine.UpdateModeIcons(config.auto_mode.load() != 0, config.read_skip_mode.load() != 0,
                           config.skip_mode.load() != 0);
}

// ---- mode icons --------------------------------------------------------------------------

void EngineState::ShowModeIcon(int n) {
    if (n < 0 || n >= kModeIconCount) return;
    ModeIcon& icon = mode_icons[static_cast<size_t>(n)];
    // Placing a second sprite would overwrite the only pointer to the first, which RemoveModeIcon
    // could then no longer delete.
    if (icon.sprite != nullptr || !icon.IsDefined() || layer_manager == nullptr) return;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    GraphicLayer* layer = layer_manager->FindLayer(icon.layer);
    GraphicLayer* sprite_layer = layer_manager->FindLayer(icon.sprite_layer);
    if (layer == nullptr || sprite_layer == nullptr) return;
    Sprite* sprite = NewCellSprite(&sprite_layer->surface, icon.cell, icon.x, icon.y, kLoopNone, false);
    sprite->kind = kSpriteLayerPart;
    if (!layer->AddSprite(sprite)) return;  // a full layer has destroyed it
    // The sprite is created hidden and turned visible only once the layer owns it.
    sprite->visible = true;
    sprite->Invalidate();
    icon.sprite = sprite;
    ++mode_icon_edits;
}

void EngineState::RemoveModeIcon(int n) {
    if (n < 0 || n >= kModeIconCount) return;
    ModeIcon& icon = mode_icons[static_cast<size_t>(n)];
    Sprite* sprite = icon.sprite;
    if (sprite == nullptr) return;
    // Cleared before the early returns below, so the icon counts as not shown even when its layer
    // is gone.
    icon.sprite = nullptr;
    ++mode_icon_edits;
    if (layer_manager == nullptr) return;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // The layer may have been deleted (and the sprite with it) or replaced since.
    GraphicLayer* layer = layer_manager->FindLayer(icon.layer);
    // The saved pointer may dangle, so it must not be dereferenced until the layer confirms it
    // still holds the sprite.
    if (layer == nullptr || !layer->HasSprite(sprite)) return;
    sprite->visible = false;
    sprite->Invalidate();
    layer->DeleteSprite(sprite);
}

void EngineState::UpdateModeIcons(bool auto_on, bool read_skip_on, bool skip_on) {
    auto follow = [this](int n, bool on) {
        const ModeIcon& icon = mode_icons[static_cast<size_t>(n)];
        const bool shown = icon.IsDefined() && icon.sprite != nullptr;
        // With the mode on and no sprite, on is true and shown false, so the icon is placed; when
        // both agree nothing is touched.
        if (on == shown) return;
        if (icon.sprite != nullptr) {
            RemoveModeIcon(n);
        } else {
            ShowModeIcon(n);  // nothing for an undefined icon
        }
    };
    follow(kModeIconAuto, auto_on);
    follow(kModeIconReadSkip, read_skip_on);
    follow(kModeIconSkip, skip_on);
}

}  // namespace mirt
