// Selections with a player: text choices by mouse and keys, time limits, blocks run ahead,
// the numbering of choices and areas, the sub-menu, answers remembered as already chosen,
// and slot 0 and the snapshot taken at a choice.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/sprite.h"
#include "graphics/text/font_table.h"
#include "key_wait_fixture.h"
#include "platform/clock.h"
#include "script/save/save_image.h"
#include "script/save/save_slots.h"
#include "script/selection.h"
#include "script/text_output.h"
#include "shell/already_data.h"
#include "shell/byte_io.h"

namespace mirt::test {
namespace {

// The script runs on the test's own thread while the player's steps run on another. The steps
// therefore find the right moment by polling the wait's hook or a flag, and the final checks on
// flags and marks come after the player has been joined.
class SelectionTest : public KeyWaitFixture {
protected:
    void SetUp() override {
        KeyWaitFixture::SetUp();
        FontSlotDefinition d;
        d.face = "IPAGothic";
        d.height = 16;
        d.weight = 400;
        for (int slot = 0; slot < 10; ++slot) fonts_.DefineSlot(slot, d);
        out_ = std::make_unique<TextOutput>(*engine, fonts_);
        already_ = std::make_unique<AlreadyData>(prompts);
        // The engine gets a plain pointer, while the fixture keeps ownership. TearDown clears the
        // pointer before the member is destroyed.
        engine->already_data = already_.get();
    }
    void TearDown() override {
        // The player is joined first because its steps may still be using the engine and the
        // members released below.
        JoinPlayer();
        out_.reset();
        engine->already_data = nullptr;
        KeyWaitFixture::TearDown();
    }

    // Runs start.mts with the player's steps on their own thread; false when the watchdog
    // had to end a wait.
    bool RunWithPlayer(const std::string& source, std::function<void()> steps) {
        // The player has to start before the script, since RunStart returns only when the run is
        // over. With nullptr there is no player, and the script must come to its end unaided.
        if (steps) Play(std::move(steps));
        Watchdog watchdog(*config);
        RunStart(kPrelude + source);
        // The watchdog alone decides the result. What RunStart returns, whether the quit flag
        // ended the run, is not used.
        const bool fired = watchdog.Stop();
        JoinPlayer();
        return !fired;
    }
    void ClickAt(int x, int y) {
        Send(platform::kMsgMouseMove, 0, PointParam(x, y));
        Click(x, y);
    }
    // Waits for the next wait's hook (after the previous one went) and runs the action.
    bool WhenWaitingAgain(const std::function<void()>& action) {
        // The hook of the wait just answered may still be installed for a moment. Without this
        // check WhenWaiting could take it for the next wait, and the action would go to the wrong
        // one.
        if (!WaitUntil([this] { return !HookInstalled(); })) return false;
        return WhenWaiting(action);
    }
    int32_t Global(int n) const { return config->global_flag[static_cast<size_t>(n)]; }
    // The colours of the text sprites of layer 10 showing `wanted` (normal, then focused).
    std::vector<uint32_t> ColoursOf(const char* wanted) {
        // This is called from the player's thread while the script's thread is at its wait, so the
        // sprite table is read under the draw lock.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        std::vector<uint32_t> colours;
        for (int32_t i = 0; i < text->sprite_count; ++i) {
            const Sprite* s = text->sprites[static_cast<size_t>(i)];
            // Slots can be empty and sprites can have no text, so both are tested before the text
            // is compared.
            if (s != nullptr && s->text && *s->text == wanted) colours.push_back(s->color);
        }
        return colours;
    }

