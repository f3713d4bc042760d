// Loading scripts by name: source text and compiled files give the same script; damaged
// compiled files are refused with the "Script Convert Error" box.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/compiler/script_compiler.h"
#include "script/script_loader.h"
#include "shell/byte_io.h"
#include "shell/file_search.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

// The damage cases below look up the first Word, IntegerLiteral, FlagVariable and Local token of
// this script. An edit here has to keep one of each, because the lookup falls back to token 0
// without complaint.
const char kSource[] =
    "start: Flag[Flag[2]] = Random(5) + 1\n"
    "if(Flag[3] = 1) { StrOut(\"A\") } else { GlobalString[1] = \"b\" + String[2] }\n"
    "ScriptJump(start)\n";


// Runs each test inside a temporary game folder with recorded message boxes, and keeps one
// compiled script as the reference that loaded ones are compared with.
class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed first, so that a box raised by anything later is recorded instead of being
        // shown on screen and blocking the run.
        platform::SetPrompts(&prompts_);
        old_dir_ = platform::CurrentDirectory();
        // Scripts are loaded by bare name, so the game folder has to be the current directory.
        ASSERT_TRUE(platform::SetCurrentDirectory(game_.path().string()));
        // Compiles a copy, which leaves kSource as written for the tests that store it as a file.
        std::string text = kSource;
        ASSERT_TRUE(CompileScript(text.data(), text.size(), expected_));
    }
    void TearDown() override {
        // Leaves the temporary folder before game_ is destroyed, since Windows does not remove a
        // directory that is a process's current one.
        platform::SetCurrentDirectory(old_dir_);
        // prompts_ is about to be destroyed with the fixture, so the global pointer to it is
        // cleared.
        platform::SetPrompts(nullptr);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) { game_.Write(name, bytes); }
    // The captions alone, in the order the boxes came up, for tests that care about which errors
    // appear and in what order.
    std::vector<std::string> Captions() const {
        std::vector<std::string> c;
        for (const auto& b : prompts_.Boxes()) c.push_back(b.caption_cp932);
        return c;
    }

    test::TempGame game_;
    std::string old_dir_;
    platform::ScriptedPrompts prompts_;
    CompiledScript expected_;
};

TEST_F(Loader, SourceAndCompiledFilesGiveTheSameScript) {
    game_.Write("src.mts", std::string(kSource));
    Write("plain.mts", EncodeCompiledScriptFile(expected_, false));
    Write("scrambled.mts", EncodeCompiledScriptFile(expected_, true));
    // The fourth name is the third file again in capitals: names are matched without regard to
    // case.
    for (const char* name : {"src.mts", "plain.mts", "scrambled.mts", "SCRAMBLED.MTS"}) {
        CompiledScript loaded;
        EXPECT_TRUE(LoadScript(name, loaded)) << name;
        EXPECT_EQ(loaded, expected_) << name;
    }
    EXPECT_TRUE(prompts_.Boxes().empty());

    // The data area really is stored scrambled, and only flag 1 unscrambles.
    const std::vector<uint8_t> plain = EncodeCompiledScriptFile(expected_, false);
    const std::vector<uint8_t> scrambled = EncodeCompiledScriptFile(expected_, true);
    // The header keeps the data area's offset at byte 32. One offset serves both files, since
    // scrambling changes bytes and not the layout.
    const size_t data_at = ReadU32(plain, 32);
    EXPECT_EQ(scrambled[data_at], plain[data_at] ^ kScriptScrambleKey);
    // Byte 6 holds the flag. The data here is plain, so if 0 or 2 caused unscrambling, the bytes
    // would be garbled and the script would differ.
    for (uint8_t flag : {0, 2}) {
        std::vector<uint8_t> copy = plain;
        copy[6] = flag;
        CompiledScript loaded;
        EXPECT_TRUE(LoadScriptFromBytes("x", copy, loaded));
        EXPECT_EQ(loaded, expected_);
    }
}

