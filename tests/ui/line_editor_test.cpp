// The single-line editor: the byte and width limits at double-byte characters, typing and
// pasting, the editing keys and the clipboard, the composition, the mouse, and which keys
// also reach the window beneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/line_editor.h"

namespace mirt {
namespace {

constexpr char kKan[] = "\x8a\xbf";  // 漢
constexpr char kJi[] = "\x8e\x9a";   // 字
constexpr char kIdeographicSpace[] = "\x81\x40";

// Half-width characters 10 pixels wide, double-byte ones 20.
int32_t TenPerByte(std::string_view ch) { return static_cast<int32_t>(ch.size()) * 10; }

LineEditor Editor(size_t max_bytes = kEditTextByteLimit, int32_t max_width = kNoWidthLimit) {
    return LineEditor(LineEditorLimits{max_bytes, max_width}, TenPerByte);
}

TEST(LineEditor, TheByteLimitRefusesADoubleByteCharacterThatWouldPassIt) {
    LineEditor e = Editor(5);
    EXPECT_TRUE(e.TypeChar("a"));
    EXPECT_TRUE(e.TypeChar("b"));
    EXPECT_TRUE(e.TypeChar(kKan));
    EXPECT_FALSE(e.TypeChar(kJi));  // 6 bytes
    EXPECT_EQ(e.text(), std::string("ab") + kKan);
    EXPECT_TRUE(e.TypeChar("c"));  // exactly 5
    EXPECT_FALSE(e.TypeChar("d"));
    EXPECT_EQ(e.text().size(), 5u);
    EXPECT_EQ(e.caret(), 5u);
}

TEST(LineEditor, TheWidthLimitRefusesACharacterThatWouldPassTheRightEdge) {
    LineEditor e = Editor(kEditTextByteLimit, 50);
    EXPECT_EQ(e.TypeText(std::string("ab") + kKan), 3u);  // 40 pixels
    EXPECT_FALSE(e.TypeChar(kJi));                          // 60
    EXPECT_TRUE(e.TypeChar("c"));                           // 50: still inside
    EXPECT_FALSE(e.TypeChar("d"));
    EXPECT_EQ(e.TextWidth(), 50);
    // Over a selection the selected characters make room.
    e.Select(2, 4);
    EXPECT_TRUE(e.TypeChar(kJi));
    EXPECT_EQ(e.text(), std::string("ab") + kJi + "c");
}

TEST(LineEditor, SetTextCutsAtAWholeCharacterAndIgnoresTheWidth) {
    struct Case {
        size_t limit;
        std::string given;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {3, std::string("a") + kKan + kJi, std::string("a") + kKan},
        {3, std::string("ab") + kKan, "ab"},  // the limit falls inside the double-byte character
        {4, std::string("ab\0cd", 5), "ab"},  // up to a zero byte
        {4, "ab\x82", "ab"},                  // half a character at the end
        {2, "", ""},
    };
    for (const Case& c : cases) {
        LineEditor e(LineEditorLimits{c.limit, 10}, TenPerByte);
        e.TypeChar("z");
        e.SetText(c.given);
        EXPECT_EQ(e.text(), c.kept) << c.given;
        EXPECT_EQ(e.caret(), 0u);
        EXPECT_FALSE(e.has_selection());
    }
    LineEditor wide = Editor(kEditTextByteLimit, 10);
    wide.SetText("abcdef");
    EXPECT_EQ(wide.text(), "abcdef");
    EXPECT_FALSE(wide.TypeChar("g"));
}

TEST(LineEditor, OnlyWholePrintableCharactersAreTyped) {
    LineEditor e = Editor();
    for (const std::string& refused : {std::string("\x01"), std::string("\x7f"), std::string("\x82"),
                                       std::string("\x82\x20"), std::string("ab"), std::string()}) {
        EXPECT_FALSE(e.TypeChar(refused)) << refused;
    }
    EXPECT_TRUE(e.TypeChar("\xb1"));  // a half-width katakana
    EXPECT_TRUE(e.TypeChar(kKan));
    EXPECT_EQ(e.text(), std::string("\xb1") + kKan);
}

TEST(LineEditor, PastingStopsAtALineBreakOrTheFirstCharacterThatDoesNotFit) {
    LineEditor e = Editor(kEditTextByteLimit, 60);
    EditClipboard clipboard;
    std::string stored = std::string("a\tb") + kKan + "\r\nsecond line";
    clipboard.get = [&] { return stored; };
    EXPECT_TRUE(e.ApplyKey(kKeyV, false, true, &clipboard));
    EXPECT_EQ(e.text(), std::string("ab") + kKan);  // the tab left out, cut at the break
    stored = std::string(kJi) + kJi;                 // only one of them fits
    e.ApplyKey(kKeyV, false, true, &clipboard);
    EXPECT_EQ(e.text(), std::string("ab") + kKan + kJi);
}

TEST(LineEditor, EditingKeysStepOverDoubleByteCharacters) {
    LineEditor e = Editor();
    e.SetText(std::string("a") + kKan + "b");  // boundaries 0, 1, 3, 4
    e.ApplyKey(kKeyEnd, false, false);
    EXPECT_EQ(e.caret(), 4u);
    e.ApplyKey(kKeyLeft, false, false);
    e.ApplyKey(kKeyLeft, false, false);
    EXPECT_EQ(e.caret(), 1u);
    e.ApplyKey(kKeyRight, true, false);  // Shift selects the double-byte character
    EXPECT_EQ(e.SelectedText(), kKan);
    e.ApplyKey(kKeyRight, false, false);  // collapses to the selection's end
    EXPECT_EQ(e.caret(), 3u);
    EXPECT_FALSE(e.has_selection());
    e.ApplyKey(kKeyBackspace, false, false);
    EXPECT_EQ(e.text(), "ab");
    EXPECT_EQ(e.caret(), 1u);
    e.ApplyKey(kKeyHome, true, false);
    EXPECT_EQ(e.SelectedText(), "a");
    e.ApplyKey(kKeyDelete, false, false);
    EXPECT_EQ(e.text(), "b");
    e.ApplyKey(kKeyDelete, false, false);
    EXPECT_EQ(e.text(), "");
    EXPECT_FALSE(e.ApplyKey(kKeyBackspace, false, false));  // nothing left to change
    EXPECT_FALSE(e.ApplyKey(kKeyA, false, false));          // a letter without Ctrl is typed, not a key
}

TEST(LineEditor, CopyCutAndPasteGoThroughTheClipboard) {
    LineEditor e = Editor();
    std::string stored;
    EditClipboard clipboard{[&] { return stored; }, [&](std::string_view t) { stored = std::string(t); }};
    e.SetText(std::string("x") + kKan + "y");
    e.ApplyKey(kKeyA, false, true, &clipboard);
    EXPECT_EQ(e.SelectedText(), e.text());
    e.Select(1, 3);
    e.ApplyKey(kKeyC, false, true, &clipboard);
    EXPECT_EQ(stored, kKan);
    EXPECT_EQ(e.text(), std::string("x") + kKan + "y");
    e.ApplyKey(kKeyX, false, true, &clipboard);
    EXPECT_EQ(e.text(), "xy");
    e.ApplyKey(kKeyEnd, false, false);
    e.ApplyKey(kKeyV, false, true, &clipboard);
    EXPECT_EQ(e.text(), std::string("xy") + kKan);
    // Without a selection a copy leaves the clipboard alone.
    stored = "kept";
    e.ApplyKey(kKeyC, false, true, &clipboard);
    EXPECT_EQ(stored, "kept");
}

TEST(LineEditor, ACompositionIsShownAtTheCaretAndIsNotPartOfTheText) {
    LineEditor e = Editor();
    e.SetText("ab");
    e.CollapseTo(1);
    const std::string nihon = "\x82\xc9\x82\xd9\x82\xf1";  // にほん
    e.SetComposition(nihon, 3);                             // inside ほ: moved back to 2
    EXPECT_TRUE(e.composing());
    EXPECT_EQ(e.composition_caret(), 2u);
    EXPECT_EQ(e.text(), "ab");
    const std::vector<EditRun> runs = e.Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_EQ(runs[1].kind, EditRunKind::kComposition);
    EXPECT_EQ(runs[1].text, nihon);
    EXPECT_EQ(runs[2].text, "b");
    EXPECT_EQ(e.CaretX(), 10 + 20);
    e.EndComposition();
    EXPECT_EQ(e.TypeText("\x93\xfa\x96\x7b"), 2u);  // 日本
    EXPECT_EQ(e.text(), "a\x93\xfa\x96\x7b" "b");
    EXPECT_EQ(e.Runs().size(), 1u);
}

TEST(LineEditor, TheMousePlacesTheCaretSelectsAndPicksWords) {
    LineEditor e = Editor();
    e.SetText(std::string("ab ") + kKan + kJi + kIdeographicSpace + "cd");
    // Boundaries and their x: 0:0 1:10 2:20 3:30 5:50 7:70 9:90 10:100 11:110.
    e.PressAt(14, false, false);
    EXPECT_EQ(e.caret(), 1u);  // nearer to 10 than to 20
    e.PressAt(16, false, false);
    EXPECT_EQ(e.caret(), 2u);
    e.PressAt(45, true, false);  // Shift: the selection grows
    EXPECT_EQ(e.selection_start(), 2u);
    EXPECT_EQ(e.selection_end(), 5u);
    e.DragTo(500);
    EXPECT_EQ(e.caret(), e.text().size());
    EXPECT_EQ(e.anchor(), 2u);
    e.PressAt(58, false, true);  // double click on 字
    EXPECT_EQ(e.SelectedText(), std::string(kKan) + kJi);
    e.PressAt(25, false, true);  // on the blank
    EXPECT_EQ(e.SelectedText(), " ");
    e.PressAt(1000, false, true);  // beyond the end: the last word
    EXPECT_EQ(e.SelectedText(), "cd");
}

TEST(LineEditor, KeyRoutingKeepsTheEditingKeysAndPassesTheRestButTheDecideKey) {
    struct Case {
        int32_t key;
        bool alt;
        bool window_gets;
    };
    const int32_t decide = 13;
    const std::vector<Case> cases = {
        {'A', false, true},   {17, false, true},  // Ctrl: the skip key
        {27, false, true},    {kKeyHome, false, true},
        {decide, false, false}, {kKeyBackspace, false, false},
        {kKeySpace, false, false}, {kKeyDelete, false, false},
        {kKeyNumpad0, false, false}, {kKeyNumpad9, false, false},
        {kKeyLeft, false, false}, {kKeyDown, false, false},
        {'F', true, true},    {decide, true, true},
    };
    for (const Case& c : cases) {
        const KeyRouting r = RouteFieldKey(c.key, c.alt, decide);
        EXPECT_TRUE(r.field_handles);
        EXPECT_EQ(r.window_gets, c.window_gets) << c.key << (c.alt ? " with Alt" : "");
    }
}

}  // namespace
}  // namespace mirt
