// Opening the history viewer from a key wait: the history key, PageUp and the wheel open
// it and the key wait goes on once it closes; not while the text windows are hidden and
// not from an area script, where the same input ends the key wait.
#include <gtest/gtest.h>

#include <functional>

#include "history_viewer_fixture.h"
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

}  // namespace
}  // namespace mirt::test
