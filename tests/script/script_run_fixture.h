#pragma once
// Runs scripts from source text: the files are written into a temporary game folder, which
// is the working folder while the test runs, and start.mts is run to its end.
#include <string>

#include "engine_fixture.h"
#include "platform/files.h"
#include "support/temp_game.h"

namespace mirt::test {

class ScriptRunFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        previous_dir_ = platform::CurrentDirectory();
        ASSERT_TRUE(platform::SetCurrentDirectory(game_.path().string()));
        engine->statement_budget = 100000;  // a broken test script cannot run forever
    }
    void TearDown() override {
        platform::SetCurrentDirectory(previous_dir_);
        EngineFixture::TearDown();
    }

    void WriteScript(const std::string& name, const std::string& source) { game_.Write(name, source); }

    // Writes start.mts and runs it as one run of the interpreter; false when it ended on the
    // quit flag.
    bool RunStart(const std::string& source) {
        WriteScript("start.mts", source);
        engine->RunScriptFile("start.mts");
        return engine->RunInterpreter();
    }

    // The boxes shown, without those of the compiler.
    std::vector<platform::ScriptedPrompts::BoxRecord> RuntimeBoxes() const {
        std::vector<platform::ScriptedPrompts::BoxRecord> out;
        for (const auto& b : prompts.Boxes()) {
            if (b.caption_cp932 != "Mirt Compiler Error") out.push_back(b);
        }
        return out;
    }

    TempGame game_;

private:
    std::string previous_dir_;
};

}  // namespace mirt::test