TEST_F(Loader, HeaderSizeDecidesWhichFieldsAreRead) {
    std::vector<uint8_t> file = EncodeCompiledScriptFile(expected_, false);
    // Without locals the shortened header below would be accepted, and the refusal could not be
    // tested.
    ASSERT_GT(expected_.locals_count, 0u);
    // A header of 40 bytes has no locals count: it reads as 0, and the locals of the code no
    // longer fit, so the file is refused rather than run with locals it does not have.
    PutU32(file, 8, 40);
    CompiledScript loaded;
    // The change is limited to the size field at byte 8. The locals count sits at byte 40, just
    // beyond a header of 40 bytes.
    std::vector<uint8_t> copy = file;
    EXPECT_FALSE(LoadScriptFromBytes("x", copy, loaded));

    // A script without locals loads with a 40-byte header, and a header size above 48 is
    // read as 48 bytes.
    CompiledScript simple;
    std::string text = "StrOut(\"a\") KeyWait()";
    ASSERT_TRUE(CompileScript(text.data(), text.size(), simple));
    // A script without locals stores a count of 0, the same value a 40-byte header gives for the
    // absent field, so all three sizes must yield the same script.
    for (uint32_t header_size : {40u, 48u, 4096u}) {
        std::vector<uint8_t> f = EncodeCompiledScriptFile(simple, true);
        PutU32(f, 8, header_size);
        CompiledScript out;
        EXPECT_TRUE(LoadScriptFromBytes("x", f, out)) << header_size;
        EXPECT_EQ(out, simple) << header_size;
    }
}

TEST_F(Loader, CachedCommandIndexIsClearedAndPartialMagicIsSource) {
    std::vector<uint8_t> file = EncodeCompiledScriptFile(expected_, false);
    // Byte 24 of the header holds the offset of the token table, whose entries are 16 bytes long.
    // The last four bytes of entry i start at 16 * i + 12, so for entry 2 that is 44 bytes into
    // the table.
    const size_t tokens_at = ReadU32(file, 24);
    for (size_t i = 0; i < expected_.tokens.size(); ++i) {
        // Plants a stale index in the Command entries only, because other token types keep data
        // that matters in the same four bytes.
        if (expected_.tokens[i].Type() == ScriptTokenType::Command) PutU32(file, tokens_at + 16 * i + 12, 7);
    }
    CompiledScript loaded;
    ASSERT_TRUE(LoadScriptFromBytes("x", file, loaded));
    // Equal to the fresh compile, so the planted 7 did not survive loading.
    EXPECT_EQ(loaded, expected_);

    // "MT" without the S is source text: here a label MTX.
    std::vector<uint8_t> source = {'M', 'T', 'X', ' ', 'K', 'e', 'y', 'W', 'a', 'i', 't', '(', ')'};
    ASSERT_TRUE(LoadScriptFromBytes("x", source, loaded));
    // One token for the label and one for KeyWait; a file taken for a compiled one would have been
    // refused at this length.
    ASSERT_EQ(loaded.tokens.size(), 2u);
    EXPECT_STREQ(loaded.TokenName(0), "MTX");
}

// One way to damage a file. apply edits the encoded bytes and gets the script they came from, to
// work out where a given token or code word lies; what names the case in failure messages.
struct Corruption {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const CompiledScript&)> apply;
};

