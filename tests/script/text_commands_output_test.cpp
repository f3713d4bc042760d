// The text-output statements run by the interpreter: one character per run, the pause
// between characters, the held drawing of skipped and instant text, (layer, text) pairs,
// centring and line feeds.
#include <gtest/gtest.h>

#include <string>

#include "script/command_table.h"
#include "script/commands/text_commands.h"
#include "script/executor.h"
#include "script/parameter_area.h"
#include "script/script_frame.h"
#include "text_output_fixture.h"

namespace mirt::test {
namespace {

class TextCommandsOutput : public TextOutputFixture {
protected:
    // Runs start.mts; with `skipping` the top frame is skippable and skip mode is on.
    bool Run(const std::string& source, bool skipping) {
        WriteScript("start.mts", source);
        engine->RunScriptFile("start.mts");
        if (skipping) {
            engine->top_frame->skip_mode = 1;
            config->skip_mode = 1;
        }
        return engine->RunInterpreter();
    }
    GraphicLayer* MakeLayer(int32_t number) {
        GraphicLayer* l = engine->layer_manager->CreateLayer(number);
        l->text_rect = Rect{0, 0, 240, 100};
        l->HomeTextCursor();
        return l;
    }
    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
};

TEST_F(TextCommandsOutput, OneCharacterPerRunWithTheTextSpeedPause) {
    config->text_speed = 30;
    EXPECT_TRUE(RunStart("StrOut(" + Quoted(Repeat(kA, 20)) + ")\n"));
    EXPECT_EQ(engine->statements_executed, 20u);
    EXPECT_EQ(Characters().size(), 20u);
    ASSERT_EQ(sleeps.size(), 20u);  // also after the last character
    for (uint32_t ms : sleeps) EXPECT_EQ(ms, 30u);
    EXPECT_EQ(window->effect_running.load(), 0);
}

struct InstantCase {
    const char* name;
    int32_t speed;
    const char* command;
    bool skipping;
};
const InstantCase kInstantCases[] = {
    {"speed 0", 0, "StrOut", false},
    {"no-wait command", 30, "StrOutNW", false},
    {"skipping", 30, "StrOut", true},
};

TEST_F(TextCommandsOutput, InstantTextIsHeldWhileItIsTyped) {
    for (const InstantCase& c : kInstantCases) {
        SCOPED_TRACE(c.name);
        layer->ClearText();
        engine->PopAllFrames();
        engine->statements_executed = 0;
        config->quit_flag = 0;
        window->effect_running = 0;
        config->text_speed = c.speed;
        // Stopped after five runs: the window draws nothing meanwhile.
        engine->statement_budget = 5;
        Run(std::string(c.command) + "(" + Quoted(Repeat(kA, 20)) + ")\n", c.skipping);
        EXPECT_EQ(Characters().size(), 5u);
        EXPECT_EQ(window->effect_running.load(), 1);
        EXPECT_TRUE(sleeps.empty());
    }
}

TEST_F(TextCommandsOutput, InstantTextIsShownOnceWhenTyped) {
    for (const InstantCase& c : kInstantCases) {
        SCOPED_TRACE(c.name);
        layer->ClearText();
        engine->PopAllFrames();
        engine->statements_executed = 0;
        config->text_speed = c.speed;
        EXPECT_TRUE(Run(std::string(c.command) + "(" + Quoted(Repeat(kA, 20)) + ")\n", c.skipping));
        EXPECT_EQ(engine->statements_executed, 20u);
        EXPECT_EQ(Characters().size(), 20u);
        EXPECT_EQ(window->effect_running.load(), 0);
        EXPECT_TRUE(sleeps.empty());
    }
    EXPECT_EQ(config->text_speed.load(), 30);  // StrOutNW leaves the setting alone
}

TEST_F(TextCommandsOutput, SkippedTextRunsOverAFullPage) {
    // While skipping, the page-full key wait passes at once and the page is fed.
    EXPECT_TRUE(Run("StrOut(" + Quoted(Repeat(kA, 40)) + ")\n", true));
    EXPECT_EQ(engine->statements_executed, 40u);
    ASSERT_EQ(out->history.size(), 1);
    EXPECT_EQ(out->history.slot(0).count(), 36);
    const auto chars = Characters();
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[0]->x, 0);
    EXPECT_EQ(chars[0]->y, 24);
    EXPECT_EQ(window->effect_running.load(), 0);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(TextCommandsOutput, AnEmptyTextFinishesAtOnceAndReleasesTheHeldDrawing) {
    config->text_speed = 0;
    EXPECT_TRUE(RunStart("StrOut(\"\")\n"));
    EXPECT_EQ(engine->statements_executed, 1u);
    EXPECT_EQ(window->effect_running.load(), 0);
    EXPECT_TRUE(Characters().empty());
}

// Drives a statement run by run as the executor does.
class TextCommandsPairs : public TextCommandsOutput {
protected:
    void SetUp() override {
        TextCommandsOutput::SetUp();
        frame = engine->PushFrame();
        layer12 = MakeLayer(12);
    }
    void Bind(std::initializer_list<const char*> texts, std::initializer_list<int32_t> layers) {
        params.Clear();
        int i = 0;
        auto t = texts.begin();
        size_t k = 0;
        for (int32_t n : layers) {
            numbers[k] = n;
            params.SetNumber(i++, 0, &numbers[k++]);
            params.SetText(i++, 0, *t++);
        }
        argc = i;
    }
    // One run; true when the statement runs again.
    bool RunOnce(ScriptCommandHandler handler) {
        handler(*engine, argc, params);
        return TextOutputNeedsRepeat(*frame, argc, params);
    }

