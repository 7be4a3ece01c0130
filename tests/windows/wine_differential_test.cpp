// The Windows build against the Linux build: the same boards through both,
// lvlorder.exe under Wine, must end with byte-identical files, the same
// output (the board's path aside, which each host writes its own way), the
// same exit statuses, and the same screens cell by cell at every pause of a
// screen run. Built natively, beside the program, when LVLORDER_WINDOWS_EXE
// names the cross-built lvlorder.exe (scripts/windows-test does).

#include "board_files.h"
#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using e2e::Millis;
using e2e::PtyScreen;

namespace {

const std::vector<std::string> Names = {
    "Sysop", "sysop",   "New User", "Normal",  "Guest", "Twit",    "Validated",
    "Zebra", "CoSysop", "Premium",  "Visitor", "SYSOP", "\x8Erger"}; // \x8E: code page 437's A with diaeresis

// Wine's launcher, by its full path (the terminal harness takes no search).
std::string Wine() {
    const char* wine = std::getenv("LVLORDER_WINE");
    std::string name = wine && *wine ? wine : "wine";
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "/usr/bin/" + name;
}

// Two boards alike, one for each build.
struct BoardPair {
    BoardPair() {
        char pattern[] = "/tmp/lvlorder-wine-XXXXXX";
        Root = mkdtemp(pattern);
        for (const char* side : {"linux", "windows"}) {
            fs::create_directories(Root + "/" + side);
            MakewildFields fields;
            fields.BoardName = "Differential Board";
            WriteBytes(Root + "/" + side + "/MAKEWILD.DAT", MakewildFile(fields));
            WriteBytes(Root + "/" + side + "/SECLEVEL.DAT", LevelFile(Names, LevelRecordSize(250, 100)));
        }
    }
    ~BoardPair() {
        std::error_code ec;
        fs::remove_all(Root, ec);
    }
    std::string Dir(bool windows) const { return Root + (windows ? "/windows" : "/linux"); }
    std::string Root;
};

std::map<std::string, std::string> Files(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// The list's time stamp is the minute of the run: the same text for both.
std::string Unstamped(std::string text) {
    const std::string as = " as of ";
    std::size_t at = text.find(as);
    if (at != std::string::npos) text.replace(at + as.size(), 22, "MM-DD-YYYY at HH:MM:SS");
    return text;
}

void ExpectSameFiles(const BoardPair& boards) {
    auto linux = Files(boards.Dir(false)), windows = Files(boards.Dir(true));
    std::vector<std::string> linuxNames, windowsNames;
    for (const auto& [name, bytes] : linux) linuxNames.push_back(name);
    for (const auto& [name, bytes] : windows) windowsNames.push_back(name);
    EXPECT_EQ(linuxNames, windowsNames);
    for (const auto& [name, bytes] : linux) {
        auto other = windows.find(name);
        if (other == windows.end()) continue;
        if (name == "SECLEVEL.LST")
            EXPECT_EQ(Unstamped(bytes), Unstamped(other->second)) << name;
        else
            EXPECT_TRUE(bytes == other->second) << name << " differs";
    }
}

struct Result {
    int Status = -1;
    std::string Out, Err;
};

std::string Slurp(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// A run without a screen, in the board's directory; winePrefix: a Wine of
// another prefix (and so of another server) than the tests' own.
Result RunMode(bool windows, const std::string& dir, const std::vector<std::string>& args,
               const char* winePrefix = nullptr) {
    std::vector<std::string> argv;
    if (windows) {
        argv = {Wine(), LVLORDER_WINDOWS_EXE};
    } else {
        argv = {LVLORDER_BINARY};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("LANG", "C.UTF-8", 1);
        if (winePrefix) setenv("WINEPREFIX", winePrefix, 1);
        std::vector<char*> p;
        for (std::string& a : argv) p.push_back(a.data());
        p.push_back(nullptr);
        execvp(p[0], p.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Result r;
    r.Err = Slurp(err[0]); // small: a pipe's room holds it while stdout is read
    r.Out = Slurp(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The host path of the board as each build writes it: /tmp/x/linux, and
// Z:/tmp/x/windows (Wine's Z: is /), whatever the letter case.
std::string WithoutBoardPath(std::string text, const std::string& dir, bool windows) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string path = windows ? "z:" + dir : dir;
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::size_t at; (at = lower.find(path)) != std::string::npos;) {
        text.replace(at, path.size(), "BOARD");
        lower.replace(at, path.size(), "BOARD");
    }
    return text;
}

struct ModeStep {
    std::vector<std::string> Args;
};

TEST(WineDifferential, EveryModeEndsWithTheSameFilesAndOutput) {
    BoardPair boards;
    // An order for --apply, as an operator would write it: the names of the
    // board's SECLEVEL.LST, reversed.
    std::vector<std::string> reversed(Names.rbegin(), Names.rend());
    const std::string list = LevelList("Differential Board", "12-25-2026 at 01:02:03", reversed);
    for (bool windows : {false, true}) {
        std::ofstream(boards.Dir(windows) + "/ORDER.TXT", std::ios::binary) << list;
    }
    const std::vector<std::vector<std::string>> steps = {{"--show"},
                                                         {"--sort"},
                                                         {"--sort"}, // refused: SECLEVEL.OLD is there
                                                         {"--show"},
                                                         {"--undo"},
                                                         {"--sort", "--replace-old"},
                                                         {"--apply", "ORDER.TXT"}, // refused as well
                                                         {"--apply", "ORDER.TXT", "--replace-old"},
                                                         {"--undo"},
                                                         {"--undo"},
                                                         {"--show"},
                                                         {"--apply", "MISSING.TXT", "--replace-old"},
                                                         {"--no-such-option"},
                                                         {}, // the screen run, refused without a console
                                                         {"--version"},
                                                         {"--help"},
                                                         {"--help=all"},
                                                         {"--sort=x"},
                                                         {"--apply"},
                                                         {"-x"},
                                                         {"--sort", "extra"}};
    for (const auto& args : steps) {
        std::string label;
        for (const std::string& a : args) label += a + " ";
        SCOPED_TRACE(label);
        Result linux = RunMode(false, boards.Dir(false), args);
        Result windows = RunMode(true, boards.Dir(true), args);
        EXPECT_EQ(linux.Status, windows.Status);
        EXPECT_EQ(WithoutBoardPath(linux.Out, boards.Dir(false), false),
                  WithoutBoardPath(windows.Out, boards.Dir(true), true));
        EXPECT_EQ(WithoutBoardPath(linux.Err, boards.Dir(false), false),
                  WithoutBoardPath(windows.Err, boards.Dir(true), true));
        ExpectSameFiles(boards);
    }
}

// --- Screen runs.

PtyScreen ScreenRun(bool windows, const std::string& dir, const std::vector<std::string>& args = {}) {
    e2e::PtyOptions options;
    if (windows) {
        options.Program = Wine();
        options.Args = {LVLORDER_WINDOWS_EXE};
    } else {
        options.Program = LVLORDER_BINARY;
    }
    options.Args.insert(options.Args.end(), args.begin(), args.end());
    options.Cwd = dir;
    return PtyScreen(options);
}

// What a person sees: every cell's text and colours (a blank's background
// alone: its foreground does not show).
std::string Picture(const PtyScreen& s) {
    std::string picture;
    auto rgb = [](const e2e::CellColor& c) {
        return std::to_string(c.Red) + "," + std::to_string(c.Green) + "," + std::to_string(c.Blue);
    };
    for (int r = 1; r <= s.Rows(); ++r) {
        picture += s.RowText(r) + "|";
        for (int c = 1; c <= s.Columns(); ++c) {
            const std::string text = s.CellText(r, c);
            if (!text.empty() && text != " ") picture += rgb(s.Foreground(r, c));
            picture += "/" + rgb(s.Background(r, c)) + " ";
        }
        picture += "\n";
    }
    return picture;
}

struct Step {
    int Row;          // the step is reached when this row shows
    std::string Text; // this text;
    std::string Key;  // then this key ends it ("" : the run ends by itself)
};

const std::string Menu = "Your choice [A/M/Q]: ";
const std::string Cancelled = " ++ OPERATION CANCELLED BY USER -- NO CHANGES ++ ";

struct Answer {
    const char* Label;
    std::vector<Step> Steps;
};

// One build through the steps: the screen at each step (a moment after its
// text shows: the pauses last a second or more), and the last screen.
std::vector<std::pair<std::string, std::string>> Pictures(bool windows, const std::string& dir, const Answer& answer,
                                                          int& status) {
    std::vector<std::pair<std::string, std::string>> pictures;
    PtyScreen s = ScreenRun(windows, dir);
    const Millis patience(windows ? 30000 : 10000); // Wine's first start in a prefix takes a while
    for (const Step& step : answer.Steps) {
        if (!s.WaitForText(step.Row, step.Text, patience)) {
            ADD_FAILURE() << (windows ? "Windows" : "Linux") << ": row " << step.Row << " never showed \"" << step.Text
                          << "\"\n"
                          << s.ScreenText();
            return pictures;
        }
        s.Settle(Millis(300));
        pictures.emplace_back(s.ScreenText(), Picture(s));
        if (!step.Key.empty()) s.Send(step.Key);
    }
    EXPECT_TRUE(s.WaitForExit(patience)) << s.ScreenText();
    pictures.emplace_back(s.ScreenText(), Picture(s));
    status = s.ExitCode();
    return pictures;
}

void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.Label; }

class WineScreens : public ::testing::TestWithParam<Answer> {};

TEST_P(WineScreens, EveryStepLooksTheSameAndTheBoardEndsTheSame) {
    BoardPair boards;
    int linuxStatus = -2, windowsStatus = -3;
    auto linux = Pictures(false, boards.Dir(false), GetParam(), linuxStatus);
    auto windows = Pictures(true, boards.Dir(true), GetParam(), windowsStatus);
    ASSERT_EQ(linux.size(), windows.size());
    for (std::size_t i = 0; i < linux.size(); ++i) {
        // The texts first, for a readable difference; then every cell's colours.
        EXPECT_EQ(linux[i].first, windows[i].first) << "step " << i;
        EXPECT_TRUE(linux[i].second == windows[i].second) << "step " << i << ": the colours differ";
    }
    EXPECT_EQ(linuxStatus, windowsStatus);
    ExpectSameFiles(boards);
}

INSTANTIATE_TEST_SUITE_P(Answers, WineScreens,
                         ::testing::Values(Answer{"A",
                                                  {{17, Menu, "a"},
                                                   {17, Menu + "A", " "},
                                                   {10, "Sorting Security Levels", " "},
                                                   {12, "Updating SECLEVEL.DAT file", " "},
                                                   {14, "Closing SECLEVEL.DAT file", " "}}},
                                           Answer{"M",
                                                  {{17, Menu, "M"},
                                                   {17, Menu + "M", " "},
                                                   {14, "Closing SECLEVEL.DAT file", " "},
                                                   {20, "then run LVLORDER a second time", " "}}},
                                           Answer{"Q", {{17, Menu, "q"}, {12, Cancelled, " "}}},
                                           Answer{"Escape", {{17, Menu, "\x1b"}, {12, Cancelled, " "}}},
                                           Answer{"CtrlC", {{17, Menu, "\x03"}}}),
                         [](const auto& info) { return std::string(info.param.Label); });

// --arrange through both builds with the same keys (the cursor keys as the
// terminal sends them, Shift+Down among them): the same screen at every step,
// the same exit status, the same files once the order is applied.
TEST(WineDifferential, ArrangeShowsTheSameAndAppliesTheSame) {
    const std::vector<Step> steps = {
        {23, "j/k cursor  J/K move", "JJ"},                         // Sysop down two places
        {10, "Sysop       (was 1)", "/vis\r"},                      // the cursor to Visitor
        {23, "j/k cursor  J/K move", "KK"},                         // Visitor up two places
        {16, "Visitor     (was 11)", "?"},                          // every key
        {7, "The keys of the arrange screen", " "},                 // back to the list
        {7, "levels 1-13 of 13", "\x1b[1;2B"},                      // Shift+Down: Visitor down one
        {17, "Visitor     (was 11)", "a"},                          // A's order
        {23, "In name order", "r"},                                 // the order on disk
        {23, "Back in the order SECLEVEL.DAT has", "\x1b[6~K\x1b"}, // Page Down to the last, up one, Escape
        {23, "Leave without applying the new order? [y/N]", "n"},   // no: back
        {23, "j/k cursor  J/K move", "\r"},                         // applied
    };
    BoardPair boards;
    std::vector<std::string> pictures[2];
    int status[2] = {-1, -1};
    for (bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "Windows" : "Linux");
        PtyScreen s = ScreenRun(windows, boards.Dir(windows), {"--arrange"});
        for (const Step& step : steps) {
            ASSERT_TRUE(s.WaitForText(step.Row, step.Text, Millis(30000)))
                << "row " << step.Row << " never showed \"" << step.Text << "\"\n"
                << s.ScreenText();
            s.Settle(Millis(300));
            pictures[windows].push_back(Picture(s));
            s.Send(step.Key);
        }
        ASSERT_TRUE(s.WaitForExit(Millis(30000))) << s.ScreenText();
        EXPECT_NE(s.ScreenText().find("Put 13 levels in the order of the arrangement"), std::string::npos)
            << s.ScreenText();
        status[windows] = s.ExitCode();
    }
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    for (std::size_t i = 0; i < pictures[0].size(); ++i) EXPECT_EQ(pictures[0][i], pictures[1][i]) << "step " << i;
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0);
    ExpectSameFiles(boards);
}

// One lvlorder per board: while a screen run waits at its menu, a sort of
// the same board by another process is refused and changes nothing.
TEST(WineDifferential, ASecondRunOnTheSameBoardIsRefused) {
    BoardPair boards;
    for (bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "Windows" : "Linux");
        PtyScreen first = ScreenRun(windows, boards.Dir(windows));
        ASSERT_TRUE(first.WaitForText(17, Menu, Millis(30000))) << first.ScreenText();
        Result second = RunMode(windows, boards.Dir(windows), {"--sort"});
        EXPECT_EQ(second.Status, 1);
        EXPECT_NE(second.Err.find("lvlorder: another lvlorder is working on this board"), std::string::npos)
            << second.Err;
        first.Send("q");
        ASSERT_TRUE(first.WaitForText(12, Cancelled, Millis(30000))) << first.ScreenText();
        first.Send(" ");
        ASSERT_TRUE(first.WaitForExit(Millis(30000)));
        // Once it has ended, the board is free again.
        Result third = RunMode(windows, boards.Dir(windows), {"--sort", "--replace-old"});
        EXPECT_EQ(third.Status, 0) << third.Err;
    }
    ExpectSameFiles(boards);
}

// One lvlorder per board across machines: a Wine of another prefix has a
// server of its own, as another Windows would (no object of one session is
// seen in the other), and shares only the board's folder with the first. A
// sort there, while a screen run here waits at its menu, is refused all the
// same, by the lock on the board's files alone; once the first has ended it
// runs. scripts/windows-test makes that prefix (LVLORDER_OTHER_WINEPREFIX).
TEST(WineDifferential, ARunOnAnotherMachineSeesTheBoardLock) {
    const char* other = std::getenv("LVLORDER_OTHER_WINEPREFIX");
    if (other == nullptr || *other == '\0') GTEST_SKIP() << "LVLORDER_OTHER_WINEPREFIX names no second Wine prefix";
    BoardPair boards;
    const std::string dir = boards.Dir(true);
    const std::string before = Files(dir)["SECLEVEL.DAT"];
    PtyScreen first = ScreenRun(true, dir);
    ASSERT_TRUE(first.WaitForText(17, Menu, Millis(30000))) << first.ScreenText();
    Result second = RunMode(true, dir, {"--sort"}, other);
    EXPECT_EQ(second.Status, 1);
    EXPECT_NE(second.Err.find("lvlorder: another lvlorder is working on this board"), std::string::npos) << second.Err;
    EXPECT_TRUE(Files(dir)["SECLEVEL.DAT"] == before);
    first.Send("q");
    ASSERT_TRUE(first.WaitForText(12, Cancelled, Millis(30000))) << first.ScreenText();
    first.Send(" ");
    ASSERT_TRUE(first.WaitForExit(Millis(30000)));
    Result third = RunMode(true, dir, {"--sort", "--replace-old"}, other);
    EXPECT_EQ(third.Status, 0) << third.Err;
    EXPECT_FALSE(Files(dir)["SECLEVEL.DAT"] == before);
}

// Keys from a pipe, the screen on the terminal: the whole job answered
// ahead, the same last screen and the same files.
TEST(WineDifferential, PipedKeysRunTheWholeJob) {
    BoardPair boards;
    std::string last[2];
    int status[2] = {-1, -1};
    for (bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "Windows" : "Linux");
        e2e::PtyOptions options;
        options.Program = windows ? Wine() : LVLORDER_BINARY;
        if (windows) options.Args = {LVLORDER_WINDOWS_EXE};
        options.Cwd = boards.Dir(windows);
        options.PipedInput = "a     ";
        PtyScreen s(options);
        ASSERT_TRUE(s.WaitForExit(Millis(30000))) << s.ScreenText();
        s.Settle(Millis(300));
        last[windows] = s.ScreenText();
        status[windows] = s.ExitCode();
    }
    EXPECT_EQ(last[0], last[1]);
    EXPECT_EQ(status[0], status[1]);
    ExpectSameFiles(boards);
}

