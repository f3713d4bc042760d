// The real program runs scripts that compute values (arithmetic, loops, calls into a second
// script, texts, random draws over one value) into the global variables, ends by ScriptExit,
// and leaves them in System.dat. The same scripts compiled by mtsc, scrambled and plain,
// give the same global variables as the source scripts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/byte_io.h"
#include "support/game_images.h"
#include "support/scenario.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

// The start script (CP932): every result lands in GlobalFlag[...] or GlobalString[...].
const char kStartScript[] =
    "// Arithmetic: precedence, parentheses, signs and number bases\n"
    "GlobalFlag[0] = 2 + 3 * 4\n"
    "GlobalFlag[1] = (2 + 3) * 4\n"
    "GlobalFlag[2] = 10 - 4 - 3\n"
    "GlobalFlag[3] = 17 % 5 + 100 / 7\n"
    "GlobalFlag[4] = 0 - 5 * 2\n"
    "GlobalFlag[5] = 1 < 2 = 1\n"
    "GlobalFlag[6] = 3 * -2\n"
    "GlobalFlag[7] = 0x10 + 010\n"
    "GlobalFlag[8] = 7 / 0 + -17 % 5\n"
    "GlobalFlag[9] = 2 * (3 + 4) * (10 - 8) - 100 / (2 + 3)\n"
    "// A loop over a label: the sum of the squares of 1 to 10\n"
    "Flag[0] = 0\n"
    "Flag[1] = 0\n"
    "loop\n"
    "Flag[0] = Flag[0] + 1\n"
    "Flag[1] = Flag[1] + Flag[0] * Flag[0]\n"
    "if (Flag[0] < 10) { ScriptJump(loop) }\n"
    "GlobalFlag[10] = Flag[1]\n"
    "GlobalFlag[11] = Flag[0]\n"
    "GlobalFlag[Flag[0] + 2] = 1234\n"
    "// if and else, nested\n"
    "if (Flag[1] = 385) { GlobalFlag[13] = 1 } else { GlobalFlag[13] = 2 }\n"
    "if (Flag[1] > 385) { GlobalFlag[14] = 1 } else { GlobalFlag[14] = 2 }\n"
    "if (1) { if (0) { GlobalFlag[15] = 1 } else { GlobalFlag[15] = 3 } }\n"
    "// A subroutine of this script, jumped over\n"
    "ScriptJump(main)\n"
    "twice\n"
    "Flag[5] = Flag[5] * 2\n"
    "Return()\n"
    "main\n"
    "Flag[5] = 21\n"
    "ScriptCall(twice)\n"
    "GlobalFlag[16] = Flag[5]\n"
    "// Calls into the second script, from its start and at a label\n"
    "Flag[2] = 7\n"
    "ScriptCall(\"sub.mts\")\n"
    "GlobalFlag[17] = Flag[6]\n"
    "ScriptCall(\"sub.mts\", tenfold)\n"
    "GlobalFlag[18] = Flag[7]\n"
    "// Texts; the second bytes of two double-byte characters are { and a backslash\n"
    "GlobalString[0] = \"abc\" + \"def\"\n"
    "GlobalString[1] = NumberToString(GlobalFlag[4])\n"
    "GlobalString[2] = GlobalString[0] + \"-\" + NumberToString(Flag[1] + 1)\n"
    "tempglobalstring = \"\x93\xFA" "\x96\x7B\"\n"
    "\x94\xC4\x97\x70\x95\xB6\x8E\x9A\x95\xCF\x90\x94 = tempglobalstring + \"\x8C\xEA" "\x95\x5C\"\n"
    "GlobalString[3] = \x94\xC4\x97\x70\x95\xB6\x8E\x9A\x95\xCF\x90\x94\n"
    "GlobalString[4] = \"x\" + 12 + \"y\"\n"
    "GlobalString[6] = \"a{b}(c)//d;e\"\n"
    "GlobalFlag[19] = StringLength(GlobalString[2])\n"
    "GlobalFlag[20] = StringLength(GlobalString[3])\n"
    "GlobalFlag[21] = StringLength(\"\")\n"
    "// Random over ranges of one value; two bounds draw one above the range\n"
    "GlobalFlag[22] = Random(0)\n"
    "GlobalFlag[23] = Random(5, 5)\n"
    "GlobalFlag[24] = Random(3, 3) * 10 + Random(0)\n"
    "GlobalFlag[25] = Random(9) < 10\n"
    "// Several statements on one line\n"
    "Flag[8] = 1; Flag[9] = 2: GlobalFlag[26] = Flag[8] + Flag[9]\n"
    "ScriptExit(1)\n"
    "GlobalFlag[30] = 1\n";

