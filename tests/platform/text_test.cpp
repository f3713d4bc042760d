#include "platform/text.h"

#include <gtest/gtest.h>

namespace mirt::platform {
namespace {

// "表示" (the first trail byte is 0x5C) and "あ", as CP932 and UTF-8.
constexpr char kCp932[] = "a\x95\x5C\x8E\xA6-\x82\xA0";
constexpr char kUtf8[] = "a\xE8\xA1\xA8\xE7\xA4\xBA-\xE3\x81\x82";

TEST(TextTest, LeadBytesAreTheFixedRanges) {
    EXPECT_FALSE(IsLeadByte(0x80));
    EXPECT_TRUE(IsLeadByte(0x81));
    EXPECT_TRUE(IsLeadByte(0x9F));
    EXPECT_FALSE(IsLeadByte(0xA0));
    EXPECT_FALSE(IsLeadByte(0xDF));
    EXPECT_TRUE(IsLeadByte(0xE0));
    EXPECT_TRUE(IsLeadByte(0xFC));
    EXPECT_FALSE(IsLeadByte(0xFD));
}

TEST(TextTest, RoundTripCp932AndUtf8) {
    EXPECT_EQ(Cp932ToUtf8(kCp932), kUtf8);
    EXPECT_EQ(Utf8ToCp932(kUtf8), kCp932);
    EXPECT_EQ(Cp932ToUtf32("\x95\x5C"), std::u32string(U"\u8868"));
    // Half-width katakana are single bytes.
    EXPECT_EQ(Cp932ToUtf8("\xB1"), "\xEF\xBD\xB1");
}

TEST(TextTest, InvalidInputIsReplacedNeverLost) {
    EXPECT_EQ(Cp932ToUtf8(std::string_view("ab\x82", 3)), "ab\xEF\xBF\xBD");  // lone lead byte at the end
    EXPECT_EQ(Cp932ToUtf8(std::string_view("\x82\x00z", 3)), "\xEF\xBF\xBD");  // stops at the zero
    EXPECT_EQ(Cp932ToUtf8("\x82" "1b"), "\xEF\xBF\xBD" "1b");    // a lead byte before a non-trail byte
    EXPECT_EQ(Cp932ToUtf8("\x82\x41" "b"), "\xEF\xBF\xBD" "b");  // an unassigned pair is one character
    EXPECT_EQ(Utf8ToCp932("x\xF0\x9F\x98\x80y"), "x?y");                        // no CP932 form
    EXPECT_EQ(Utf8ToCp932("x\xFFy"), "x?y");                                    // not UTF-8
    // Typed and pasted text has no stand-ins: such characters are left out.
    EXPECT_EQ(Utf8ToCp932Strict("x\xF0\x9F\x98\x80y\xFFz"), "xyz");
    EXPECT_EQ(Utf8ToCp932Strict("\xE6\x97\xA5"), "\x93\xfa");
}

TEST(TextTest, ScannersStopAtTheTerminatingZero) {
    const char lone[] = "a\x82";  // a lead byte right before the terminating zero
    const char* p = lone;
    p = NextCharCp932(p);
    EXPECT_EQ(p, lone + 1);
    p = NextCharCp932(p);
    EXPECT_EQ(p, lone + 2);
    EXPECT_EQ(*p, '\0');
    EXPECT_EQ(NextCharCp932(p), p);
    EXPECT_EQ(FindCharCp932(lone, 'z'), nullptr);
    EXPECT_EQ(CharLengthCp932(std::string_view(lone, 2), 1), 1u);

    // A 0x5C trail byte is not a backslash; a real one is found.
    EXPECT_EQ(FindCharCp932("\x95\x5C", '\\'), nullptr);
    const char path[] = "\x95\x5C\\x";
    EXPECT_EQ(FindCharCp932(path, '\\'), path + 2);
}

TEST(TextTest, CaseInsensitiveCompareLeavesTrailBytesExact) {
    EXPECT_TRUE(EqualsIgnoreCaseCp932("Start.MTS", "start.mts"));
    // 0x82 0x61 and 0x82 0x41 differ only in what would be the case bit of a letter.
    EXPECT_FALSE(EqualsIgnoreCaseCp932("\x82\x61", "\x82\x41"));
}

}  // namespace
}  // namespace mirt::platform
