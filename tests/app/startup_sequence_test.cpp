// The start-up and shutdown sequence in this process, with scripted prompts and a
// System.dat writer that can be made to fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "graphics/text/font_table.h"
#include "shell/already_data.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/instance_guard.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "shell/instance_name.h"
#include "app/process_objects.h"
#include "app/startup.h"
#include "shell/system_config.h"
#include "shell/system_data.h"
#include "shell/thread_object.h"
#include "support/game_images.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

constexpr char kFileAccessCaption[] = "\x83t\x83@\x83" "C\x83\x8B\x83" "A\x83N\x83Z\x83X Error";
constexpr char kSystemFileWriteCaption[] = "SystemFile Write Error";

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

class StartupSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(game_.path());
        game_.Write("start.mts", "Flag[1] = 1\n");
        game_.Write("system.mtg", test::SystemImageMtg());
        platform::SetPrompts(&prompts_);  // before the objects: they keep the prompts
        objects_ = std::make_unique<ProcessObjects>();
        objects_->system_data().SetRetry({1, 0});
    }
    void TearDown() override {
        platform::ShutdownWindowSystem();
        objects_.reset();
        platform::SetPrompts(nullptr);
        std::filesystem::current_path(old_dir_);
    }

    // System.dat writes: the first `good` succeed, every later one fails.
    void FailWritesAfter(int good) {
        objects_->system_data().SetFileWriter([this, good](const std::string& path, const std::vector<uint8_t>& bytes) {
            script_ran_at_last_write_ = objects_->script_thread().IsRunning();
            if (++writes_ > good) {
                platform::SetLastErrorCode(13);
                return false;
            }
            return platform::ReplaceFileAtomically(path, bytes);
        });
    }

    // Ends the message loop with `code` once the engine has set GlobalFlag[0] (its scripts
    // do just before the wait the loop is to end in), `settle_ms` later.
    std::thread EndLoopOnceFlagged(int code, uint32_t settle_ms) {
        return std::thread([this, code, settle_ms] {
            // The configuration is reset by the start-up: it is looked at only once the
            // script thread runs, and then through the engine's own relaxed stores.
            for (int i = 0; i < 2000 && !objects_->script_thread().IsRunning(); ++i) platform::SleepMs(10);
            std::atomic_ref<int32_t> flagged(objects_->config().global_flag[0]);
            for (int i = 0; i < 20000 && flagged.load(std::memory_order_relaxed) == 0; ++i) platform::SleepMs(1);
            platform::SleepMs(settle_ms);
            platform::PostQuit(code);
        });
    }

    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (const auto& box : prompts_.Boxes()) captions.push_back(box.caption_cp932);
        return captions;
    }

    test::TempGame game_;
    std::filesystem::path old_dir_;
    platform::ScriptedPrompts prompts_;
    std::unique_ptr<ProcessObjects> objects_;
    std::atomic<int> writes_{0};
    std::atomic<bool> script_ran_at_last_write_{false};
};

TEST_F(StartupSequenceTest, NormalRunWritesSystemDatThreeTimesAndEndsWithZero) {
    FailWritesAfter(100);
    EXPECT_EQ(RunApplication(*objects_, "mirt"), 0);
    // Start-up test write, the host window's kMsgDestroy, shutdown.
    EXPECT_EQ(writes_, 3);
    EXPECT_EQ(objects_->config().host_destroyed.load(), 1);
    EXPECT_TRUE(prompts_.Boxes().empty());
    EXPECT_FALSE(objects_->instance_guard().IsHeld());
    EXPECT_FALSE(objects_->script_thread().IsRunning());
}

