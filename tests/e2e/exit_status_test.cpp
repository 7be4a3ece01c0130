// What the program's ending tells a script: the exit status of every way the
// screen run ends (0 the job done or stopped by the operator, 1 a failure or
// a warning that nothing was done, 2 no usable command line or terminal,
// 128+N a stop signal), and a write to standard output that fails.

#include "e2e/pty_screen.h"
#include "e2e/screen_texts.h"
#include "e2e/test_board.h"
#include "e2e/screen_checks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board_files.h"
#include "e2e/child_process.h"
#include "e2e/mode_run.h"

namespace {

using e2e::Millis;
using e2e::PtyOptions;
using e2e::PtyScreen;

constexpr int RecordSize = 411; // 250 conferences and 100 file areas
using ScreenText::ListQuestion;
using ScreenText::Menu;

using e2e::ReadFile;
using e2e::WriteFile;

// A board of three levels in a directory of its own, the program run there.
struct Board : e2e::TestBoard {
    Board() : TestBoard(std::vector<std::string>{"Twit", "Sysop", "Guest"}) {}
    // The screen run, with a PATH that finds no other board.
    PtyOptions Screen() const {
        PtyOptions o = Program();
        o.SetEnv = {{"PATH", "/nonexistent"}};
        return o;
    }
};

// The list the program writes, with the levels in the order given.
std::string ListOf(const std::vector<std::string>& names) {
    return LevelList("Sample Board", "12-24-2026 at 10:00:00", names);
}

// One step of a run: wait for the text on the row, then type the keys.
struct Step {
    int Row;
    std::string Text;
    std::string Keys;
};

struct Ending {
    const char* Label;
    std::function<void(Board&)> Prepare;
    std::vector<Step> Steps;
    int Status;
    bool PipedEmptyInput = false; // standard input is an empty pipe: no key at all
    int StopSignal = 0;           // sent once the steps are through
};

const std::string Escape = "\x1b";
using ScreenText::PressAnyKey;

const Ending Endings[] = {
    {"SortWithA", nullptr, {{17, Menu, "A"}, {14, "Closing SECLEVEL.DAT file", " "}}, 0},
    {"ListForEditingWithM", nullptr, {{17, Menu, "M"}, {20, "then run LVLORDER a second time", " "}}, 0},
    {"QuitWithQ", nullptr, {{17, Menu, "Q"}, {12, "OPERATION CANCELLED BY USER", " "}}, 0},
    {"EscapeAtTheMenu", nullptr, {{17, Menu, Escape}, {12, "OPERATION CANCELLED BY USER", " "}}, 0},
    {"NoToReplacingSecLevelOld",
     [](Board& b) { WriteFile(b.File("SECLEVEL.OLD"), b.Original); },
     {{12, "already exists, OK to delete? [Y/N]:", "N"}},
     0},
    {"ListApplied",
     [](Board& b) {
         WriteFile(b.File("SECLEVEL.LST"), ListOf({"Guest", "Sysop", "Twit"}));
     },
     {{10, ListQuestion, "Y"}},
     0},
    {"NoConfiguration", [](Board& b) { std::filesystem::remove(b.File("MAKEWILD.DAT")); }, {{23, PressAnyKey, " "}}, 1},
    {"WrongVersion",
     [](Board& b) {
         MakewildFields v3;
         v3.VersionText = "3.00";
         v3.Layout = 3;
         WriteFile(b.File("MAKEWILD.DAT"), AsText(MakewildFile(v3)));
     },
     {{12, "Unsupported Wildcat! version", " "}},
     1},
    {"NoLevelFile",
     [](Board& b) { std::filesystem::remove(b.File("SECLEVEL.DAT")); },
     {{12, "Unable to locate:", " "}},
     1},
    {"LevelFileADirectory",
     [](Board& b) {
         std::filesystem::remove(b.File("SECLEVEL.DAT"));
         std::filesystem::create_directory(b.File("SECLEVEL.DAT"));
     },
     {{23, PressAnyKey, " "}},
     1},
    {"SizeMismatch",
     [](Board& b) { WriteFile(b.File("SECLEVEL.DAT"), b.Original + "x"); },
     {{22, "The program will exit in 10 seconds", " "}},
     1},
    {"RefusedList",
     [](Board& b) {
         WriteFile(b.File("SECLEVEL.LST"), ListOf({"Guest", "Guest", "Twit"}));
     },
     {{10, ListQuestion, "Y"}},
     1},
    // End of input at a key (status 1) is MainSequence.EndOfPipedInputIsNoAnswer.
    {"StopSignalAtTheMenu", nullptr, {{17, Menu, ""}}, 128 + SIGTERM, false, SIGTERM},
};

class ScreenRunEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(ScreenRunEnding, HasItsExitStatus) {
    const Ending& e = GetParam();
    Board b;
    if (e.Prepare) e.Prepare(b);
    PtyOptions o = b.Screen();
    if (e.PipedEmptyInput) o.PipedInput = "";
    PtyScreen s(o);
    for (const Step& step : e.Steps) {
        ASSERT_TRUE(e2e::Shows(s, step.Row, step.Text));
        if (!step.Keys.empty()) s.Send(step.Keys);
    }
    if (e.StopSignal != 0) s.Signal(e.StopSignal);
    ASSERT_TRUE(s.WaitForExit(Millis(15000))) << s.ScreenText();
    EXPECT_EQ(s.ExitCode(), e.Status) << s.ScreenText();
    EXPECT_TRUE(s.ModesCooked()) << "the terminal restored";
}

INSTANTIATE_TEST_SUITE_P(Screen, ScreenRunEnding, ::testing::ValuesIn(Endings),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.Label); });

