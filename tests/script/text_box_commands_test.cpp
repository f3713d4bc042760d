// The text-entry box commands on a game window with its window thread: TextBoxSet with
// three, four and five parameters, a second box replacing the first, TextBoxDelete, the
// text read and set while there is no box, and the text read and set by the script thread
// while the player types on the window thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "graphics/window/window_base.h"
#include "platform/game_window.h"
#include "platform/window.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script_run_fixture.h"
#include "ui/text_box.h"

namespace mirt::test {
namespace {

class TextBoxCommands : public ScriptRunFixture {
protected:
    void SetUp() override {
        ScriptRunFixture::SetUp();
        platform::InitWindowSystem();
        window.SetConfig(config.get());
        ASSERT_TRUE(window.Create());
        BindLayerCommandScreen(*engine, LayerCommandScreen{&window, nullptr});
        engine->layer_manager = window.layer_manager();
    }
    void TearDown() override {
        BindLayerCommandScreen(*engine, LayerCommandScreen{});
        engine->layer_manager = nullptr;
        window.text_box.reset();
        window.Destroy();
        platform::ShutdownWindowSystem();
        ScriptRunFixture::TearDown();
    }
    TextBox* Box() { return dynamic_cast<TextBox*>(window.text_box.get()); }
    std::string StringValue(int i) { return engine->strings[static_cast<size_t>(i)].value_or("<unset>"); }

    WindowBase window;
};

TEST_F(TextBoxCommands, SetWithThreeFourAndFiveParametersReplacementAndDelete) {
    ASSERT_TRUE(RunStart("TextBoxSet(10, 20, 100)\n"));
    EXPECT_EQ(Box(), nullptr);
    ASSERT_TRUE(RunStart("TextBoxSet(10, 20, 100, 24)\nTextBoxStringSet(\"first\")\n"));
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->settings().colour, 0u);
    EXPECT_EQ(Box()->settings().x, 10);
    EXPECT_EQ(Box()->settings().height, 24);
    EXPECT_EQ(Box()->text(), "first");
    EXPECT_TRUE(Box()->has_keyboard());
    ASSERT_TRUE(RunStart("TextBoxSet(30, 40, 120, 20, 16777215)\nString[1] = TextBoxStringGet()\n"));
    EXPECT_EQ(Box()->settings().colour, 0xFFFFFFu);
    EXPECT_EQ(Box()->settings().x, 30);
    EXPECT_EQ(StringValue(1), "");  // the first box's text went with it
    EXPECT_TRUE(platform::IsGameWindowTextInputActive(window.window.load()));
    ASSERT_TRUE(RunStart("TextBoxDelete()\nString[2] = TextBoxStringGet()\nTextBoxStringSet(\"x\")\n"
                         "TextBoxDelete()\n"));
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(StringValue(2), "");  // no box: an empty text, not an empty value
    EXPECT_FALSE(platform::IsGameWindowTextInputActive(window.window.load()));
}

TEST_F(TextBoxCommands, TheScriptReadsAndSetsTheTextWhileThePlayerTypes) {
    ASSERT_TRUE(RunStart("TextBoxSet(0, 0, 600, 24)\n"));
    ASSERT_NE(Box(), nullptr);
    // The script thread sets and reads the text over and over while this thread, the window
    // thread, delivers what the player types.
    WriteScript("start.mts",
                "Flag[1] = 0\n"
                "again\n"
                "TextBoxStringSet(\"ab\")\n"
                "String[1] = TextBoxStringGet()\n"
                "Flag[1] = Flag[1] + 1\n"
                "if (Flag[1] < 200) { ScriptJump(again) }\n");
    std::atomic<bool> done{false};
    std::thread script([&] {
        engine->RunScriptFile("start.mts");
        engine->RunInterpreter();
        done = true;
    });
    const platform::WindowHandle handle = window.window.load();
    while (!done.load()) {
        platform::InjectTextInput(handle, "x");
        platform::PumpMessagesUntil([&] { return done.load(); }, 1);
    }
    script.join();
    EXPECT_EQ(engine->flags[1], 200);
    // What was read is what the script set, after whatever the player typed since (the
    // caret stands at the start after a set).
    const std::string last = StringValue(1);
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(last.substr(last.size() - 2), "ab");
    EXPECT_EQ(last.find_first_not_of('x'), last.size() - 2);
}

}  // namespace
}  // namespace mirt::test
