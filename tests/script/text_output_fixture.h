#pragma once
// A test engine that can type text: a game window without a screen (its layer manager is
// the engine's), ten font slots with IPAGothic, a text output bound to the engine, and
// text layer 10 with a text rectangle as the current text window. Pauses between
// characters are recorded instead of slept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/text/font_table.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "graphics/window/window_base.h"
#include "script/commands/font_commands.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/text_output.h"
#include "script_run_fixture.h"

namespace mirt::test {

// Characters in code page 932.
inline constexpr char kA[] = "\x82\xa0";       // あ
inline constexpr char kI[] = "\x82\xa2";       // い
inline constexpr char kU[] = "\x82\xa4";       // う
inline constexpr char kE[] = "\x82\xa6";       // え
inline constexpr char kKan[] = "\x8a\xbf";     // 漢
inline constexpr char kJi[] = "\x8e\x9a";      // 字
inline constexpr char kKa[] = "\x82\xa9";      // か
inline constexpr char kN[] = "\x82\xf1";       // ん
inline constexpr char kMaru[] = "\x81\x42";    // 。
inline constexpr char kTen[] = "\x81\x41";     // 、
inline constexpr char kClose[] = "\x81\x76";   // 」
inline constexpr char kSpace[] = "\x81\x40";   // ideographic space

inline std::string Repeat(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class TextOutputFixture : public ScriptRunFixture {
protected:
    // Layer 10's text rectangle: nine full-width characters of 24 pixels fit on a line
    // (the line wraps once the next character would reach 240).
    static constexpr Rect kTextRect{0, 24, 240, 144};

    void SetUp() override {
        ScriptRunFixture::SetUp();
        window = std::make_unique<WindowBase>();
        window->CreateSurfaces();
        engine->layer_manager = window->layer_manager();
        BindLayerCommandScreen(*engine, LayerCommandScreen{window.get(), nullptr});
        fonts = std::make_unique<FontTable>();
        DefineFont(0, 24);
        DefineFont(1, 12);
        out = std::make_unique<TextOutput>(*engine, *fonts);
        out->sleep = [this](uint32_t ms) { sleeps.push_back(ms); };
        layer = engine->layer_manager->CreateLayer(10);
        layer->text_rect = kTextRect;
        layer->HomeTextCursor();
        SelectTextLayer(*engine, 10);
        config->default_text_window_group[0] = 10;
        config->default_text_window_group_count = 1;
    }
    void TearDown() override {
        out.reset();
        BindLayerCommandScreen(*engine, LayerCommandScreen{});
        engine->layer_manager = nullptr;
        ScriptRunFixture::TearDown();
        window.reset();
        fonts.reset();
    }

    // Unbinds the game window: waits for the player return at once, nothing is redrawn.
    void NoGameWindow() { BindLayerCommandScreen(*engine, LayerCommandScreen{}); }

    void DefineFont(int32_t slot, int32_t height) {
        FontSlotDefinition d;
        d.face = "IPAGothic";
        d.height = height;
        d.weight = 400;
        fonts->DefineSlot(slot, d);
    }

    // Types the whole text on a layer, one item at a time as the statement's runs do.
    void Type(GraphicLayer* target, const std::string& text) {
        const char* p = text.c_str();
        while (*p != 0) {
            const int32_t used = OutputChar(*out, target, p);
            ASSERT_GT(used, 0);
            p += used;
        }
    }
    void Type(const std::string& text) { Type(layer, text); }

    // The character sprites of a layer in slot order.
    static std::vector<const Sprite*> Characters(const GraphicLayer* l) {
        std::vector<const Sprite*> out;
        for (int32_t i = 0; i < l->sprite_count; ++i) {
            const Sprite* s = l->sprites[static_cast<size_t>(i)];
            if (s != nullptr && s->kind == kSpriteText) out.push_back(s);
        }
        return out;
    }
    std::vector<const Sprite*> Characters() const { return Characters(layer); }

    static std::string CharOf(const Sprite* s) {
        return std::string(s->character, s->character[1] != 0 ? 2 : 1);
    }

    std::unique_ptr<WindowBase> window;
    std::unique_ptr<FontTable> fonts;
    std::unique_ptr<TextOutput> out;
    GraphicLayer* layer = nullptr;
    std::vector<uint32_t> sleeps;
};

}  // namespace mirt::test