TEST_F(Loader, DamagedCompiledFilesAreRefused) {
    // Offsets of the blocks in an encoded file: header 48, code, tokens, data.
    auto code_at = [](const std::vector<uint8_t>& f) { return static_cast<size_t>(ReadU32(f, 16)); };
    // Entry i starts 16 * i bytes into the table. The cases below use its four fields: type at +0,
    // name offset at +4, value at +8, index cell at +12.
    auto token_at = [](const std::vector<uint8_t>& f, size_t i) { return ReadU32(f, 24) + 16 * i; };
    // Gives the position of the first token of a type, or 0 when there is none, so a case is only
    // meaningful if the script contains that type.
    auto first_token = [](const CompiledScript& s, ScriptTokenType type) {
        for (size_t i = 0; i < s.tokens.size(); ++i) {
            if (s.tokens[i].Type() == type) return i;
        }
        return size_t{0};
    };
    // Several values are chosen to wrap in 32-bit arithmetic. A token count of 0x10000001 times 16
    // bytes comes to 16, and an offset of 0xFFFFFFF0 plus 16 comes to 0, so a bounds check done in
    // 32 bits would let them through.
    const std::vector<Corruption> corruptions = {
        {"file shorter than its header", [](auto& f, auto&) { f.resize(20); }},
        {"header size beyond the file", [](auto& f, auto&) { f.resize(40); PutU32(f, 8, 48); }},
        {"data block cut off", [](auto& f, auto&) { f.pop_back(); }},
        {"code offset wraps around", [](auto& f, auto&) { PutU32(f, 16, 0xFFFFFFF0u); }},
        {"token count too large", [](auto& f, auto&) { PutU32(f, 28, 0x10000001u); }},
        {"data size too large", [](auto& f, auto&) { PutU32(f, 36, 0xFFFFFFFFu); }},
        {"code word past the token table",
         [&](auto& f, auto& s) { PutU32(f, code_at(f), static_cast<uint32_t>(s.tokens.size())); }},
        {"argument count past the code",
         [&](auto& f, auto& s) {
             // A code word that refers to a Command token is followed by its argument count. With
             // the command at word 3, the count is at byte 16 of the code block.
             for (size_t i = 0; i < s.code.size(); ++i) {
                 if (s.tokens[s.code[i]].Type() == ScriptTokenType::Command) {
                     PutU32(f, code_at(f) + 4 * (i + 1), 1000);
                     return;
                 }
             }
         }},
        {"name outside the data area", [&](auto& f, auto&) { PutU32(f, token_at(f, 0) + 4, 0x7FFFFFFF); }},
        {"name not terminated",
         [&](auto& f, auto& s) {
             // Point the first Word's name at the last byte of data and make that byte non-zero.
             const size_t w = first_token(s, ScriptTokenType::Word);
             // The data block is the last one in the file, so f.back() is its final byte. With the
             // name starting there and the byte not zero, no terminator is left inside the data.
             PutU32(f, token_at(f, w) + 4, static_cast<uint32_t>(s.data.size() - 1));
             f.back() = 'x';
         }},
        {"number value past the data end",
         [&](auto& f, auto& s) {
             const size_t t = first_token(s, ScriptTokenType::IntegerLiteral);
             // Two bytes before the end: the offset itself is inside the data, but a four-byte
             // number read from there runs two bytes past it.
             PutU32(f, token_at(f, t) + 8, static_cast<uint32_t>(s.data.size() - 2));
         }},
        {"index cell outside the data",
         [&](auto& f, auto& s) {
             const size_t t = first_token(s, ScriptTokenType::FlagVariable);
             // A large offset that wraps: 0xFFFFFFFE + 4 is 2 in 32 bits, which would look like a
             // position inside the data.
             PutU32(f, token_at(f, t) + 12, 0xFFFFFFFEu);
         }},
        {"local index beyond the locals",
         [&](auto& f, auto& s) {
             const size_t t = first_token(s, ScriptTokenType::Local);
             // Locals are numbered from 0, so the count itself is the first index out of range.
             PutU32(f, token_at(f, t) + 8, s.locals_count);
         }},
        {"locals count beyond reason", [](auto& f, auto&) { PutU32(f, 40, 0xFFFFFFFFu); }},
        {"slot past the code",
         [&](auto& f, auto& s) {
             const size_t t = first_token(s, ScriptTokenType::Word);
             // A Word's value is the offset of its slot within the data area, hence the sum. The
             // number of code words is one past the last valid position.
             PutU32(f, ReadU32(f, 32) + s.tokens[t].value, static_cast<uint32_t>(s.code.size()));
         }},
        {"negative slot other than -1",
         [&](auto& f, auto& s) {
             const size_t t = first_token(s, ScriptTokenType::Word);
             // 0xFFFFFFFE is -2 as a signed number; only -1 is accepted among the negative slots.
             PutU32(f, ReadU32(f, 32) + s.tokens[t].value, 0xFFFFFFFEu);
         }},
        {"unknown token type", [&](auto& f, auto&) { PutU32(f, token_at(f, 0), 13); }},
    };
    const std::string convert_error = "Script Convert Error\n\nScripte[bad.mts]";
    for (const Corruption& c : corruptions) {
        // Boxes would otherwise pile up over the cases, and the count of one below would fail from
        // the second case on.
        prompts_.Clear();
        // Starts from an undamaged file in each turn, so a refusal is due to this one change.
        std::vector<uint8_t> file = EncodeCompiledScriptFile(expected_, false);
        c.apply(file, expected_);
        Write("bad.mts", file);
        CompiledScript loaded;
        // Puts something in the output beforehand, to show that a failed load empties it and does
        // not leave an old script behind.
        loaded.code = {1};
        EXPECT_FALSE(LoadScript("bad.mts", loaded)) << c.what;
        EXPECT_TRUE(loaded.code.empty() && loaded.tokens.empty() && loaded.data.empty()) << c.what;
        const auto boxes = prompts_.Boxes();
        // Stops the test here when no box came, because the next lines index the first one.
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].text_cp932, convert_error) << c.what;
        EXPECT_EQ(boxes[0].caption_cp932, "Script Convert Error");
        EXPECT_EQ(boxes[0].style, platform::kBoxOk | platform::kBoxIconStop);
    }
}