// A key ends a timed pause at once: the ten seconds over the numbers of a
// SECLEVEL.DAT of the wrong size, ended by a key as soon as they show.
TEST(WineDifferential, AKeyEndsATimedPause) {
    BoardPair boards;
    std::string last[2];
    for (bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "Windows" : "Linux");
        fs::resize_file(boards.Dir(windows) + "/SECLEVEL.DAT", 823); // two records and a piece
        PtyScreen s = ScreenRun(windows, boards.Dir(windows));
        ASSERT_TRUE(s.WaitForText(22, "Please NOTE these numbers.", Millis(30000))) << s.ScreenText();
        s.Settle(Millis(300));
        last[windows] = s.ScreenText();
        const auto sent = std::chrono::steady_clock::now();
        s.Send(" ");
        ASSERT_TRUE(s.WaitForExit(Millis(15000)));
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(4)) << "the key did not end the pause";
        EXPECT_EQ(s.ExitCode(), 1); // the size-mismatch screen is a failure
    }
    EXPECT_EQ(last[0], last[1]);
    ExpectSameFiles(boards);
}

// --- --edit, with a scripted editor: a shell script for Linux, a batch file
// for Windows (run by cmd, as the operator's %VISUAL% is).

// The editor, in dir: the first time it leaves a level out of the buffer
// (a fault: the operator is asked to edit again), the second time it puts the
// levels in reverse order (in UTF-8 with CRLF line ends, as a Windows editor
// saves them). Returns the value for VISUAL.
std::string ScriptedEditor(bool windows, const std::string& dir) {
    std::string bad, good;
    for (auto name = Names.rbegin(); name != Names.rend(); ++name) {
        std::string shown;
        for (unsigned char c : *name)
            shown += c == 0x8E ? std::string("\xC3\x84") : std::string(1, static_cast<char>(c));
        good += shown + "\r\n";
        if (*name != "Guest") bad += shown + "\r\n";
    }
    std::ofstream(dir + "/bad.txt", std::ios::binary) << bad;
    std::ofstream(dir + "/good.txt", std::ios::binary) << good;
    if (!windows) {
        const std::string script = dir + "/editor.sh";
        std::ofstream(script, std::ios::binary)
            << "#!/bin/sh\nif [ -e '" << dir << "/once' ]; then cp '" << dir << "/good.txt' \"$1\"; else : > '" << dir
            << "/once'; cp '" << dir << "/bad.txt' \"$1\"; fi\n";
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
    std::string windowsDir = "Z:" + dir;
    std::replace(windowsDir.begin(), windowsDir.end(), '/', '\\');
    std::ofstream(dir + "/editor.bat", std::ios::binary)
        << "@echo off\r\nif exist " << windowsDir << "\\once goto second\r\necho.> " << windowsDir
        << "\\once\r\ncopy /y " << windowsDir << "\\bad.txt %1 > nul\r\ngoto :eof\r\n:second\r\ncopy /y " << windowsDir
        << "\\good.txt %1 > nul\r\n";
    return windowsDir + "\\editor.bat";
}

PtyScreen EditRun(bool windows, const std::string& board, const std::string& tools) {
    e2e::PtyOptions options;
    options.Program = windows ? Wine() : LVLORDER_BINARY;
    options.Args = {"--edit"};
    if (windows) options.Args.insert(options.Args.begin(), LVLORDER_WINDOWS_EXE);
    options.Cwd = board;
    options.SetEnv = {{"VISUAL", ScriptedEditor(windows, tools)}, {"TMPDIR", tools}};
    options.UnsetEnv = {"EDITOR"};
    return PtyScreen(options);
}

bool AskedAgain(PtyScreen& s) {
    return s.WaitUntil([](const PtyScreen& p) { return p.ScreenText().find("Edit again? [E/q]") != std::string::npos; },
                       Millis(30000));
}

// A fault, edited again, then the order applied: the same files on both.
TEST(WineDifferential, AnEditAskedAgainEndsWithTheSameFiles) {
    BoardPair boards;
    for (bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "Windows" : "Linux");
        const std::string tools = boards.Root + (windows ? "/windows-tools" : "/linux-tools");
        fs::create_directories(tools);
        PtyScreen s = EditRun(windows, boards.Dir(windows), tools);
        ASSERT_TRUE(AskedAgain(s)) << s.ScreenText();
        EXPECT_NE(s.ScreenText().find("level \"Guest\" is not in the list"), std::string::npos) << s.ScreenText();
        s.Settle(Millis(300));
        s.Send("e\r");
        ASSERT_TRUE(s.WaitForExit(Millis(30000))) << s.ScreenText();
        EXPECT_EQ(s.ExitCode(), 0) << s.ScreenText();
        EXPECT_NE(s.ScreenText().find("levels moved"), std::string::npos) << s.ScreenText();
    }
    ExpectSameFiles(boards);
}

// Ctrl-C at the question stops the run, the board as it was, as on Linux
// (the Windows console's read of the typed line is ended by the stop).
TEST(WineDifferential, CtrlCAtTheEditsQuestionStopsTheRun) {
    BoardPair boards;
    for (bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "Windows" : "Linux");
        const std::string tools = boards.Root + (windows ? "/windows-tools" : "/linux-tools");
        fs::create_directories(tools);
        const auto before = Files(boards.Dir(windows));
        PtyScreen s = EditRun(windows, boards.Dir(windows), tools);
        ASSERT_TRUE(AskedAgain(s)) << s.ScreenText();
        s.Settle(Millis(300));
        s.Send("\x03");
        ASSERT_TRUE(s.WaitForExit(Millis(15000))) << s.ScreenText();
        EXPECT_EQ(s.ExitCode(), 128 + 2);
        EXPECT_NE(s.ScreenText().find("stopped by signal 2 (Interrupt)"), std::string::npos) << s.ScreenText();
        EXPECT_TRUE(Files(boards.Dir(windows)) == before);
    }
}

} // namespace