// The first call enters at the top: with Flag[2] = 7 it leaves 42 in Flag[6], and Return(1) ends
// it before GlobalFlag[99] is reached. The second call enters at tenfold and leaves 70 in Flag[7].
// The start script copies both into GlobalFlag[17] and GlobalFlag[18], so this text and
// kExpectedFlags must change together.
const char kSubScript[] =
    "// Called from start.mts: works on the shared flags and returns.\n"
    "Flag[6] = Flag[2] * 6\n"
    "GlobalString[5] = \"from sub\"\n"
    "Return(1)\n"
    "GlobalFlag[99] = 99\n"
    "tenfold\n"
    "Flag[7] = Flag[2] * 10\n"
    "Return()\n";

// One GlobalFlag entry and the value the scripts must leave in it. Entry 8, for example, expects
// -2: 7 / 0 counts as 0 and -17 % 5 keeps the minus sign. Entry 7 expects 24, because 0x10 is 16
// and 010 is read as octal 8.
struct ExpectedFlag {
    // Must lie below kGlobalCount, since ExpectComputedGlobals uses it as a vector index without a
    // check.
    int index;
    int32_t value;
};

// Every GlobalFlag the scripts set; all others stay 0 (30 and 99 lie after the end of
// their scripts' flow).
const ExpectedFlag kExpectedFlags[] = {
    {0, 14},  {1, 20},   {2, 3},   {3, 16},    {4, -10}, {5, 1},  {6, -6},  {7, 24},  {8, -2},
    {9, 8},   {10, 385}, {11, 10}, {12, 1234}, {13, 1},  {14, 2}, {15, 3},  {16, 42}, {17, 42},
    {18, 70}, {19, 10},  {20, 8},  {21, 0},    {22, 0},  {23, 6}, {24, 40}, {25, 1},  {26, 3},
};

struct ExpectedString {
    int index;
    std::string text;  // CP932
};

// Every GlobalString the scripts set; all others stay unset.
const std::vector<ExpectedString>& ExpectedStrings() {
    // Built on the first call and then shared by reference. Entry 4 is "xy" because the bare
    // number 12 adds nothing to a sum of texts; entry 2 ends in 386 because Flag[1] holds 385, the
    // sum of the squares, and the script adds 1.
    static const std::vector<ExpectedString> strings = {
        {0, "abcdef"},
        {1, "-10"},
        {2, "abcdef-386"},
        {3, "\x93\xFA" "\x96\x7B" "\x8C\xEA" "\x95\x5C"},
        {4, "xy"},
        {5, "from sub"},
        {6, "a{b}(c)//d;e"},
    };
    return strings;
}

// Entries in each of the two tables: 4 bytes for a flag make a block of 40000 bytes, 8 bytes for
// the offset and size of a text make a table of 80000.
constexpr int kGlobalCount = 10000;
// Header position of the 4-byte play time, which may differ from run to run and is blanked before
// whole files are compared.
constexpr size_t kPlayTimeOffset = 88;

// The global variables as System.dat holds them, found through its header fields.
struct StoredGlobals {
    std::vector<uint8_t> flag_block;
    // The raw offset and size pairs. Comparing them as well as the texts shows whether the texts
    // lie at the same places in both files.
    std::vector<uint8_t> string_table;
    std::vector<std::optional<std::string>> strings;  // the text of each set entry
};

::testing::AssertionResult ReadStoredGlobals(const std::vector<uint8_t>& file, StoredGlobals& out) {
    if (file.size() < 104 || ReadU32(file, 16) != 104) return ::testing::AssertionFailure() << "no 104-byte header";
    const uint32_t flag_offset = ReadU32(file, 24), flag_size = ReadU32(file, 28);
    const uint32_t table_offset = ReadU32(file, 80), table_size = ReadU32(file, 84);
    // Both the exact size and the range must hold before the iterators below are formed; a bad
    // offset then ends in a failure message, not in a read past the end.
    if (flag_size != kGlobalCount * 4 || !RangeInside(flag_offset, flag_size, file.size())) {
        return ::testing::AssertionFailure() << "GlobalFlag block " << flag_offset << "+" << flag_size;
    }
    if (table_size != kGlobalCount * 8 || !RangeInside(table_offset, table_size, file.size())) {
        return ::testing::AssertionFailure() << "GlobalString table " << table_offset << "+" << table_size;
    }
    out.flag_block.assign(file.begin() + flag_offset, file.begin() + flag_offset + flag_size);
    out.string_table.assign(file.begin() + table_offset, file.begin() + table_offset + table_size);
    out.strings.assign(kGlobalCount, std::nullopt);
    for (int i = 0; i < kGlobalCount; ++i) {
        const uint32_t offset = ReadU32(file, table_offset + 8 * i), size = ReadU32(file, table_offset + 8 * i + 4);
        // A pair of zeros marks an entry that was not set. An empty text that was set would have
        // size 2 for its two zero bytes, so it goes on and is kept as "", distinct from unset.
        if (offset == 0 && size == 0) continue;
        // A stored text is followed by its zero and one more zero byte.
        if (size < 2 || !RangeInside(offset, size, file.size()) || file[offset + size - 1] != 0 ||
            file[offset + size - 2] != 0) {
            return ::testing::AssertionFailure() << "GlobalString[" << i << "] at " << offset << "+" << size;
        }
        // Leaves out the two closing zeros: "xy" is stored with size 4 and gives 2 characters.
        out.strings[i] = std::string(file.begin() + offset, file.begin() + offset + size - 2);
    }
    return ::testing::AssertionSuccess();
}

