// Command lines the program refuses, each with exit status 2, one line and
// the hint, and nothing touched; --help and --version; and the screen run,
// which needs a terminal on standard output.

#include "e2e/command_line_boards.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e::cli;

struct BadLine {
    const char* Label;
    std::vector<std::string> Args;
    std::string Fault; // the first line of standard error, after "lvlorder: "
};

void PrintTo(const BadLine& c, std::ostream* os) { *os << c.Label; }

class CommandLineRefused : public ::testing::TestWithParam<BadLine> {};

// The board is in the current directory, and on PATH: any run that went on
// would change it (a screen run writes SECLEVEL.LST, a sort SECLEVEL.OLD).
TEST_P(CommandLineRefused, ExitStatus2OneLineAndTheHintAndNothingTouched) {
    const BadLine& c = GetParam();
    e2e::TestBoard board(std::vector<std::string>{"Twit", "Sysop", "Guest"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    board.Write("my.lst", ListWith("Guest\r\nSysop\r\nTwit\r\n"));
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    std::vector<std::string> args;
    for (const std::string& a : c.Args) args.push_back(a == "DIR" ? board.Path : a);
    Invocation how = Here(board, args);
    how.Path = board.Path;
    Ending e = Lvlorder(how);
    ASSERT_TRUE(e.Exited) << e;
    EXPECT_EQ(e.Status, 2) << e;
    EXPECT_EQ(e.Out, "") << "standard output";
    EXPECT_EQ(e.Err, "lvlorder: " + c.Fault + "\n" + TryHelp);
    EXPECT_TRUE(Unchanged(board.Path, before));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineRefused,
    ::testing::Values(
        BadLine{"UnknownLongOption", {"--try-run"}, "unrecognized option '--try-run'"},
        BadLine{"UnknownShortOption", {"-x"}, "invalid option -- 'x'"},
        BadLine{"UnknownOptionAfterAMode", {"--sort", "--try-run"}, "unrecognized option '--try-run'"},
        BadLine{"UnknownOptionBeforeAMode", {"-x", "--sort", "--board", "DIR"}, "invalid option -- 'x'"},
        BadLine{"ApplyAtTheEnd", {"--apply"}, "option '--apply' requires an argument"},
        BadLine{"BoardAtTheEnd", {"--board"}, "option '--board' requires an argument"},
        BadLine{"BoardAtTheEndOfASort", {"--sort", "--board"}, "option '--board' requires an argument"},
        BadLine{"EmptyBoard", {"--sort", "--board", ""}, "--board needs a directory"},
        BadLine{"EmptyListFile", {"--apply", ""}, "--apply needs a list file"},
        BadLine{"ShowAndSort", {"--show", "--sort"}, "--show and --sort cannot be used together"},
        BadLine{"SortAndUndo", {"--sort", "--undo"}, "--sort and --undo cannot be used together"},
        BadLine{"ApplyAndShow", {"--apply", "my.lst", "--show"}, "--apply and --show cannot be used together"},
        BadLine{"ReplaceOldAlone", {"--replace-old"}, "--replace-old needs --sort, --apply, --edit or --arrange"},
        BadLine{"ReplaceOldWithShow",
                {"--show", "--replace-old"},
                "--replace-old needs --sort, --apply, --edit or --arrange"},
        BadLine{"ReplaceOldWithUndo",
                {"--replace-old", "--undo", "--board", "DIR"},
                "--replace-old needs --sort, --apply, --edit or --arrange"},
        BadLine{"DryRunAlone", {"-n"}, "--dry-run needs --sort, --apply, --edit, --arrange or --undo"},
        BadLine{
            "DryRunWithShow", {"--show", "--dry-run"}, "--dry-run needs --sort, --apply, --edit, --arrange or --undo"},
        BadLine{"JsonWithoutADryRun", {"--sort", "--json"}, "--json with --sort needs --dry-run"},
        BadLine{"JsonWithEdit", {"--edit", "--json", "-n"}, "--json needs --show, --sort, --apply or --undo"},
        BadLine{"EditAndApply", {"--edit", "--apply", "x.lst"}, "--edit and --apply cannot be used together"},
        // What was typed goes out escaped: a title sequence in an option or
        // an argument cannot act on the terminal.
        BadLine{"AnOptionHoldingEscapes", {"--x\x1b]0;PWN\x07"}, "unrecognized option '--x\\033]0;PWN\\007'"},
        BadLine{"AnArgumentHoldingEscapes",
                {"--sort",
                 "\x9b"
                 "2J"},
                "unexpected argument '\\2332J'"},
        BadLine{"ABoardWithoutItsOption", {"/srv/bbs"}, "unexpected argument '/srv/bbs'"},
        BadLine{"AnExtraArgumentAfterAMode", {"--sort", "extra"}, "unexpected argument 'extra'"},
        BadLine{"OptionsEndAtTheDoubleDash", {"--", "--sort"}, "unexpected argument '--sort'"},
        // An option that takes no argument, given one: the option is named.
        BadLine{"ShowGivenAnArgument", {"--show=all"}, "option '--show' doesn't allow an argument"},
        BadLine{"SortGivenAnArgument", {"--sort=yes"}, "option '--sort' doesn't allow an argument"},
        BadLine{"HelpGivenAnArgument", {"--help=all"}, "option '--help' doesn't allow an argument"}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return std::string(info.param.Label); });

// --help and --version print and end, whatever else the line asks for.
TEST(CommandLine, HelpAndVersionPrintAndTouchNothing) {
    e2e::TestBoard board(std::vector<std::string>{"Twit", "Sysop"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--sort", "--help"}, {"--version"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Invocation how = Here(board, args);
        how.Path = board.Path;
        Ending e = Lvlorder(how);
        EXPECT_TRUE(e.Exited && e.Status == 0) << e;
        EXPECT_EQ(e.Err, "");
        const std::string want = args.back() == "--version" ? "lvlorder " : "Usage: lvlorder ";
        EXPECT_EQ(e.Out.rfind(want, 0), 0u) << e.Out;
    }
    EXPECT_TRUE(Unchanged(board.Path, before));
}

// The board's own path as an extra argument before a mode: named as given.
TEST(CommandLine, TheExtraArgumentIsNamedAsGiven) {
    e2e::TestBoard board(std::vector<std::string>{"Twit"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    Ending e = Lvlorder(Here(board, {board.Path, "--sort"}));
    EXPECT_EQ(e.Status, 2) << e;
    EXPECT_EQ(e.Err, "lvlorder: unexpected argument '" + board.Path + "'\n" + TryHelp);
    EXPECT_TRUE(Unchanged(board.Path, before));
}

// --- The screen run needs a terminal on standard output ----------------------------------

struct NoScreen {
    const char* Label;
    bool ToFile; // standard output a file; else a pipe
};

void PrintTo(const NoScreen& c, std::ostream* os) { *os << c.Label; }

class ScreenRunWithoutTerminal : public ::testing::TestWithParam<NoScreen> {};

TEST_P(ScreenRunWithoutTerminal, IsRefusedNamingTheModesWithNothingTouched) {
    e2e::TestBoard board(std::vector<std::string>{"Twit", "Sysop"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    Place outside;
    const Tree before = Snapshot(board.Path);
    Invocation how = Here(board, {});
    how.Path = board.Path;
    how.Input = "A" + Spaces;
    int file = -1;
    if (GetParam().ToFile) {
        file = open(outside.File("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        how.Stdout = file;
    }
    Ending e = Lvlorder(how);
    if (file >= 0) {
        close(file);
        e.Out = ReadFile(outside.File("out.txt"));
    }
    ASSERT_TRUE(e.Exited) << e;
    EXPECT_EQ(e.Status, 2) << e;
    EXPECT_EQ(e.Out, "") << "standard output";
    std::string first = e.Err.substr(0, e.Err.find('\n'));
    EXPECT_EQ(first.rfind("lvlorder: ", 0), 0u) << e.Err;
    for (const char* mode : {"--show", "--sort", "--apply", "--undo"})
        EXPECT_NE(first.find(mode), std::string::npos) << "the line names " << mode << ": " << e.Err;
    EXPECT_TRUE(e.Err == first + "\n" || e.Err == first + "\n" + TryHelp) << e.Err;
    EXPECT_TRUE(Unchanged(board.Path, before));
}

INSTANTIATE_TEST_SUITE_P(Outputs, ScreenRunWithoutTerminal,
                         ::testing::Values(NoScreen{"StandardOutputAFile", true},
                                           NoScreen{"StandardOutputAPipe", false}),
                         [](const ::testing::TestParamInfo<NoScreen>& info) { return std::string(info.param.Label); });

// Standard input a pipe of keys and standard output the terminal: the screen
// run works as it always has.
TEST(ScreenRun, TakesItsKeysFromAPipeWhenStandardOutputIsTheTerminal) {
    e2e::TestBoard board(Mixed, e2e::BoardNamed(BoardName));
    Age(board.Path);
    PtyScreen s(ScreenRun(board, "A" + Spaces));
    ASSERT_TRUE(EndsWithStatus0(s));
    EXPECT_NE(s.Output().find("Closing SECLEVEL.DAT file -- Original file saved as SECLEVEL.OLD"), std::string::npos)
        << s.ScreenText();
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Records(MixedSorted)));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
    EXPECT_EQ(Entries(board.Path),
              (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.LST", "SECLEVEL.OLD"}));
    EXPECT_LT(s.SecondsToExit(), 4.0) << "every pause ended by a key";
}

} // namespace