    // Runs a selection of the choices "a" and "b" and gives the colours of their sprites
    // while it waits; the player then chooses "a".
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> ColoursOfTwoChoices(const std::string& script) {
        // The steps capture this local by reference. That holds because RunWithPlayer joins the
        // player before it returns.
        std::pair<std::vector<uint32_t>, std::vector<uint32_t>> colours;
        EXPECT_TRUE(RunWithPlayer(script, [&] {
            WhenWaiting([&] {
                // The colours are read before the click, because the choices' sprites go away once
                // an answer is taken.
                colours.first = ColoursOf("a");
                colours.second = ColoursOf("b");
                ClickAt(30, 5);
            });
        }));
        return colours;
    }

    // Choices one under the other on the text window, 20 pixels apart: choice 0 covers
    // y -5 to 20, choice 1 15 to 40 (the higher number wins where they overlap).
    const std::string kPrelude = "SelectPosition(10, 0, 0, 0, 20)\n";
    // Declared before out_, which is built with a reference to it. Members are destroyed in
    // reverse order, so the table outlives its user.
    FontTable fonts_;
    std::unique_ptr<TextOutput> out_;
    std::unique_ptr<AlreadyData> already_;
};

// There is no player here: if the empty selection waited for input, only the watchdog could end it
// and RunWithPlayer would give false.
TEST_F(SelectionTest, AnEmptySelectEndsAtOnceAfterItsBlock) {
    ASSERT_TRUE(RunWithPlayer("Select() { }\nFlag[1] = 1\n", nullptr));
    EXPECT_EQ(engine->flags[1], 1);
}

TEST_F(SelectionTest, AClickOnATextChoiceRunsItsBlock) {
    ASSERT_TRUE(RunWithPlayer("Select() {\n"
                              "  Case(\"one\") { Flag[1] = 1 }\n"
                              "  Case(\"two\") { Flag[1] = 2 }\n"
                              "}\n"
                              "Flag[2] = 1\n",
                              [this] {
                                  // Outside every choice: region -1, nothing chosen, and the
                                  // choice waits again.
                                  WhenWaiting([this] { ClickAt(59, 61); });
                                  // A click that falls between the two waits is lost, so the
                                  // player clicks the second choice until it is taken.
                                  WaitUntil([this] {
                                      // Flag[2] is set after the selection, so the value 1 shows
                                      // that a click was taken and its block has run. The point
                                      // (30, 30) lies below choice 0, which ends at y 20, and
                                      // within choice 1, which covers 15 to 40.
                                      if (FlagNow(2) == 1) return true;
                                      ClickAt(30, 30);
                                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                      return false;
                                  });
                              }));
    EXPECT_EQ(engine->flags[1], 2);
    EXPECT_EQ(engine->flags[2], 1);
    // Three states count as gone: no sprites at all, an empty first slot, or a first sprite whose
    // group is 0.
    EXPECT_EQ(text->sprite_count == 0 || text->sprites[0] == nullptr || text->sprites[0]->group == 0, true)
        << "the choices' sprites are gone";
    EXPECT_EQ(config->skip_mode.load(), 0);
}

TEST_F(SelectionTest, KeysChooseToo) {
    // Down to the second choice and Return; then a typed key sequence.
    ASSERT_TRUE(RunWithPlayer("Select() {\n"
                              "  Case(\"one\") { Flag[1] = 1 }\n"
                              "  Case(\"two\") { Flag[1] = 2 }\n"
                              "}\n"
                              "Select() {\n"
                              "  KeyTableCase(65, 66) { Flag[2] = 7 }\n"
                              "  Case(\"x\") { Flag[2] = 8 }\n"
                              "}\n",
                              [this] {
                                  WhenWaiting([this] {
                                      Key(40);
                                      Key(40);
                                      Key(13);
                                  });
                                  // The second Select has a wait of its own. Keys 65 and 66 must
                                  // reach that one, in the order KeyTableCase lists them, so the
                                  // steps let the first wait's hook go before typing.
                                  WhenWaitingAgain([this] {
                                      Key(65);
                                      Key(66);
                                  });
                              }));
    EXPECT_EQ(engine->flags[1], 2);
    EXPECT_EQ(engine->flags[2], 7);
}

TEST_F(SelectionTest, ATimeLimitEndsWithNoChoice) {
    // The start is taken before the script is written and compiled, so the measured time can only
    // be longer than the limit. Only the lower bound is checked, as an upper one would depend on
    // the machine's load. The unsigned difference stays right if the tick count wraps.
    const uint32_t start = platform::TickCount();
    ASSERT_TRUE(RunWithPlayer("Select(300) {\n"
                              "  Case(\"one\") { Flag[1] = 1 }\n"
                              "  Case(\"two\") { Flag[1] = 2 }\n"
                              "}\n"
                              "Flag[2] = 1\n",
                              nullptr));
    EXPECT_GE(platform::TickCount() - start, 300u);
    EXPECT_EQ(engine->flags[1], 0);
    EXPECT_EQ(engine->flags[2], 1);
}

TEST_F(SelectionTest, ATimeInterruptBlockRunsAheadWhileTheChoicesStay) {
    ASSERT_TRUE(RunWithPlayer("Select() {\n"
                              "  Case(\"one\") { Flag[1] = 1 }\n"
                              "  TimeInterrupt(1000) { Flag[3] = 5 KeyWait() Flag[4] = 6 }\n"
                              "}\n",
                              [this] {
                                  WhenWaiting([this] {
                                      // No key or click has been sent yet. Flag[4] stands behind
                                      // the block's KeyWait, so it can become 6 only if that wait
                                      // does not hold the block up.
                                      ASSERT_TRUE(WaitUntil([this] { return FlagNow(4) == 6; }));
                                      ASSERT_TRUE(HookInstalled()) << "the choices are still offered";
                                      ClickAt(30, 5);
                                  });
                              }));
    EXPECT_EQ(engine->flags[3], 5);
    EXPECT_EQ(engine->flags[4], 6) << "the key wait of the block was passed over";
    EXPECT_EQ(engine->flags[1], 1);
    // The mode used while the block ran ahead must be off again when the selection is over.
    EXPECT_EQ(engine->look_ahead_mode, 0);
}

TEST_F(SelectionTest, NumbersCountChoicesTimedBlocksAndTheAreasOfTheMask) {
    // 51 is 32 + 16 + 2 + 1, so four bits are set and four areas are numbered.
    AreaLayer(20);
    // Mask 0x33: history, window erase, skip and auto. Case2 with 0 takes no number,
    // TimeInterrupt takes one: 1 choice + 1 timed block + 4 areas = 6 numbers.
    ASSERT_TRUE(RunWithPlayer("AreaSetSkip(20, 0, 0, 10, 10)\n"
                              "SelectFunctionSet(51)\n"
                              "SelectID(7)\n"
                              "Select() {\n"
                              "  Case2(0, \"hidden\") { Flag[1] = 9 }\n"
                              "  Case(\"one\") { Flag[1] = 1 }\n"
                              "  TimeInterrupt(100000) { }\n"
                              "}\n"
                              "GlobalFlag[1] = SelectID()\n",
                              [this] {
                                  WhenWaiting([this] {
                                      // (5, 5) lies in both the 10 by 10 skip area and the choice,
                                      // and the area takes the click. Once skip mode shows that it
                                      // was handled, (30, 15) lies outside the area and reaches
                                      // the choice.
                                      ClickAt(5, 5);  // the skip area lies over the choice
                                      ASSERT_TRUE(WaitUntil([this] { return config->skip_mode.load() == 1; }));
                                      ClickAt(30, 15);
                                  });
                              }));
    EXPECT_EQ(engine->flags[1], 1);
    EXPECT_EQ(Global(1), -1) << "the identifier served one selection";
    // The same name is looked up with two sizes. Size 4 gives the word that holds the length of
    // the marks array, and that length, here 6, gives the array itself.
    const ReadMark* size = already_->FindMarks(".SELECT:7", 4);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(ReadMarkWord(size), 6u);
    const ReadMark* marks = already_->FindMarks(".SELECT:7", 6);
    ASSERT_NE(marks, nullptr);
    // Number 0 is the choice "one", since the hidden Case2 took none, and number 1 is the timed
    // block, which was not the answer.
    EXPECT_EQ(marks[0], 1);
    EXPECT_EQ(marks[1], 0);
}

// Button 6 must neither be offered nor use up a number. If it did take one, the right button would
// be number 1 and the mark below would be in the wrong place.
TEST_F(SelectionTest, AMouseKeyCaseOfAnUnknownButtonOffersNothing) {
    ASSERT_TRUE(RunWithPlayer("SelectID(8)\n"
                              "Select() {\n"
                              "  MouseKeyCase(6) { Flag[1] = 6 }\n"
                              "  MouseKeyCase(2) { Flag[1] = 2 }\n"
                              "}\n",
                              [this] { WhenWaiting([this] { RightClick(); }); }));
    EXPECT_EQ(engine->flags[1], 2);
    // The length is read from the size word first, because the array is found only under its exact
    // size.
    const ReadMark* marks = already_->FindMarks(".SELECT:8", ReadMarkWord(already_->FindMarks(".SELECT:8", 4)));
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks[0], 1) << "the right button took number 0";
}

// The right click ends the first wait and runs the menu once, which GlobalFlag[1] counts. The
// selection then waits anew, and only the second step's click answers it.
TEST_F(SelectionTest, TheSubMenuRunsAndTheSelectionIsOfferedAgain) {
    WriteScript("menu.mts", "GlobalFlag[1] = GlobalFlag[1] + 1\n");
    ASSERT_TRUE(RunWithPlayer("SubMenuScript(\"menu.mts\")\n"
                              "SubMenuEnableMode(1)\n"
                              "MouseSelectFunctionSet(4)\n"
                              "MouseSelect() {\n"
                              "  Case(\"one\") { Flag[1] = 1 }\n"
                              "}\n",
                              [this] {
                                  WhenWaiting([this] { RightClick(); });
                                  WhenWaitingAgain([this] { ClickAt(30, 5); });
                              }));
    EXPECT_EQ(Global(1), 1);
    EXPECT_EQ(engine->flags[1], 1);
    EXPECT_TRUE(game_.Exists("savedata.---")) << "the snapshot taken before the sub-menu";
    EXPECT_TRUE(game_.Exists("savedata.000"));
}

TEST_F(SelectionTest, AChosenAnswerIsDrawnInTheAlreadyChosenColoursNextTime) {
    // Of these values, 2 and 1 come back as the normal and focused colours of a fresh choice, 4
    // and 3 as those of one chosen before.
    const std::string script = "SelectMode(0, 1, 2, 3, 4)\n"
                               "SelectID(5)\n"
                               "Select() {\n"
                               "  Case(\"a\") { Flag[1] = 1 }\n"
                               "  Case(\"b\") { Flag[1] = 2 }\n"
                               "}\n";
    std::vector<uint32_t> first_b;
    ASSERT_TRUE(RunWithPlayer(script, [&] {
        WhenWaiting([&] {
            first_b = ColoursOf("b");
            ClickAt(30, 30);
        });
    }));
    EXPECT_EQ(first_b, (std::vector<uint32_t>{2, 1}));
    // This run reads the colours before it chooses "a", so "a" still counts as fresh here. Its
    // mark is made by the click that follows.
    const auto [again_a, again_b] = ColoursOfTwoChoices(script);
    EXPECT_EQ(again_a, (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(again_b, (std::vector<uint32_t>{4, 3})) << "the already-chosen colours";
    // Already.dat keeps the marks for the next start of the game.
    ASSERT_TRUE(already_->Write());
    // The second store shares nothing with the first but the file, so the marks found in it must
    // have been written and read back.
    AlreadyData next_start(prompts);
    ASSERT_TRUE(next_start.Read());
    EXPECT_TRUE(SelectAlreadyCheck(next_start, 5, 1));
    EXPECT_TRUE(SelectAlreadyCheck(next_start, 5, 0)) << "the second run chose the first answer";
}

// The script has no SelectID, so the selection is not given an identifier of its own. With the
// setting on, the first run's answer must still be known when the same source runs again.
TEST_F(SelectionTest, WithSelectIDAutoSetTheReadMarksTellWhatWasChosen) {
    config->select_id_auto_set = 1;
    const std::string script = "SelectMode(0, 1, 2, 3, 4)\n"
                               "Select() {\n"
                               "  Case(\"a\") { Flag[1] = 1 }\n"
                               "  Case(\"b\") { Flag[1] = 2 }\n"
                               "}\n";
    ASSERT_TRUE(RunWithPlayer(script, [&] { WhenWaiting([&] { ClickAt(30, 5); }); }));
    const auto [again_a, again_b] = ColoursOfTwoChoices(script);
    EXPECT_EQ(again_a, (std::vector<uint32_t>{4, 3}));
    EXPECT_EQ(again_b, (std::vector<uint32_t>{2, 1}));
}

TEST_F(SelectionTest, SlotZeroRestartsTheSelection) {
    ASSERT_TRUE(RunWithPlayer("Flag[1] = 3\n"
                              "Select() {\n"
                              "  Case(\"one\") { Flag[2] = Flag[2] + 1 }\n"
                              "}\n"
                              "Flag[1] = 4\n",
                              [this] { WhenWaiting([this] { ClickAt(30, 5); }); }));
    EXPECT_EQ(engine->flags[1], 4);
    const std::optional<std::vector<uint8_t>> zero = game_.Read("savedata.000");
    ASSERT_TRUE(zero.has_value());
    const std::optional<SaveImage> image = ParseSaveImage(*zero, SaveReadOptions{});
    ASSERT_TRUE(image.has_value());
    // Only start.mts was running when the slot was written, so there is one frame. Its position
    // must be at the Select command itself, because a load has to offer the choices from the
    // start.
    ASSERT_EQ(image->state.frames.size(), 1u);
    const FrameSaveImage& frame = image->state.frames[0];
    const CompiledScript& script = *frame.script;
    EXPECT_STREQ(script.TokenName(script.code[static_cast<size_t>(frame.position())]), "Select");

    // Loading it offers the same choice again.
    engine->flags[2] = 50;
    config->load_slot = 0;
    config->load_request = 1;
    // RunWithPlayer is not used here, since it would write start.mts and start it anew. The
    // interpreter is entered directly so that the pending load request decides where the run goes
    // on.
    Play([this] { WhenWaiting([this] { ClickAt(30, 5); }); });
    Watchdog watchdog(*config);
    engine->RunInterpreter();
    EXPECT_FALSE(watchdog.Stop());
    JoinPlayer();
    EXPECT_EQ(engine->flags[2], 1) << "Flag[2] came back as 0 and the choice ran again";
    // The load brings back the 3 from before the selection, so the 4 shows that the script went on
    // past it a second time.
    EXPECT_EQ(engine->flags[1], 4);
}

// Both faulty lines report a box without ending the selection. The assignment of a text to Flag[2]
// is passed over, and the choice whose text lies outside the string table can still be clicked.
TEST_F(SelectionTest, AssignmentsInTheBlockAreEvaluatedAsItIsRead) {
    ASSERT_TRUE(RunWithPlayer("Select() {\n"
                              "  Flag[1] = 5\n"
                              "  Flag[2] = \"text\"\n"
                              "  Case(String[70000]) { Flag[3] = 1 }\n"
                              "}\n",
                              [this] { WhenWaiting([this] { ClickAt(30, 5); }); }));
    EXPECT_EQ(engine->flags[1], 5);
    EXPECT_EQ(engine->flags[3], 1);
    std::vector<std::string> captions;
    // Caption and text are joined so that one search checks the pair, whatever other boxes were
    // shown and in whatever order.
    for (const auto& box : RuntimeBoxes()) captions.push_back(box.caption_cp932 + "|" + box.text_cp932);
    EXPECT_NE(std::find(captions.begin(), captions.end(), "Select Error|Select Calculate To String"), captions.end());
    EXPECT_NE(std::find(captions.begin(), captions.end(),
                        "NomalFlag Out Of Area Error|StringTable Out Of Area\n\n  StringFlag[70000]"),
              captions.end());
}

// The menu saves slot 2, raises GlobalFlag[4] from 0 to 1 and then loads slot 2. The run must come
// back at the KeyWait of start.mts, where the click lets it copy Flag[1].
TEST_F(SelectionTest, ASnapshotFromAKeyWaitsSubMenuResumesAtTheWait) {
    WriteScript("menu.mts", "SaveDataSave(2, \"from menu\")\n"
                            "GlobalFlag[4] = GlobalFlag[4] + 1\n"
                            "if (GlobalFlag[4] = 1) { SaveDataLoad(2) }\n");
    ASSERT_TRUE(RunWithPlayer("SubMenuScript(\"menu.mts\")\n"
                              "SubMenuEnableMode(1)\n"
                              "Flag[1] = 4\n"
                              "KeyWait()\n"
                              "GlobalFlag[3] = Flag[1]\n",
                              [this] {
                                  WhenWaiting([this] { RightClick(); });
                                  WhenWaitingAgain([this] { Click(); });
                              }));
    // If the load resumed inside the menu, after its save, the count would reach 2. If it brought
    // back the global flags, the count would be 0.
    EXPECT_EQ(Global(4), 1);
    EXPECT_EQ(Global(3), 4);
    std::string comment;
    ASSERT_TRUE(SlotComment(*config, 2, comment));
    EXPECT_EQ(comment, "from menu");
}

TEST(SelectAlreadyMarks, LookUpWithoutMakingAndGrowKeepingTheOldMarks) {
    platform::ScriptedPrompts prompts;
    AlreadyData store(prompts);
    EXPECT_FALSE(SelectAlreadyCheck(store, 3, 0));
    EXPECT_EQ(store.RecordCount(), 0u) << "a look-up makes nothing";
    SelectAlreadySet(store, 3, 2, 1, 1);
    // Two answers would need only two bytes. An array of four would be looked up with the same
    // name and size as the size word, and five keeps the two apart.
    EXPECT_EQ(ReadMarkWord(store.FindMarks(".SELECT:3", 4)), 5u) << "at least five bytes";
    EXPECT_TRUE(SelectAlreadyCheck(store, 3, 1));
    EXPECT_FALSE(SelectAlreadyCheck(store, 3, 0));
    EXPECT_FALSE(SelectAlreadyCheck(store, 3, 5)) << "beyond the array is not chosen";
    // Nine answers do not fit in the five bytes, so the array has to grow. Index 8 is the last of
    // the new one.
    SelectAlreadySet(store, 3, 9, 8, 1);
    EXPECT_TRUE(SelectAlreadyCheck(store, 3, 1)) << "the old marks moved to the larger array";
    EXPECT_TRUE(SelectAlreadyCheck(store, 3, 8));
    // A size word from a file that names no array of that size is no mark.
    WriteMarkWord(store.GetMarks(".SELECT:4", 4), 1000000);
    EXPECT_FALSE(SelectAlreadyCheck(store, 4, 0));
    const size_t records = store.RecordCount();
    EXPECT_FALSE(SelectAlreadyCheck(store, 4, 999999));
    EXPECT_EQ(store.RecordCount(), records);
}

}  // namespace
}  // namespace mirt::test
