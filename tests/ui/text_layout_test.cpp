// Breaking and cutting the toolkit's texts: widths, line breaks, double-byte characters
// kept whole, the "…" mark, and bytes past a zero left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/text_layout.h"
#include "ui/ui_font.h"

namespace mirt::ui {
namespace {

// Every byte is 10 pixels wide (a double-byte character 20); "…" is 20 like one.
int FixedWidth(std::string_view text) { return static_cast<int>(text.size()) * 10; }

const char kA[] = "\x82\xA0";   // あ
const char kKa[] = "\x82\xA9";  // か

TEST(TextLayout, WrapTable) {
    struct Case {
        std::string text;
        int width;
        int lines;
        std::vector<std::string> expected;
    } cases[] = {
        {"abc", 100, 5, {"abc"}},
        {"abcdef", 30, 5, {"abc", "def"}},
        {"ab cd ef", 50, 5, {"ab cd", "ef"}},           // the break goes after the last blank
        {"one\ntwo", 100, 5, {"one", "two"}},
        {"one\r\ntwo\rthree", 100, 5, {"one", "two", "three"}},
        {"a\n\nb", 100, 5, {"a", "", "b"}},
        {std::string(kA) + kKa + kA, 45, 5, {std::string(kA) + kKa, kA}},  // never half a character
        {"abcdefghij", 30, 2, {"abc", std::string("d") + kEllipsis}},    // cut on the last line
        {"w", 5, 3, {"w"}},                                               // too wide: alone on a line
        {std::string("ab\0cd", 5), 100, 5, {"ab"}},                       // stops at the zero
        {"a\tb", 100, 5, {"a b"}},                                        // control bytes show as blanks
        {"", 100, 5, {""}},
        {"ab\x82", 100, 5, {"ab "}},          // a lead byte without its trail byte is a blank
        {"\x82\nc", 100, 5, {" ", "c"}},       // ... also before a byte that cannot follow it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapText(c.text, c.width, c.lines, FixedWidth), c.expected);
    }
}

TEST(TextLayout, ElideCutsOnCharacterBoundaries) {
    EXPECT_EQ(ElideText("abc", 30, FixedWidth), "abc");
    EXPECT_EQ(ElideText("abcdef", 40, FixedWidth), std::string("ab") + kEllipsis);
    const std::string japanese = std::string(kA) + kKa + kA;
    // Room for one character and the mark: the cut falls between characters.
    EXPECT_EQ(ElideText(japanese, 45, FixedWidth), std::string(kA) + kEllipsis);
    EXPECT_EQ(ElideText("abcdef", 15, FixedWidth), "");
    // A lone lead byte at the end stands as one character.
    EXPECT_EQ(CharacterLength("a\x82", 1), 1u);
    EXPECT_EQ(CharacterLength("\x82\xA0", 0), 2u);
}

TEST(TextLayout, RealFontLinesFitTheirWidth) {
    UiFont& font = UiFont::Get();
    const std::string text =
        "\x83Z\x81[\x83u\x82\xB5\x82\xDC\x82\xB7\x81" "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81" "H "
        "A long line of plain words that has to wrap somewhere sensible.";
    const std::vector<std::string> lines = WrapText(text, 120, 10, font.Measurer());
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(font.Measure(line), 120) << line;
        joined += line;
    }
    // Only the blanks at the breaks are gone.
    std::string without_blanks;
    for (char c : text)
        if (c != ' ') without_blanks += c;
    std::string joined_without_blanks;
    for (char c : joined)
        if (c != ' ') joined_without_blanks += c;
    EXPECT_EQ(joined_without_blanks, without_blanks);
}

}  // namespace
}  // namespace mirt::ui
