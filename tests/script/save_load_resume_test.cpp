// Where a game goes on after a load: the interpreter loads the requested slot between
// statements, and the frames resume where the save was made.
#include <gtest/gtest.h>

#include "graphics/text/font_table.h"
#include "script/save/save_slots.h"
#include "script/text_output.h"
#include "script_run_fixture.h"
#include "shell/system_config.h"

namespace mirt::test {
namespace {

class SaveLoadResumeTest : public ScriptRunFixture {
protected:
    void SetUp() override {
        ScriptRunFixture::SetUp();
        out_ = std::make_unique<TextOutput>(*engine, fonts_);
    }
    void TearDown() override {
        // The text output refers to the engine that the base class provides, so it goes before the
        // base takes that down.
        out_.reset();
        ScriptRunFixture::TearDown();
    }
    // Global flags live in the configuration and a load does not set them back, unlike Flag. That
    // lets the scripts below count how often a statement has run.
    int32_t Global(int n) const { return config->global_flag[static_cast<size_t>(n)]; }

    FontTable fonts_;
    std::unique_ptr<TextOutput> out_;
};

// First pass: GlobalFlag[1] becomes 1, GlobalFlag[2] becomes 0 * 100 + 7 = 7, and the load is
// requested. Second pass: GlobalFlag[1] becomes 2, GlobalFlag[2] becomes 7 * 100 + 7 = 707, and
// the condition no longer holds, so the script ends. Had Flag[5] stayed 99, the result would be
// 799.
TEST_F(SaveLoadResumeTest, AScriptSaveResumesAtItsSaveStatement) {
    EXPECT_TRUE(RunStart("Flag[5] = 7\n"
                         "SaveDataSave(1, \"here\")\n"
                         "GlobalFlag[1] = GlobalFlag[1] + 1\n"
                         "GlobalFlag[2] = GlobalFlag[2] * 100 + Flag[5]\n"
                         "Flag[5] = 99\n"
                         "if (GlobalFlag[1] = 1) { SaveDataLoad(1) }\n"
                         "GlobalFlag[3] = 1\n"));
    EXPECT_EQ(Global(1), 2) << "the statements after the save ran again";
    EXPECT_EQ(Global(2), 707) << "Flag[5] came back as it was at the save";
    EXPECT_EQ(Global(3), 1);
    std::string comment;
    ASSERT_TRUE(SlotComment(*config, 1, comment));
    EXPECT_EQ(comment, "here");
}

// The save is made inside sub with the caller's frame below it. After the load sub goes on behind
// its save, GlobalFlag[1] becomes 2, and Return has to find the restored caller, which then counts
// GlobalFlag[4] up to 2.
TEST_F(SaveLoadResumeTest, TwoFramesDeepTheCallerGoesOnAfterReturn) {
    EXPECT_TRUE(RunStart("ScriptCall(sub)\n"
                         "GlobalFlag[4] = GlobalFlag[4] + 1\n"
                         "if (GlobalFlag[1] = 1) { SaveDataLoad(1) }\n"
                         "GlobalFlag[5] = 1\n"
                         "ScriptJump(finish)\n"
                         "sub\n"
                         "SaveDataSave(1)\n"
                         "GlobalFlag[1] = GlobalFlag[1] + 1\n"
                         "Return()\n"
                         "finish\n"));
    EXPECT_EQ(Global(1), 2) << "resumed inside the called frame";
    EXPECT_EQ(Global(4), 2) << "and returned to its caller";
    EXPECT_EQ(Global(5), 1);
    EXPECT_EQ(engine->top_frame, nullptr);
}

TEST_F(SaveLoadResumeTest, ADamagedSlotLeavesTheGameRunning) {
    // 300 bytes are more than the 72-byte header, so the file is refused for its content and not
    // just for being short.
    game_.Write("savedata.003", std::string(300, 'x'));
    EXPECT_TRUE(RunStart("Flag[1] = 5\n"
                         "SaveDataLoad(3)\n"
                         "GlobalFlag[1] = Flag[1]\n"));
    EXPECT_EQ(Global(1), 5);
    // The request is cleared even though the load failed; left standing, it would be taken up
    // again between later statements.
    EXPECT_EQ(config->load_request.load(), 0);
}

TEST_F(SaveLoadResumeTest, SlotZeroAndTheSnapshotDoNotOutliveTheProgram) {
    game_.Write("savedata.000", std::string("old"));
    game_.Write("savedata.---", std::string("old"));
    game_.Write("savedata.001", std::string("kept"));
    // None of the three files is a real save: what is deleted goes by the name alone.
    DeleteSelectionSaves(*config);
    EXPECT_FALSE(game_.Exists("savedata.000"));
    EXPECT_FALSE(game_.Exists("savedata.---"));
    EXPECT_TRUE(game_.Exists("savedata.001"));
}

}  // namespace
}  // namespace mirt::test
