// Outside text before a person: nothing of it reaches the terminal as a
// control, and what is printable stays as it was.

#include "platform/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* Label;
    std::string In, Host, Screen; // the text, VisibleText of it, VisibleOnScreen of it
};

const Case Cases[] = {
    {"PlainAscii", "C:\\WC\\SECLEVEL.DAT", "C:\\WC\\SECLEVEL.DAT", "C:\\WC\\SECLEVEL.DAT"},
    {"TitleSequence", "\x1b]0;PWN\x07", "\\033]0;PWN\\007", "\\033]0;PWN\\007"},
    {"ColourSequence", "e\x1b[31mx", "e\\033[31mx", "e\\033[31mx"},
    {"NulTabNewlineDel", std::string("a\0b\tc\nd\x7f", 8), "a\\000b\\011c\\012d\\177", "a\\000b\\011c\\012d\\177"},
    {"Utf8Letters", "\xc3\xa4rger \xe2\x86\x90 \xf0\x9f\x98\x80", "\xc3\xa4rger \xe2\x86\x90 \xf0\x9f\x98\x80",
     "\xc3\xa4rger \xe2\x86\x90 \xf0\x9f\x98\x80"},
    // CSI as a C1 control, in UTF-8 (U+009B) and as the raw byte; code page
    // 437 shows 0x9B as a character of its own.
    {"C1Controls",
     "a\xc2\x9b"
     "2Jb\x9b"
     "c",
     "a\\302\\2332Jb\\233c",
     "a\xc2\x9b"
     "2Jb\x9b"
     "c"},
    // The C1 range is U+0080 to U+009F, both ends included.
    {"C1RangeBothEnds",
     "a\xc2\x80"
     "b\xc2\x9f"
     "c",
     "a\\302\\200b\\302\\237c",
     "a\xc2\x80"
     "b\xc2\x9f"
     "c"},
    {"NoBreakSpaceIsNoControl",
     "a\xc2\xa0"
     "b",
     "a\xc2\xa0"
     "b",
     "a\xc2\xa0"
     "b"},
    {"Malformed", "\xc3(\xe2\x82 \xed\xa0\x80 \xc0\xaf \xf5\x80\x80\x80",
     "\\303(\\342\\202 \\355\\240\\200 \\300\\257 \\365\\200\\200\\200",
     "\xc3(\xe2\x82 \xed\xa0\x80 \xc0\xaf \xf5\x80\x80\x80"},
    {"CutAtTheEnd", "ab\xe2\x86", "ab\\342\\206", "ab\xe2\x86"},
};

class OutsideText : public ::testing::TestWithParam<Case> {};

TEST_P(OutsideText, IsMadeVisible) {
    const Case& c = GetParam();
    EXPECT_EQ(platform::VisibleText(c.In), c.Host);
    EXPECT_EQ(platform::VisibleOnScreen(c.In), c.Screen);
}

INSTANTIATE_TEST_SUITE_P(Texts, OutsideText, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Label); });

} // namespace