// After the stop, once the terminal is restored: which signal, and that
// SECLEVEL.DAT is the original.
TEST(StopLine, FollowsTheRestoredTerminal) {
    Board b;
    PtyScreen s(b.Screen());
    ASSERT_TRUE(e2e::Shows(s, 17, Menu));
    s.Signal(SIGHUP);
    ASSERT_TRUE(s.WaitForExit(Millis(5000)));
    EXPECT_EQ(s.ExitCode(), 128 + SIGHUP);
    const std::string line = "lvlorder: stopped by signal 1 (Hangup): SECLEVEL.DAT is the original\r\n";
    const std::size_t at = s.Output().rfind(line);
    ASSERT_NE(at, std::string::npos) << s.Output().substr(s.Output().size() > 300 ? s.Output().size() - 300 : 0);
    EXPECT_EQ(at + line.size(), s.Output().size()) << "the last thing written";
    EXPECT_NE(s.Output().rfind("\x1b[?25h", at), std::string::npos) << "after the terminal's restore";
    EXPECT_EQ(ReadFile(b.File("SECLEVEL.DAT")), b.Original);
}

// --- Without a screen --------------------------------------------------------

// Standard output closed, as ">&-" leaves it.
const std::string ClosedOutput = ">&-";

// The program with these arguments in dir (e2e/mode_run.h), standard input
// /dev/null, standard output the file given (written from its start, not
// cut; a pipe read here when empty; closed for ClosedOutput).
e2e::Ending Lvlorder(const std::vector<std::string>& args, const std::string& dir, const std::string& out) {
    e2e::Invocation how;
    how.Args = args;
    how.Cwd = dir;
    how.CloseStdout = out == ClosedOutput;
    const int file = out.empty() || how.CloseStdout ? -1 : open(out.c_str(), O_WRONLY | O_CLOEXEC);
    how.Stdout = file;
    e2e::Ending e = e2e::Lvlorder(how);
    if (file >= 0) close(file);
    return e;
}

struct FullCase {
    const char* Label;
    std::vector<std::string> Args;
    bool JobDone; // the board was changed all the same
};

class WriteIntoFullDevice : public ::testing::TestWithParam<FullCase> {};

TEST_P(WriteIntoFullDevice, EndsWithTheWriteErrorAndStatus1) {
    const FullCase& c = GetParam();
    Board b;
    if (c.Args[0] == "--undo") WriteFile(b.File("SECLEVEL.OLD"), AsText(LevelFile({"Guest", "Twit"}, RecordSize)));
    WriteFile(b.File("L.LST"), ListOf({"Sysop", "Guest", "Twit"}));
    const std::string before = ReadFile(b.File("SECLEVEL.DAT"));
    e2e::Ending r = Lvlorder(c.Args, b.Dir.Path(), "/dev/full");
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_EQ(r.Err, std::string("lvlorder: write error: No space left on device") +
                         (c.JobDone ? " (the job itself was done)" : "") + "\n");
    EXPECT_EQ(ReadFile(b.File("SECLEVEL.DAT")) != before, c.JobDone);
}

