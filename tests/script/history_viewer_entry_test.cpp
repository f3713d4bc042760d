// Opening the history viewer from a key wait or a selection: the history key, PageUp and
// the wheel open it and the wait goes on once it closes; from a key wait not while the
// text windows are hidden and not from an area script, where the same input ends it.
#include <gtest/gtest.h>

#include <functional>

#include "history_viewer_fixture.h"
#include "graphics/layers/sprite.h"
#include "script/script_frame.h"

namespace mirt::test {
namespace {

class HistoryFromKeyWait : public HistoryViewerFixture {
protected:
    void SetUp() override {
        HistoryViewerFixture::SetUp();
        RecordPage("P0");
        RecordPage("P1");
        Type("NOW");
        frame = engine->PushFrame();
    }
    ScriptFrame* frame = nullptr;
};

TEST_F(HistoryFromKeyWait, TheHistoryKeysAndTheWheelOpenTheViewerAndTheWaitGoesOn) {
    const std::vector<std::pair<const char*, std::function<void(HistoryFromKeyWait&)>>> openers = {
        {"Left", [](HistoryFromKeyWait& t) { t.Key(kKeyLeft); }},
        {"Up", [](HistoryFromKeyWait& t) { t.Key(kKeyUp); }},
        {"PageUp", [](HistoryFromKeyWait& t) { t.Key(kKeyPageUp); }},
        {"wheel up", [](HistoryFromKeyWait& t) { t.Wheel(true); }},
    };
    for (const auto& [name, open] : openers) {
        SCOPED_TRACE(name);
        bool viewed = false;
        bool waited_again = false;
        Play([&, open = open] {
            ASSERT_TRUE(Showing("NOW"));
            open(*this);
            viewed = Showing("P1");
            Click();  // closes the viewer
            waited_again = Showing("NOW");
            Click();  // ends the key wait
        });
        EXPECT_TRUE(RunKeyWait());
        EXPECT_TRUE(viewed);
        EXPECT_TRUE(waited_again);
    }
}

TEST_F(HistoryFromKeyWait, HiddenTextWindowsOrAnAreaScriptEndTheWaitInstead) {
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden);
        layer->SetVisible(!hidden);
        frame->area_script = hidden ? 0 : 1;
        Play([&] {
            ASSERT_TRUE(WaitUntil([&] { return HookInstalled(); }));
            Key(kKeyLeft);
        });
        EXPECT_TRUE(RunKeyWait());
        EXPECT_EQ(Shown(), "NOW");
    }
}

// A choice visible on the text window, by its text.
bool ChoiceShown(const GraphicLayer* layer, const std::string& choice) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    for (int32_t i = 0; i < layer->sprite_count; ++i) {
        const Sprite* s = layer->sprites[static_cast<size_t>(i)];
        if (s != nullptr && s->visible && s->text && *s->text == choice) return true;
    }
    return false;
}

// The middle of a choice's sprite (the layer is at the origin).
std::pair<int, int> ChoiceCentre(const GraphicLayer* layer, const std::string& choice) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    for (int32_t i = 0; i < layer->sprite_count; ++i) {
        const Sprite* s = layer->sprites[static_cast<size_t>(i)];
        if (s != nullptr && s->text && *s->text == choice) return {s->x + s->width / 2, s->y + s->height / 2};
    }
    return {0, 0};
}

TEST_F(HistoryFromKeyWait, TheSameInputsOpenItFromASelectionAndTheChoiceStaysOffered) {
    const std::vector<std::pair<const char*, std::function<void(HistoryFromKeyWait&)>>> openers = {
        {"Left", [](HistoryFromKeyWait& t) { t.Key(kKeyLeft); }},
        {"PageUp", [](HistoryFromKeyWait& t) { t.Key(kKeyPageUp); }},
        {"wheel up", [](HistoryFromKeyWait& t) { t.Wheel(true); }},
    };
    for (const auto& [name, open] : openers) {
        SCOPED_TRACE(name);
        bool viewed = false;
        bool offered_again = false;
        Play([&, open = open] {
            ASSERT_TRUE(WaitingWith([&] { return ChoiceShown(layer, "two"); }));
            open(*this);
            viewed = Showing("P1") && !ChoiceShown(layer, "two");
            Click();  // closes the viewer
            offered_again = WaitingWith([&] { return ChoiceShown(layer, "two"); });
            const auto [x, y] = ChoiceCentre(layer, "two");
            Click(x, y);
        });
        engine->PopAllFrames();
        EXPECT_TRUE(RunBounded(*config, [&] {
            RunStart("SelectPosition(10, 0, 0, 0, 20)\n"
                     "SelectFunctionSet(1793)\n"  // the history area, its two keys and the wheel
                     "Select() {\n"
                     "  Case(\"one\") { Flag[1] = 1 }\n"
                     "  Case(\"two\") { Flag[1] = 2 }\n"
                     "}\n");
        }));
        EXPECT_TRUE(viewed);
        EXPECT_TRUE(offered_again);
        EXPECT_EQ(engine->flags[1], 2);
        engine->flags[1] = 0;
    }
}

}  // namespace
}  // namespace mirt::test
