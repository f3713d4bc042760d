/*
 * Builds and takes down the surroundings that save and load tests need. SaveTestEngine wires an
 * engine to its window, fonts, text output and read marks through plain pointers, so it also
 * undoes that wiring in a fixed order. SaveFixture swaps process-wide state (prompts, working
 * folder, save display, retry settings, particles) for known values before a test and resets it
 * afterwards. A SaveTestEngine belongs inside a test body, after SetUp, because its read marks
 * store takes whatever prompts are installed at that moment.
 */
#pragma once
// Engines that save and load: each has its configuration, a game window without a screen
// (64 x 48, its layer manager is the engine's), font slots, a text output with the history
// and a read-marks store. The tests run in a temporary game folder (the working folder),
// where the slot files are written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/particles.h"
#include "graphics/text/font_table.h"
#include "graphics/window/window_base.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "script/save/save_display.h"
#include "script/save/save_slots.h"
#include "script/script_frame.h"
#include "script/text_output.h"
#include "shell/already_data.h"
#include "shell/system_config.h"
#include "support/temp_game.h"

namespace mirt::test {

struct SaveTestEngine {
    SaveTestEngine() {
        config = std::make_unique<SystemConfig>();
        engine = std::make_unique<EngineState>(*config);
        window = std::make_unique<WindowBase>();
        window->client_width = 64;
        window->client_height = 48;
        window->CreateSurfaces();
        window->SetConfig(config.get());
        // The engine borrows the window's layer manager, so this pointer must be cleared before
        // the window goes.
        engine->layer_manager = window->layer_manager();
        BindLayerCommandScreen(*engine, LayerCommandScreen{window.get(), nullptr});
        fonts = std::make_unique<FontTable>();
        FontSlotDefinition d;
        d.face = "IPAGothic";
        d.height = 16;
        d.weight = 400;
        for (int slot = 0; slot < 10; ++slot) fonts->DefineSlot(slot, d);
        out = std::make_unique<TextOutput>(*engine, *fonts);
        already = std::make_unique<AlreadyData>(platform::Prompts());
        engine->already_data = already.get();
    }
    // Frames go first, while everything they may refer to still exists. The text output refers to
    // the engine and the fonts, so it goes before both, and the engine goes before the window
    // whose layer manager it borrowed. Only config, fonts and already are left to the member
    // destructors.
    ~SaveTestEngine() {
        engine->PopAllFrames();
        out.reset();
        BindLayerCommandScreen(*engine, LayerCommandScreen{});
        engine->layer_manager = nullptr;
        engine.reset();
        window.reset();
    }
    GraphicLayerManager& manager() { return *engine->layer_manager; }

    std::unique_ptr<SystemConfig> config;
    std::unique_ptr<EngineState> engine;
    std::unique_ptr<WindowBase> window;
    std::unique_ptr<FontTable> fonts;
    std::unique_ptr<TextOutput> out;
    std::unique_ptr<AlreadyData> already;
};

class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetPrompts(&prompts);
        previous_dir_ = platform::CurrentDirectory();
        ASSERT_TRUE(platform::SetCurrentDirectory(game.path().string()));
        SaveDisplay() = SaveDataDisplay{};
        SlotChangeRetry() = InPlaceChangeRetry{3, 1};
        Particles() = ParticleState{};
        ParticleImage().Release();
    }
    void TearDown() override {
        ParticleImage().Release();
        SlotChangeRetry() = InPlaceChangeRetry{};
        SaveDisplay() = SaveDataDisplay{};
        Particles() = ParticleState{};
        // Leaves the temporary folder while it still exists: the game member is destroyed after
        // TearDown.
        platform::SetCurrentDirectory(previous_dir_);
        platform::SetPrompts(nullptr);
    }

    // Slot 4 is read from "savedata.004". A missing file gives an empty vector, just as an empty
    // file would; SlotExists tells the two apart.
    std::vector<uint8_t> Slot(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "savedata.%03d", n);
        return game.Read(name).value_or(std::vector<uint8_t>{});
    }
    bool SlotExists(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "savedata.%03d", n);
        return game.Exists(name);
    }

    platform::ScriptedPrompts prompts;
    TempGame game;

private:
    std::string previous_dir_;
};

}  // namespace mirt::test