int32_t StoredFlag(const StoredGlobals& globals, int index) {
    return ReadI32(globals.flag_block, static_cast<size_t>(index) * 4);
}

std::string Quoted(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "unset"; }

// Compares all 10000 entries of both tables and names the first few that differ.
void ExpectComputedGlobals(const StoredGlobals& globals) {
    // Starts from all zeros, so a script that writes to an entry missing from kExpectedFlags, such
    // as 30 or 99, shows up as a difference.
    std::vector<int32_t> expected(kGlobalCount, 0);
    for (const ExpectedFlag& f : kExpectedFlags) expected[f.index] = f.value;
    std::vector<std::optional<std::string>> expected_strings(kGlobalCount);
    for (const ExpectedString& s : ExpectedStrings()) expected_strings[s.index] = s.text;

    std::string differences;
    int count = 0;
    for (int i = 0; i < kGlobalCount; ++i) {
        const int32_t stored = StoredFlag(globals, i);
        // The count rises only for a real difference, since && skips the increment otherwise. It
        // goes on rising past 20, where the text stops growing; flags and strings share that
        // limit.
        if (stored != expected[i] && ++count <= 20) {
            differences += "GlobalFlag[" + std::to_string(i) + "] = " + std::to_string(stored) + ", expected " +
                           std::to_string(expected[i]) + "\n";
        }
        if (globals.strings[i] != expected_strings[i] && ++count <= 20) {
            differences += "GlobalString[" + std::to_string(i) + "] = " + Quoted(globals.strings[i]) + ", expected " +
                           Quoted(expected_strings[i]) + "\n";
        }
    }
    EXPECT_EQ(count, 0) << differences;
}

// Takes the scripts as bytes, so source and compiled forms go in the same way. The names matter:
// the start script calls "sub.mts" by name in both forms.
void WriteGameFolder(const test::TempGame& game, const std::vector<uint8_t>& start, const std::vector<uint8_t>& sub) {
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("start.mts", start);
    game.Write("sub.mts", sub);
}

