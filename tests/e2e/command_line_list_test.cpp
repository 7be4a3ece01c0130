// --list prints the order as --apply takes it back, as crontab -l and crontab
// FILE go together; --apply reads a list in either form: SECLEVEL.LST's (its
// header first) or the --edit buffer's (one level a line, # comments, the
// same quoting), with the same checks and fault lines.

#include "e2e/command_line_boards.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e::cli;

// Names that need each of the buffer's ways: plain, a code page 437 letter,
// blanks at either end, a # or " at the start, a control code, a backslash.
const std::vector<std::string> Odd = {"Sysop", "Caf\x82",  "  Lead",   "Trail  ", "#1",
                                      "\"q",   "Ctl\x01x", "back\\sl", "Guest"};

// The level lines of a list, without its comments.
std::vector<std::string> LevelLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] != '#') lines.push_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(List, PrintsTheOrderNowAndChangesNothing) {
    e2e::TestBoard board(Odd, e2e::BoardNamed(BoardName));
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    const Ending e = Lvlorder(Here(board, {"--list"}));
    ASSERT_TRUE(e.Exited && e.Status == 0) << e;
    EXPECT_EQ(e.Err, "");
    // The file as the host names it (under Wine, with its drive).
    EXPECT_EQ(e.Out.rfind("# lvlorder --list: the security levels of " + BoardName + "\n# in ", 0), 0u) << e;
    EXPECT_NE(e.Out.find(board.File("SECLEVEL.DAT") + " (9 levels), one a line, first to last.\n"), std::string::npos)
        << e;
    EXPECT_EQ(LevelLines(e.Out),
              (std::vector<std::string>{"Sysop", "Caf\xC3\xA9", "\"  Lead\"", "\"Trail  \"", "\"#1\"", "\"\\\"q\"",
                                        "\"Ctl\\x01x\"", "back\\sl", "Guest"}))
        << e;
    EXPECT_TRUE(Unchanged(board.Path, before));
}

// lvlorder --list > FILE, the lines moved, lvlorder --apply FILE (or the
// same through a pipe): every record comes back as its bytes, in the new order.
TEST(List, WhatItPrintsIsAppliedBack) {
    for (const bool piped : {false, true}) {
        SCOPED_TRACE(piped ? "standard input" : "a file");
        e2e::TestBoard board(Odd, e2e::BoardNamed(BoardName));
        const Ending listed = Lvlorder(Here(board, {"--list"}));
        ASSERT_EQ(listed.Status, 0) << listed;
        // The comments kept on top, the levels reversed.
        std::vector<std::string> levels = LevelLines(listed.Out);
        std::reverse(levels.begin(), levels.end());
        std::string edited = listed.Out.substr(0, listed.Out.find("\nSysop\n") + 1) + Lines(levels);
        Place elsewhere;
        const std::string file = elsewhere.File("order.txt");
        Invocation how = Here(board, {"--apply", piped ? "-" : file});
        if (piped)
            how.Input = edited;
        else
            WriteFile(file, edited);
        const Ending e = Lvlorder(how);
        EXPECT_TRUE(DoneLine(e, board.File("SECLEVEL.DAT")));
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Records({8, 7, 6, 5, 4, 3, 2, 1, 0})));
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
    }
}

struct BufferCase {
    const char* Label;
    std::string List;
    std::vector<int> Order;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.Label; }

class ApplyTheBuffersForm : public ::testing::TestWithParam<BufferCase> {};