TEST_F(StartupSequenceTest, LoopEndedElsewhereShutsDownWithoutWaitingForTheScriptThreadForever) {
    game_.Write("start.mts", "GlobalFlag[0] = 1\nWait(60000)\n");
    game_.Write("system.mtg", test::SystemImageMtg());
    FailWritesAfter(100);
    // The loop ends while the engine still waits (as when another window ends it): the
    // shutdown writes the files, waits a bounded time and leaves the thread running.
    // The engine marks GlobalFlag[0] just before its long wait, however busy the machine.
    std::thread ender = EndLoopOnceFlagged(7, 100);
    EXPECT_EQ(RunApplication(*objects_, "mirt"), 7);
    ender.join();
    EXPECT_EQ(writes_, 2);  // start-up and shutdown; the host window was not asked
    EXPECT_TRUE(script_ran_at_last_write_);  // written after the bounded stop ran out
    EXPECT_FALSE(objects_->instance_guard().IsHeld());

    // Let the engine end before the objects go.
    objects_->config().quit_flag = 1;
    EXPECT_EQ(objects_->script_thread().Stop(20000), platform::kWaitSignalled);
}

TEST_F(StartupSequenceTest, ReadMarksTheEngineSetsAfterTheLoopEndedReachAlreadyDat) {
    // Words: GlobalFlag[0] = 1 (0-3), Wait(300) (4-6), Flag[1] = 1 (7-10); a statement
    // marks its first words (the target and the command).
    game_.Write("start.mts", "GlobalFlag[0] = 1\nWait(300)\nFlag[1] = 1\n");
    FailWritesAfter(100);
    // The loop ends while the engine waits; the engine then runs its last statement
    // within the script thread's bounded stop, and that mark is in the file.
    std::thread ender = EndLoopOnceFlagged(3, 0);
    EXPECT_EQ(RunApplication(*objects_, "mirt"), 3);
    ender.join();
    EXPECT_FALSE(objects_->script_thread().IsRunning());
    AlreadyData stored(prompts_);
    ASSERT_TRUE(stored.Read());
    const ReadMark* marks = stored.GetMarks("start.mts", 11);
    std::vector<uint8_t> seen;
    for (int i = 0; i < 11; ++i) seen.push_back(marks[i].load());
    EXPECT_EQ(seen, (std::vector<uint8_t>{1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0}));
}

TEST_F(StartupSequenceTest, ShutdownWriteFailureAsksRetryOrCancel) {
    FailWritesAfter(2);
    // Each failed write first shows its own box (Cancel), then the shutdown box:
    // Retry once, then Cancel.
    prompts_.QueueAnswer(platform::kAnswerCancel);
    prompts_.QueueAnswer(platform::kAnswerRetry);
    prompts_.QueueAnswer(platform::kAnswerCancel);
    prompts_.QueueAnswer(platform::kAnswerCancel);
    EXPECT_EQ(RunApplication(*objects_, "mirt"), 0);
    const std::vector<std::string> expected{"File Access Error", kFileAccessCaption, "File Access Error",
                                            kFileAccessCaption};
    EXPECT_EQ(Captions(), expected);
    const auto boxes = prompts_.Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[1].style, 0x70035u);
    EXPECT_EQ(boxes[1].owner, platform::kNoWindow);
    EXPECT_EQ(writes_, 4);
}

TEST_F(StartupSequenceTest, FileWriteFalseContinueShowsNoShutdownBox) {
    game_.Write("default.ini", "FileWriteFalseContinue = 1\r\n");
    FailWritesAfter(0);
    EXPECT_EQ(RunApplication(*objects_, "mirt"), 0);
    EXPECT_TRUE(prompts_.Boxes().empty());
    EXPECT_EQ(objects_->config().host_destroyed.load(), 1);  // the game did run
}

TEST_F(StartupSequenceTest, StartupWriteFailureEndsWithTheBoxAndReleasesTheToken) {
    FailWritesAfter(0);
    prompts_.QueueAnswer(platform::kAnswerCancel);  // the writer's own box
    EXPECT_EQ(RunApplication(*objects_, "mirt"), 0);
    const auto boxes = prompts_.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption_cp932, kSystemFileWriteCaption);
    EXPECT_EQ(boxes[1].style, 0x10u);
    EXPECT_EQ(objects_->config().host_window, platform::kNoWindow);  // went no further
    platform::InstanceGuard other;
    EXPECT_EQ(other.Acquire(CurrentInstanceName()), platform::InstanceAcquire::kAcquired);
}