// Meant for the source scripts: the copy stops at the first zero byte, and a compiled script has
// one already in its four-byte signature.
std::vector<uint8_t> Bytes(const char* text) {
    const std::string s(text);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Plays the game folder to its end and returns its System.dat.
std::optional<std::vector<uint8_t>> PlayAndReadSystemFile(const test::TempGame& game) {
    // These checks are EXPECT because ASSERT cannot be used in a function that returns a value. A
    // failed run is reported here and also gives nullopt, at which the callers stop.
    const test::ScenarioResult result = test::RunMirt(game.path());
    EXPECT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    // A script or compiler box would print a line on standard error.
    EXPECT_EQ(result.stderr_text, "");
    if (result.timed_out || result.exit_code != 0) return std::nullopt;
    return game.Read("System.dat");
}

// The System.dat of the source scripts, played once for the whole suite.
const std::optional<std::vector<uint8_t>>& SourceRunSystemFile() {
    // A local static runs its initializer once, on first use, so whichever test comes first plays
    // the game and the others reuse the bytes. A failed run is kept too: later users then stop at
    // their has_value check.
    static const std::optional<std::vector<uint8_t>> file = [] {
        test::TempGame game;
        WriteGameFolder(game, Bytes(kStartScript), Bytes(kSubScript));
        return PlayAndReadSystemFile(game);
    }();
    return file;
}

// Compiles a source script with the mtsc tool built beside mirt.
::testing::AssertionResult CompileWithMtsc(const std::filesystem::path& source, const std::filesystem::path& output,
                                          bool plain) {
    const std::filesystem::path messages = output.string() + ".log";
    // The single quotes keep a path with spaces in one piece for the shell. Standard output is
    // dropped; standard error goes to a file so that its text can be quoted in the failure.
    const std::string command = "'" + std::string(MIRT_BUILD_DIR) + "/mtsc'" + (plain ? " --plain" : "") + " '" +
                                source.string() + "' '" + output.string() + "' >/dev/null 2>'" + messages.string() + "'";
    const int status = std::system(command.c_str());
    const auto log = test::ReadFileBytes(messages);
    const std::string log_text = log ? std::string(log->begin(), log->end()) : std::string();
    std::filesystem::remove(messages);
    if (status != 0) return ::testing::AssertionFailure() << command << " ended with " << status << ": " << log_text;
    // A message fails the step even when the tool ends with status 0, so a warning cannot pass
    // unnoticed.
    if (!log_text.empty()) return ::testing::AssertionFailure() << "mtsc reported: " << log_text;
    return ::testing::AssertionSuccess();
}

TEST(ScenarioScript, SourceScriptsLeaveTheComputedGlobalsInTheSystemFile) {
    const auto& file = SourceRunSystemFile();
    ASSERT_TRUE(file.has_value());
    StoredGlobals globals;
    ASSERT_TRUE(ReadStoredGlobals(*file, globals));
    ExpectComputedGlobals(globals);
}

// Compiles both scripts with mtsc, plays them, and compares the globals with the source run.
void ExpectCompiledFormGivesTheSameGlobals(bool plain) {
    const auto& source_file = SourceRunSystemFile();
    ASSERT_TRUE(source_file.has_value());

    test::TempGame sources;
    // The sources are named .src so that the compiled .mts files can go in the same folder under
    // the names the game needs.
    const auto start_source = sources.Write("start.src", std::string(kStartScript));
    const auto sub_source = sources.Write("sub.src", std::string(kSubScript));
    ASSERT_TRUE(CompileWithMtsc(start_source, sources / "start.mts", plain));
    ASSERT_TRUE(CompileWithMtsc(sub_source, sources / "sub.mts", plain));
    const auto start = sources.Read("start.mts");
    const auto sub = sources.Read("sub.mts");
    ASSERT_TRUE(start.has_value() && sub.has_value());
    ASSERT_GE(start->size(), 4u);
    // The length is given because the signature ends in a zero byte, which a string made from the
    // bare literal would drop.
    EXPECT_EQ(std::string(start->begin(), start->begin() + 4), std::string("MTS\0", 4));
    // The label name lies in the data area, readable only when it is not scrambled.
    const std::string start_text(start->begin(), start->end());
    // Works in both directions: the plain form must show the name, the scrambled one must not.
    // This shows that the switch took effect and that the two tests play different forms.
    EXPECT_EQ(start_text.find("tenfold") != std::string::npos, plain);

    test::TempGame game;
    WriteGameFolder(game, *start, *sub);
    const auto file = PlayAndReadSystemFile(game);
    ASSERT_TRUE(file.has_value());

    StoredGlobals expected, globals;
    ASSERT_TRUE(ReadStoredGlobals(*source_file, expected));
    ASSERT_TRUE(ReadStoredGlobals(*file, globals));
    // Checked against the fixed tables too, so that two runs wrong in the same way do not pass by
    // being equal.
    ExpectComputedGlobals(globals);
    EXPECT_TRUE(globals.flag_block == expected.flag_block);
    EXPECT_TRUE(globals.string_table == expected.string_table);
    EXPECT_TRUE(globals.strings == expected.strings);

    // Apart from the play time, nothing else in the file depends on the script form.
    std::vector<uint8_t> a = *source_file, b = *file;
    ASSERT_EQ(a.size(), b.size());
    // Bytes 88 to 91 are inside both files, because ReadStoredGlobals accepts none shorter than
    // 104.
    for (size_t i = kPlayTimeOffset; i < kPlayTimeOffset + 4; ++i) a[i] = b[i] = 0;
    EXPECT_TRUE(a == b);
}

TEST(ScenarioScript, ScrambledCompiledScriptsLeaveTheSameGlobalsAsTheSource) {
    ExpectCompiledFormGivesTheSameGlobals(false);
}

TEST(ScenarioScript, PlainCompiledScriptsLeaveTheSameGlobalsAsTheSource) {
    ExpectCompiledFormGivesTheSameGlobals(true);
}

}  // namespace
}  // namespace mirt