TEST_F(Loader, SourceThatFailsACheckShowsBothBoxes) {
    // The first line is valid; the blank between Flag and its bracket is what the compiler
    // rejects.
    game_.Write("broken.mts", std::string("StrOut(\"a\")\nFlag [1] = 2\n"));
    CompiledScript loaded;
    EXPECT_FALSE(LoadScript("broken.mts", loaded));
    EXPECT_TRUE(loaded.code.empty());
    // The compiler reports first and the loader after it, whereas a damaged compiled file gives
    // the loader's box alone.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Mirt Compiler Error", "Script Convert Error"}));
}

TEST_F(Loader, MissingFileAsksAbortRetryIgnore) {
    // Answers are used in the order queued: Retry makes the loader try the file again and ask a
    // second time, and Ignore then gives up with false. That is why two boxes are expected.
    prompts_.QueueAnswer(platform::kAnswerRetry);
    prompts_.QueueAnswer(platform::kAnswerIgnore);
    CompiledScript loaded;
    EXPECT_FALSE(LoadScript("nothere.mts", loaded));
    const auto boxes = prompts_.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption_cp932, "File Access Error");
    EXPECT_EQ(boxes[0].style, platform::kBoxAbortRetryIgnore | platform::kBoxIconStop);
    // rfind with position 0 tests for a prefix. The text after "errorcomment:" is the system's own
    // message and depends on its language, so it is left out; error code 2 is Windows' "file not
    // found".
    EXPECT_EQ(boxes[0].text_cp932.rfind("filename:nothere.mts\nerrorcode:2\n\nerrorcomment:", 0), 0u)
        << boxes[0].text_cp932;
}