TEST_F(StartupSequenceTest, SecondInstanceInTheSameFolderIsRefusedBeforeReadingFiles) {
    platform::InstanceGuard first;
    ASSERT_EQ(first.Acquire(CurrentInstanceName()), platform::InstanceAcquire::kAcquired);
    game_.Write("default.ini", "WindowSize = 800, 600\r\n");
    EXPECT_EQ(RunApplication(*objects_, "mirt"), 0);
    ASSERT_EQ(prompts_.Boxes().size(), 1u);
    EXPECT_EQ(prompts_.Boxes()[0].caption_cp932, "\x82Q\x8F" "d\x8BN\x93\xAE Error");
    EXPECT_EQ(prompts_.Boxes()[0].style, 0x30u);
    EXPECT_EQ(objects_->config().window_width, 640);  // default.ini was not read
    EXPECT_FALSE(game_.Exists("System.dat"));
}

TEST_F(StartupSequenceTest, AnUnavailableInstanceLockStillRunsTheGame) {
    const char* old_tmp = std::getenv("TMPDIR");
    const std::string saved = old_tmp ? old_tmp : "";
    ASSERT_EQ(setenv("TMPDIR", "/nonexistent-mirt-lock-folder", 1), 0);
    FailWritesAfter(100);
    const int result = RunApplication(*objects_, "mirt");
    if (old_tmp) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(prompts_.Boxes().empty());  // no duplicate-start box
    EXPECT_EQ(objects_->config().host_destroyed.load(), 1);  // the game did run
    EXPECT_EQ(writes_, 3);
}

TEST_F(StartupSequenceTest, SystemConfigDialogResultGoesIntoSystemDat) {
    struct Case {
        const char* command_line;
        std::vector<platform::SystemConfigDialogStep> steps;
        uint32_t draw_mode, keep_resolution, wait_vblank;
        size_t dialogs;
    };
    using Kind = platform::SystemConfigDialogStep::Kind;
    const Case cases[] = {
        {"mirt -SYSTEMCONFIG", {{Kind::kClick, platform::kSysCfgRestoreDefaults}, {Kind::kClick, platform::kSysCfgOk}},
         0, 0, 0, 1},
        {"mirt \"-systemconfig\" -systemconfig", {{Kind::kClick, platform::kSysCfgCancel}}, 1, 1, 1, 1},
        {"mirt", {}, 1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        objects_.reset();
        prompts_.Clear();
        objects_ = std::make_unique<ProcessObjects>();
        // A System.dat holding Direct3D mode, kept resolution and the vertical-blank wait.
        {
            auto config = std::make_unique<SystemConfig>();
            config->draw_mode = 1;
            config->keep_resolution = 1;
            config->wait_vertical_blank = 1;
            platform::ScriptedPrompts quiet;
            SystemData writer(*config, objects_->font_table(), quiet);
            ASSERT_TRUE(platform::WriteWholeFile(game_.path() / "System.dat", writer.Serialize()));
        }
        prompts_.QueueSystemConfigScript({c.steps});
        EXPECT_EQ(RunApplication(*objects_, c.command_line), 0) << c.command_line;
        EXPECT_EQ(prompts_.Dialogs().size(), c.dialogs) << c.command_line;
        EXPECT_EQ(objects_->config().draw_mode_in_effect, static_cast<int32_t>(c.draw_mode)) << c.command_line;
        const auto bytes = game_.Read("System.dat");
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(U32At(*bytes, 92), c.draw_mode) << c.command_line;
        EXPECT_EQ(U32At(*bytes, 96), c.keep_resolution) << c.command_line;
        EXPECT_EQ(U32At(*bytes, 100), c.wait_vblank) << c.command_line;
        platform::ShutdownWindowSystem();
    }
}

}  // namespace
}  // namespace mirt
