// Lists as the modes take them: every fault named in the GNU style, each
// where it is; a list from standard input or a pipe; lines typed in the
// terminal's character set.

#include "e2e/level_files.h"
#include "e2e/mode_run.h"
#include "e2e/test_board.h"
#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_files.h"

namespace {

using e2e::Ending;
using e2e::Invocation;
using e2e::Lvlorder;

struct ListBoard : e2e::TestBoard {
    explicit ListBoard(const std::vector<std::string>& names) : TestBoard(names, e2e::BoardNamed("List Board")) {
        e2e::Age(Path);
    }
    // Which original record stands at each place of the named file.
    std::vector<int> OrderOf(const std::string& name) const { return TestBoard::OrderOf(Read(name)); }
    Invocation Here(std::vector<std::string> args) const {
        Invocation how;
        how.Args = std::move(args);
        how.Cwd = Dir.Path();
        return how;
    }
};

// A list of these name lines (CRLF) under the program's own header.
std::string ListOf(const std::vector<std::string>& lines) {
    std::string list = LevelList("List Board", "12-23-2026 at 14:05:09", {});
    for (const std::string& line : lines) list += line + "\r\n";
    return list;
}

TEST(ListFaults, EveryFaultIsNamedWithItsFileAndLineAndNothingIsTouched) {
    ListBoard board({"Sysop", "Guest", "Normal", "Twit", "sysop"});
    // Line 14 was "Normal"; the operator made it "Sysop".
    e2e::WriteFile(board.File("dup.lst"), ListOf({"Sysop", "Guest", "Sysop", "Twit", "sysop", "Nobody"}));
    // A backup beside it: the list's faults come first all the same.
    e2e::WriteFile(board.File("SECLEVEL.OLD"), board.Original);
    const e2e::Tree before = e2e::Snapshot(board.Dir.Path());
    Ending e = Lvlorder(board.Here({"--apply", "dup.lst"}));
    EXPECT_EQ(e.Status, 1) << e;
    EXPECT_EQ(e.Out, "");
    EXPECT_EQ(e.Err,
              "lvlorder: dup.lst:14: \"Sysop\" lists a level that line 12 lists already\n"
              "lvlorder: dup.lst:17: \"Nobody\" names no level\n"
              "lvlorder: dup.lst: level \"Normal\" is not in the list -- nothing done.\n");
    EXPECT_EQ(e2e::Differences(before, e2e::Snapshot(board.Dir.Path())), "");
}

TEST(ListFaults, AShortListSaysWhereItEnds) {
    ListBoard board({"Guest", "Twit"});
    e2e::WriteFile(board.File("short.lst"), "| DO NOT DISTURB THESE HEADER LINES\r\n");
    Ending e = Lvlorder(board.Here({"--apply", "short.lst"}));
    EXPECT_EQ(e.Status, 1) << e;
    EXPECT_EQ(e.Err,
              "lvlorder: short.lst:1: the list ends after 1 line; it begins with 11 header lines, then one "
              "level a line -- nothing done.\n");
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
}

TEST(ListInput, DashReadsTheListFromStandardInput) {
    ListBoard board({"Guest", "Sysop", "Twit"});
    Invocation how = board.Here({"--apply", "-"});
    how.Input = ListOf({"Twit", "Guest", "Sysop"});
    Ending e = Lvlorder(how);
    ASSERT_EQ(e.Status, 0) << e;
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(board.OrderOf("SECLEVEL.OLD"), (std::vector<int>{0, 1, 2}));
}

TEST(ListInput, AListFromAPipeIsRead) {
    ListBoard board({"Guest", "Sysop", "Twit"});
    // /dev/stdin is the pipe itself, as a process substitution's /dev/fd/N is.
    Invocation how = board.Here({"--apply", "/dev/stdin"});
    how.Input = ListOf({"Sysop", "Twit", "Guest"});
    Ending e = Lvlorder(how);
    ASSERT_EQ(e.Status, 0) << e;
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{1, 2, 0}));
}

TEST(ListInput, AFaultOfStandardInputNamesIt) {
    ListBoard board({"Guest", "Twit"});
    Invocation how = board.Here({"--apply", "-"});
    how.Input = ListOf({"Guest"});
    Ending e = Lvlorder(how);
    EXPECT_EQ(e.Status, 1) << e;
    EXPECT_EQ(e.Err, "lvlorder: (standard input): level \"Twit\" is not in the list -- nothing done.\n");
}

// "Café" typed on a UTF-8 terminal names the level stored as code page 437
// "Caf\x82"; in Latin-1 the same; the records keep their bytes.
TEST(ListInput, LinesInTheTerminalsCharacterSetNameTheirLevels) {
    struct Row {
        const char* Lang;
        std::string Cafe;
    };
    for (const Row& row : {Row{"C.UTF-8", "Caf\xC3\xA9"}, Row{"C.UTF-8", "CAF\xC3\xA9"}}) {
        SCOPED_TRACE(row.Cafe);
        ListBoard board({"Guest", "Caf\x82",
                         "\x8E"
                         "rger"});
        e2e::WriteFile(board.File("my.lst"), ListOf({"\xC3\x84rger", row.Cafe, "Guest"}));
        Invocation how = board.Here({"--apply", "my.lst"});
        how.Env = {{"LANG", row.Lang}};
        Ending e = Lvlorder(how);
        ASSERT_EQ(e.Status, 0) << e;
        EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 1, 0}));
    }
}

// In the C locale the same bytes are no text: the line names no level, and
// the fault shows the line's bytes as code page 437 glyphs.
TEST(ListInput, InThePlainLocaleUtf8IsNoText) {
    ListBoard board({"Guest", "Caf\x82"});
    e2e::WriteFile(board.File("my.lst"), ListOf({"Caf\xC3\xA9", "Guest"}));
    Invocation how = board.Here({"--apply", "my.lst"});
    how.Env = {{"LANG", "C"}};
    Ending e = Lvlorder(how);
    EXPECT_EQ(e.Status, 1) << e;
    EXPECT_NE(e.Err.find("my.lst:12: "), std::string::npos) << e;
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
}

} // namespace