// A component archive of one entry: index offset and size at 16 and 20, then 20-byte index
// records {name offset, name length with its zero, data offset, data size, unused}.
std::vector<uint8_t> OneEntryArchive(const std::string& name, const std::string& bytes) {
    // 24 zero bytes for the header, filled in at the end when the index position is known. For
    // "Start.mts" the name takes bytes 24 to 32, its zero is byte 33 and the data begins at 34.
    std::vector<uint8_t> a(24, 0);
    const uint32_t name_at = static_cast<uint32_t>(a.size());
    a.insert(a.end(), name.begin(), name.end());
    a.push_back(0);
    const uint32_t data_at = static_cast<uint32_t>(a.size());
    a.insert(a.end(), bytes.begin(), bytes.end());
    const uint32_t index_at = static_cast<uint32_t>(a.size());
    // Makes room for the record before its fields are written; the fifth field keeps the 0 it gets
    // here.
    a.resize(a.size() + 20, 0);
    PutU32(a, index_at, name_at);
    PutU32(a, index_at + 4, static_cast<uint32_t>(name.size() + 1));
    PutU32(a, index_at + 8, data_at);
    PutU32(a, index_at + 12, static_cast<uint32_t>(bytes.size()));
    PutU32(a, 16, index_at);
    // One record of 20 bytes, so the index size tells a reader that there is a single entry.
    PutU32(a, 20, 20);
    return a;
}

TEST_F(Loader, ArchiveEntryWinsOverThePlainFile) {
    CompiledScript simple;
    std::string text = "KeyWait()";
    ASSERT_TRUE(CompileScript(text.data(), text.size(), simple));
    const std::vector<uint8_t> compiled = EncodeCompiledScriptFile(simple, true);
    // Stored as "Start.mts" but asked for as "start.mts", so the lookup in the archive has to
    // ignore case as well.
    Write("RP01.dat", OneEntryArchive("Start.mts", std::string(compiled.begin(), compiled.end())));
    game_.Write("start.mts", std::string("StrOut(\"from the folder\")"));
    FileSearch files;
    CompiledScript loaded;
    // The third argument is the converter, not used here; passing the FileSearch is what brings
    // the archive into the lookup.
    ASSERT_TRUE(LoadScript("start.mts", loaded, nullptr, &files));
    EXPECT_EQ(loaded, simple);
    // Without the archive lookup the plain file is read.
    ASSERT_TRUE(LoadScript("start.mts", loaded));
    EXPECT_STREQ(loaded.TokenName(0), "StrOut");
    EXPECT_TRUE(prompts_.Boxes().empty());
}

class UpperCaseHook : public ScriptPreConvertHook {
public:
    // Notes what it was given and answers with a fixed text that does not depend on the source, so
    // a loaded KeyWait can only have come from the converter.
    bool Convert(const char* name, const std::vector<uint8_t>& source, std::vector<uint8_t>& converted) override {
        seen_name = name;
        seen_source.assign(source.begin(), source.end());
        const std::string text = "KeyWait()";
        converted.assign(text.begin(), text.end());
        return true;
    }
    std::string seen_name;
    std::string seen_source;
};

TEST_F(Loader, PreConverterReplacesTheSourceText) {
    game_.Write("conv.mts", std::string("StrOut(\"x\")"));
    UpperCaseHook hook;
    CompiledScript loaded;
    ASSERT_TRUE(LoadScript("conv.mts", loaded, &hook));
    EXPECT_EQ(hook.seen_name, "conv.mts");
    EXPECT_EQ(hook.seen_source, "StrOut(\"x\")");
    ASSERT_EQ(loaded.tokens.size(), 1u);
    EXPECT_STREQ(loaded.TokenName(0), "KeyWait");

    // Compiled files are never handed to the converter.
    hook.seen_name.clear();
    Write("compiled.mts", EncodeCompiledScriptFile(expected_, true));
    ASSERT_TRUE(LoadScript("compiled.mts", loaded, &hook));
    // The name was cleared before this load, so it would be filled again if the converter had been
    // called.
    EXPECT_TRUE(hook.seen_name.empty());
    EXPECT_EQ(loaded, expected_);
}

}  // namespace
}  // namespace mirt