    ScriptFrame* frame = nullptr;
    GraphicLayer* layer12 = nullptr;
    ParameterArea params;
    int32_t numbers[16] = {};
    int32_t argc = 0;
};

TEST_F(TextCommandsPairs, PairsAdvanceOneCharacterEachPerRun) {
    config->text_speed = 30;
    Bind({"abc", "de"}, {10, 12});
    EXPECT_TRUE(RunOnce(CommandStrOut));
    EXPECT_EQ(Characters(layer).size(), 1u);
    EXPECT_EQ(Characters(layer12).size(), 1u);
    EXPECT_TRUE(RunOnce(CommandStrOut));
    EXPECT_EQ(Characters(layer).size(), 2u);
    EXPECT_EQ(Characters(layer12).size(), 2u);
    EXPECT_FALSE(RunOnce(CommandStrOut));
    EXPECT_EQ(Characters(layer).size(), 3u);
    EXPECT_EQ(Characters(layer12).size(), 2u);
    EXPECT_EQ(sleeps.size(), 3u);
    EXPECT_EQ(frame->text_progress[0], 0u);  // cleared once finished
    // A pair whose layer does not exist is consumed without drawing.
    Bind({"xyz", "q"}, {77, 12});
    EXPECT_FALSE(RunOnce(CommandStrOut));
    EXPECT_EQ(Characters(layer12).size(), 3u);
}

TEST_F(TextCommandsPairs, AnEmptyFirstTextDoesNotMakeEveryRunAFirstRun) {
    // StrOutNWC centres only on the first run: "de" is 24 wide, so it starts at
    // (240 - 24) / 2 and "e" follows it directly.
    Bind({"", "de"}, {10, 12});
    EXPECT_TRUE(RunOnce(CommandStrOutNWC));
    EXPECT_EQ(window->effect_running.load(), 1);
    EXPECT_FALSE(RunOnce(CommandStrOutNWC));
    const auto chars = Characters(layer12);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0]->x, 108);
    EXPECT_EQ(chars[1]->x, 120);
    // The drawing held on the first run is released at the end.
    EXPECT_EQ(window->effect_running.load(), 0);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(TextCommandsOutput, StrOutNWCCentresTheRestOfTheLineAndReportsAMissingLayer) {
    EXPECT_TRUE(RunStart("StrOutNWC(" + Quoted(Repeat(kA, 2)) + ")\nStrOutNWC(55, \"lost\")\n"));
    const auto chars = Characters();
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0]->x, (240 - 48) / 2);
    const auto boxes = RuntimeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption_cp932, "No Graphic Layer");
    EXPECT_EQ(boxes[0].text_cp932, "String Output Graphic Layer Not Found\n\nCommand   :StrOutNWC()\nOutputText:lost");
}

