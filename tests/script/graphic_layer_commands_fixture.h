#pragma once
// Scripts that work on graphic layers: a test engine with a layer manager of its own and a
// few small images in the game folder, and optionally a window object without a system
// window bound as the game window (redraws and input counters).
#include <memory>
#include <string>
#include <vector>

#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/window_base.h"
#include "parameter_operands.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script_run_fixture.h"

namespace mirt::test {

class LayerScriptFixture : public ScriptRunFixture {
protected:
    void SetUp() override {
        ScriptRunFixture::SetUp();
        NewManager();
        // c.bmp: 4 x 3 opaque image; m.bmp: its mask.
        WriteBmp("c.bmp", 4, 3, 0x336699);
        WriteBmp("m.bmp", 4, 3, 0x000000);
    }
    void TearDown() override {
        BindLayerCommandScreen(*engine, LayerCommandScreen{});
        engine->layer_manager = nullptr;
        own_manager_.reset();
        window_.reset();
        ScriptRunFixture::TearDown();
    }

    // A fresh, empty layer manager for the engine.
    void NewManager() {
        own_manager_ = std::make_unique<GraphicLayerManager>();
        engine->layer_manager = own_manager_.get();
    }
    GraphicLayerManager& manager() { return *engine->layer_manager; }
    GraphicLayer* Layer(int32_t n) { return manager().FindLayer(n); }

    // A window object (no system window) bound as the game window; the engine then works
    // on the window's layer manager.
    WindowBase& BindWindow() {
        window_ = std::make_unique<WindowBase>();
        window_->client_width = 64;
        window_->client_height = 48;
        window_->CreateSurfaces();
        engine->layer_manager = window_->layer_manager();
        BindLayerCommandScreen(*engine, LayerCommandScreen{window_.get(), nullptr});
        return *window_;
    }

    void WriteBmp(const std::string& name, int w, int h, uint32_t colour) {
        Surface s;
        s.Create(w, h, 32);
        s.Fill(colour);
        std::vector<uint8_t> bytes;
        s.ExportBmp(bytes);
        game_.Write(name, bytes);
    }

    // The layers' numbers in list order, after checking both links of the whole list.
    std::vector<int32_t> Numbers() {
        std::vector<int32_t> out;
        const GraphicLayer* previous = nullptr;
        for (const GraphicLayer* l = manager().first(); l != nullptr; l = l->next) {
            EXPECT_EQ(l->prev, previous);
            if (previous != nullptr) {
                EXPECT_LE(previous->number, l->number);
            }
            out.push_back(l->number);
            previous = l;
        }
        EXPECT_EQ(manager().last(), previous);
        return out;
    }

    // Runs one handler directly with hand-made operands.
    template <typename Handler>
    void Call(Handler handler, Operands ops) {
        handler(*engine, ops.count(), ops.area());
    }

private:
    std::unique_ptr<GraphicLayerManager> own_manager_;
    std::unique_ptr<WindowBase> window_;
};

}  // namespace mirt::test