INSTANTIATE_TEST_SUITE_P(Modes, WriteIntoFullDevice,
                         ::testing::Values(FullCase{"Show", {"--show"}, false}, FullCase{"Sort", {"--sort"}, true},
                                           FullCase{"Apply", {"--apply", "L.LST"}, true},
                                           FullCase{"Undo", {"--undo"}, true}, FullCase{"Help", {"--help"}, false},
                                           FullCase{"Version", {"--version"}, false},
                                           FullCase{"List", {"--list"}, false}),
                         [](const ::testing::TestParamInfo<FullCase>& info) { return std::string(info.param.Label); });

// A closed standard output loses what is printed: a write error, as coreutils
// reports one, and status 1 (the job itself done where it was).
TEST_P(WriteIntoFullDevice, AClosedStandardOutputIsAWriteErrorToo) {
    const FullCase& c = GetParam();
    Board b;
    if (c.Args[0] == "--undo") WriteFile(b.File("SECLEVEL.OLD"), AsText(LevelFile({"Guest", "Twit"}, RecordSize)));
    WriteFile(b.File("L.LST"), ListOf({"Sysop", "Guest", "Twit"}));
    const std::string before = ReadFile(b.File("SECLEVEL.DAT"));
    e2e::Ending r = Lvlorder(c.Args, b.Dir.Path(), ClosedOutput);
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_EQ(r.Err, std::string("lvlorder: write error: Bad file descriptor") +
                         (c.JobDone ? " (the job itself was done)" : "") + "\n");
    EXPECT_EQ(ReadFile(b.File("SECLEVEL.DAT")) != before, c.JobDone);
}

TEST(WriteError, AFullStandardErrorStillEndsWithStatus2ForACommandLineNotUnderstood) {
    Board b;
    // Standard error into /dev/full as well: nothing can be said, the status still tells.
    std::vector<std::string> argv{LVLORDER_BINARY, "--no-such-option"};
    std::vector<char*> argp = e2e::Pointers(argv);
    pid_t pid = fork();
    if (pid == 0) {
        int full = open("/dev/full", O_WRONLY);
        dup2(full, 1);
        dup2(full, 2);
        execv(argp[0], argp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(ExitStatus, ACommandLineNotUnderstoodIs2AndNoTerminalIs2) {
    Board b;
    EXPECT_EQ(Lvlorder({"--no-such-option"}, b.Dir.Path(), "").Status, 2);
    EXPECT_EQ(Lvlorder({}, b.Dir.Path(), "").Status, 2) << "standard output not a terminal";
    EXPECT_EQ(ReadFile(b.File("SECLEVEL.DAT")), b.Original);
}

// --- Messages in the GNU form ------------------------------------------------

struct MessageCase {
    const char* Label;
    std::function<std::vector<std::string>(Board&)> Args; // the command line, after the board is prepared
    std::function<std::string(Board&)> Line;              // the line wanted on standard error
};

class FailureMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(FailureMessage, NamesTheThingThenWhy) {
    const MessageCase& c = GetParam();
    Board b;
    std::vector<std::string> args = c.Args(b);
    e2e::Ending r = Lvlorder(args, b.Dir.Path(), "");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, c.Line(b) + "\n");
    EXPECT_LE(r.Err.size(), 81u) << "within 80 columns";
    EXPECT_EQ(ReadFile(b.File("SECLEVEL.DAT")), b.Original);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FailureMessage,
    ::testing::Values(MessageCase{"MissingList",
                                  [](Board&) {
                                      return std::vector<std::string>{"--apply", "x.lst"};
                                  },
                                  [](Board&) { return std::string("lvlorder: x.lst: No such file or directory"); }},
                      MessageCase{"AFileAsTheBoard",
                                  [](Board& b) {
                                      return std::vector<std::string>{"--board", b.File("SECLEVEL.DAT"), "--show"};
                                  },
                                  [](Board& b) { return "lvlorder: " + b.File("SECLEVEL.DAT") + ": Not a directory"; }},
                      MessageCase{"NoSuchBoard",
                                  [](Board& b) {
                                      return std::vector<std::string>{"--board", b.File("no"), "--sort"};
                                  },
                                  [](Board& b) { return "lvlorder: " + b.File("no") + ": No such file or directory"; }},
                      MessageCase{"ABoardWithoutConfiguration",
                                  [](Board& b) {
                                      std::filesystem::create_directory(b.File("empty"));
                                      return std::vector<std::string>{"--board", b.File("empty"), "--sort"};
                                  },
                                  [](Board& b) {
                                      return "lvlorder: " + b.File("empty") +
                                             "/MAKEWILD.DAT: No such file or directory";
                                  }}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.Label); });

// --- Outside text never reaches the terminal raw -----------------------------

// No byte of the text is a control but the line ends.
::testing::AssertionResult NoControlBytes(const std::string& text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            return ::testing::AssertionFailure() << "raw byte " << int(c) << " at " << at << " of [" << text << "]";
    }
    return ::testing::AssertionSuccess();
}