TEST_F(TextCommandsOutput, LineFeedsAndReadText) {
    config->text_speed = 0;
    config->text_already_colour = 0x123456;
    EXPECT_TRUE(RunStart("StrOut(\"a\")\nLF()\nLF()\nStrOut(\"b\")\nLF(10)\nLF(99)\nStrOut(\"c\")\n"));
    const auto chars = Characters();
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[1]->x, 0);
    EXPECT_EQ(chars[1]->y, 24 + 48);
    EXPECT_EQ(chars[2]->y, 24 + 72);
    // Nothing was read before: the layer's own colour.
    EXPECT_EQ(chars[0]->color, 0xFFFFFFu);
}

TEST_F(TextCommandsOutput, ALayerWithoutATextRectangleHasNoPageToFill) {
    // Nothing wraps there and no page fills: LF starts the next line at the left edge
    // without a wait for the page, and a no-break group never needs a line feed.
    GraphicLayer* plain = engine->layer_manager->CreateLayer(12);
    plain->HomeTextCursor();
    // Skipping, so that a page-full wait would pass at once (and its page feed show).
    EXPECT_TRUE(Run("StrOut(12, \"a@m(2)bc\")\nLF(12)\nLF(12)\nStrOut(12, \"d\")\n", true));
    std::vector<const Sprite*> typed;
    for (int32_t i = 0; i < plain->sprite_count; ++i) {
        const Sprite* s = plain->sprites[static_cast<size_t>(i)];
        if (s != nullptr && s->kind == kSpriteText) typed.push_back(s);
    }
    ASSERT_EQ(typed.size(), 4u);  // no page feed cleared the first line
    EXPECT_EQ(typed[2]->y, 0);    // "c" is still on the first line
    EXPECT_EQ(typed[3]->x, 0);
    EXPECT_EQ(typed[3]->y, 48);
    EXPECT_FALSE(plain->page_full);
}

TEST_F(TextCommandsOutput, ReadTextIsTypedInTheAlreadyReadColour) {
    config->text_speed = 0;
    config->text_already_colour = 0x123456;
    engine->statement_already_read = 1;
    engine->PushFrame();
    ParameterArea params;
    params.SetText(0, 0, "ab");
    CommandStrOut(*engine, 1, params);
    // Later runs count as read anyway; the colour was decided on the first.
    engine->statement_already_read = 0;
    CommandStrOut(*engine, 1, params);
    const auto chars = Characters();
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0]->color, 0x123456u);
    EXPECT_EQ(chars[1]->color, 0x123456u);
    EXPECT_EQ(layer->text_color, 0xFFFFFFu);
}

TEST_F(TextCommandsOutput, ReadTextWithoutWaitIsShownAtOnce) {
    config->text_speed = 30;
    engine->already_no_wait_mode = 1;
    engine->statement_already_read = 1;
    engine->PushFrame();
    ParameterArea params;
    params.SetText(0, 0, "ab");
    CommandStrOut(*engine, 1, params);
    EXPECT_EQ(window->effect_running.load(), 1);
    CommandStrOut(*engine, 1, params);
    EXPECT_EQ(window->effect_running.load(), 0);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(Characters().size(), 2u);
}

}  // namespace
}  // namespace mirt::test