TEST_P(ApplyTheBuffersForm, PutsTheLevelsInItsOrder) {
    e2e::TestBoard board(std::vector<std::string>{"Guest", "Sysop", "New User", "Twit"}, e2e::BoardNamed(BoardName));
    Place elsewhere;
    const std::string file = elsewhere.File("order.txt");
    WriteFile(file, GetParam().List);
    const Ending e = Lvlorder(Here(board, {"--apply", file}));
    EXPECT_TRUE(DoneLine(e, board.File("SECLEVEL.DAT")));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Records(GetParam().Order)));
    EXPECT_EQ(ReadFile(file), GetParam().List) << "the list is kept as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ApplyTheBuffersForm,
    ::testing::Values(BufferCase{"PlainNames", "Twit\nSysop\nGuest\nNew User\n", {3, 1, 0, 2}},
                      BufferCase{"CommentsBlankLinesAndCrLf",
                                 "# my order\r\n\r\nTwit\r\n# a comment\r\nSysop\r\n\r\nGuest\r\nNew User",
                                 {3, 1, 0, 2}},
                      BufferCase{"QuotedAndCaseIgnored", "\"Twit\"\nsysop\n  GUEST  \n\"New User  \"\n", {3, 1, 0, 2}},
                      // A buffer --edit kept, its fault notes on top.
                      BufferCase{"AKeptBufferWithItsNotes",
                                 "#! lvlorder could not use this order:\n#!   line 6: ...\n#!\n# lvlorder --edit: the "
                                 "security levels\nNew User\nTwit\nGuest\nSysop\n",
                                 {2, 3, 0, 1}},
                      // A header reworded, its mark on line 11 kept: SECLEVEL.LST's rules,
                      // as the screen run reads it (line 1 would name no level).
                      BufferCase{"SecLevelLstsFormWithItsHeaderReworded",
                                 "| my board\n|\n|\n|\n|\n|\n|\n|\n|\n|\n|=====\nTwit\nSysop\nGuest\nNew User\n",
                                 {3, 1, 0, 2}}),
    [](const ::testing::TestParamInfo<BufferCase>& info) { return std::string(info.param.Label); });

struct BadBuffer {
    const char* Label;
    std::string List;
    std::vector<std::string> Faults; // "FILE:LINE: why", FILE the list's path; the last ends the refusal
};

void PrintTo(const BadBuffer& c, std::ostream* os) { *os << c.Label; }

class ApplyARefusedBuffer : public ::testing::TestWithParam<BadBuffer> {};

TEST_P(ApplyARefusedBuffer, ChangesNothingAndSaysWhichLine) {
    e2e::TestBoard board(std::vector<std::string>{"Guest", "Sysop", "Twit"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    Place elsewhere;
    const std::string file = elsewhere.File("order.txt");
    WriteFile(file, GetParam().List);
    const Tree before = Snapshot(board.Path);
    const Ending e = Lvlorder(Here(board, {"--apply", file}));
    std::string want;
    for (std::size_t n = 0; n < GetParam().Faults.size(); ++n) {
        std::string fault = GetParam().Faults[n];
        fault.replace(fault.find("FILE"), 4, file);
        want += "lvlorder: " + fault + (n + 1 == GetParam().Faults.size() ? " -- nothing done.\n" : "\n");
    }
    EXPECT_EQ(e.Status, 1) << e;
    EXPECT_EQ(e.Out, "");
    EXPECT_EQ(e.Err, want);
    EXPECT_TRUE(Unchanged(board.Path, before));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ApplyARefusedBuffer,
    ::testing::Values(
        BadBuffer{"ListedTwiceCountingComments",
                  "# order\nGuest\n\nSysop\nsysop\nTwit\n",
                  {"FILE:5: \"sysop\" lists a level that line 4 lists already"}},
        BadBuffer{"LeftOutAndUnknown",
                  "Guest\nSysops\n",
                  {"FILE:2: \"Sysops\" names no level", "FILE: level \"Sysop\" is not in the list",
                   "FILE: level \"Twit\" is not in the list"}},
        BadBuffer{"AQuoteNotClosed",
                  "Guest\n\"Sysop\nTwit\n",
                  {"FILE:2: the quoted name has no closing \"", "FILE: level \"Sysop\" is not in the list"}},
        // SECLEVEL.LST's header where its first line is: that list's rules.
        BadBuffer{"SecLevelLstsHeaderWithoutItsMark",
                  "| DO NOT DISTURB THESE HEADER LINES\n|\n|\n|\n|\n|\n|\n|\n|\n|\n|\nGuest\nSysop\nTwit\n",
                  {"FILE:11: the last header line does not hold \"|===\" (keep the 11 header lines as they are)"}}),
    [](const ::testing::TestParamInfo<BadBuffer>& info) { return std::string(info.param.Label); });

TEST(List, TakesNoOtherOption) {
    e2e::TestBoard board(std::vector<std::string>{"Guest", "Sysop"}, e2e::BoardNamed(BoardName));
    for (const char* other : {"--dry-run", "--replace-old", "--json", "--sort"}) {
        SCOPED_TRACE(other);
        const Ending e = Lvlorder(Here(board, {"--list", other}));
        EXPECT_EQ(e.Status, 2) << e;
        EXPECT_EQ(e.Out, "");
    }
}

} // namespace