TEST(OutsideText, AListLineThatWouldSetTheTitleIsShownEscaped) {
    Board b;
    WriteFile(b.File("evil.lst"), ListOf({"Guest", "Sysop", "Twit"}) + "\x1b]0;PWN\x07\r\n");
    e2e::Ending r = Lvlorder({"--apply", "evil.lst"}, b.Dir.Path(), "");
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(NoControlBytes(r.Err));
    EXPECT_NE(r.Err.find("\\033]0;PWN\\007"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadFile(b.File("SECLEVEL.DAT")), b.Original);
}

TEST(OutsideText, ABoardPathHoldingEscapeIsShownEscapedInEveryLine) {
    Board b;
    const std::string dir = b.File("e\x1b[31mx");
    std::filesystem::create_directory(dir);
    for (const char* name : {"MAKEWILD.DAT", "SECLEVEL.DAT"})
        std::filesystem::copy_file(b.File(name), dir + "/" + name);
    const std::string shown = b.File("e\\033[31mx");
    const std::string out = b.File("out");
    WriteFile(out, "");

    e2e::Ending show = Lvlorder({"--board", dir, "--show"}, b.Dir.Path(), out);
    EXPECT_EQ(show.Status, 0) << show.Err;
    std::string printed = ReadFile(out);
    EXPECT_TRUE(NoControlBytes(printed));
    EXPECT_NE(printed.find("Directory:    " + shown + "\n"), std::string::npos) << printed;

    e2e::Ending sort = Lvlorder({"--board", dir, "--sort"}, b.Dir.Path(), out);
    EXPECT_EQ(sort.Status, 0) << sort.Err;
    printed = ReadFile(out);
    EXPECT_TRUE(NoControlBytes(printed));
    EXPECT_NE(printed.find("in " + shown + "/SECLEVEL.DAT"), std::string::npos) << printed;

    // A list in another order: refused, since SECLEVEL.OLD stands now.
    const std::string list = b.File("other.lst");
    WriteFile(list, ListOf({"Twit", "Guest", "Sysop"}));
    e2e::Ending again = Lvlorder({"--board", dir, "--apply", list}, b.Dir.Path(), out);
    EXPECT_EQ(again.Status, 1);
    EXPECT_TRUE(NoControlBytes(again.Err));
    EXPECT_EQ(again.Err.rfind("lvlorder: " + shown + "/SECLEVEL.OLD already exists", 0), 0u) << again.Err;

    // On the screen as well: the warning names the file with the escape shown.
    std::filesystem::remove(dir + "/SECLEVEL.DAT");
    PtyOptions o = b.Screen();
    o.Args = {"--board", dir};
    PtyScreen s(o);
    ASSERT_TRUE(s.WaitForExit(Millis(5000)));
    // The last screen, one row up after the exit's line end; DOS shows the path in upper case.
    EXPECT_NE(s.RowText(11).find("\\033[31MX\\SECLEVEL.DAT -- nothing done."), std::string::npos) << s.ScreenText();
    EXPECT_EQ(s.ExitCode(), 1);
    EXPECT_EQ(s.Output().find("\x1b[31m"), std::string::npos) << "the path's own sequence never written";
}

} // namespace
