// --edit end to end on a pseudo-terminal: the editor is a small script (or
// vim itself) given as EDITOR; the board's directory afterwards, bytes and
// times, and what the terminal showed.

#include "e2e/level_files.h"
#include "e2e/mode_run.h"
#include "e2e/test_board.h"
#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "board_files.h"

namespace {

using e2e::Millis;
using e2e::PtyOptions;
using e2e::PtyScreen;

constexpr int RecordSize = 411;

struct EditBoard : e2e::TestBoard {
    e2e::TempDir Tools; // the editor scripts, and what they save for the test
    explicit EditBoard(const std::vector<std::string>& names) : TestBoard(names, e2e::BoardNamed("Edit Board")) {
        e2e::AgeDir(Path);
    }
    std::string Tool(const std::string& name) const { return Tools.Path() + "/" + name; }
    // Which original record stands at each place of the named file.
    std::vector<int> OrderOf(const std::string& name) const { return TestBoard::OrderOf(Read(name)); }
    e2e::DirState State() const { return e2e::StateOfDir(Dir.Path()); }
    // An editor: a shell script with this body ("$1" is the buffer).
    std::string Editor(const std::string& body) const {
        const std::string path = Tool("editor.sh");
        e2e::WriteWhole(path, "#!/bin/sh\n" + body + "\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    PtyOptions Edit(const std::string& editor, std::vector<std::string> more = {}) const {
        PtyOptions o;
        o.Program = LVLORDER_BINARY;
        o.Args = {"--edit"};
        o.Args.insert(o.Args.end(), more.begin(), more.end());
        o.Cwd = Dir.Path();
        o.SetEnv = {{"EDITOR", editor}, {"TMPDIR", Tools.Path()}, {"PATH", "/usr/bin:/bin"}};
        o.UnsetEnv = {"VISUAL"};
        return o;
    }
};

// Reverses the level lines, keeping the comments on top.
const std::string Reverse =
    "grep '^#' \"$1\" > \"$1.top\"; grep -v '^#' \"$1\" | tac > \"$1.levels\"; "
    "cat \"$1.top\" \"$1.levels\" > \"$1\"; rm -f \"$1.top\" \"$1.levels\"";

::testing::AssertionResult EndedWith(PtyScreen& s, int status) {
    if (!s.WaitForExit(Millis(10000))) return ::testing::AssertionFailure() << "no exit:\n" << s.ScreenText();
    if (s.ExitCode() != status)
        return ::testing::AssertionFailure() << "exit " << s.ExitCode() << ", not " << status << ":\n"
                                             << s.ScreenText();
    return ::testing::AssertionSuccess();
}

bool NoBufferLeft(const EditBoard& board) {
    for (const auto& entry : std::filesystem::directory_iterator(board.Tools.Path()))
        if (entry.path().filename().string().rfind("lvlorder-", 0) == 0) return false;
    return true;
}

TEST(Edit, AReversedBufferIsAppliedAndTheOriginalKept) {
    EditBoard board({"Guest", "Sysop", "Twit"});
    // The buffer as the editor is given it, kept for the test.
    PtyScreen s(board.Edit(board.Editor("cp \"$1\" \"" + board.Tool("given") + "\"; " + "stat -c %a \"$1\" > \"" +
                                        board.Tool("mode") + "\"; " + Reverse)));
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);
    EXPECT_EQ(e2e::ReadWhole(board.Tool("mode")), "600\n");
    const std::string given = e2e::ReadWhole(board.Tool("given"));
    EXPECT_NE(given.find("\nGuest\nSysop\nTwit\n"), std::string::npos) << given;
    EXPECT_NE(given.find(board.File("SECLEVEL.DAT")), std::string::npos) << given;
    EXPECT_NE(s.ScreenText().find("2 levels moved"), std::string::npos) << s.ScreenText();
    EXPECT_TRUE(NoBufferLeft(board));
    EXPECT_TRUE(s.ModesCooked());
}

TEST(Edit, NothingChangesWhenTheBufferIsLeftOrTheEditorFails) {
    struct Row {
        const char* Label;
        std::string Body;
        int Status;
        const char* Says;
    };
    for (const Row& row : {Row{"Unchanged", "exit 0", 0, "nothing to do"},
                           Row{"SavedInTheSameOrder", "sed -i 's/^Twit$/twit/' \"$1\"", 0, "nothing to do"},
                           Row{"EditorFails", Reverse + "; exit 1", 1, "exit status 1"}}) {
        SCOPED_TRACE(row.Label);
        EditBoard board({"Guest", "Sysop", "Twit"});
        e2e::WriteWhole(board.File("SECLEVEL.OLD"), AsText(LevelFile({"Twit"}, RecordSize)));
        e2e::AgeDir(board.Dir.Path());
        const e2e::DirState before = board.State();
        PtyScreen s(board.Edit(board.Editor(row.Body), {"--replace-old"}));
        ASSERT_TRUE(EndedWith(s, row.Status));
        EXPECT_NE(s.ScreenText().find(row.Says), std::string::npos) << s.ScreenText();
        EXPECT_EQ(e2e::DirChanges(before, board.State()), "");
        EXPECT_TRUE(NoBufferLeft(board));
    }
}

// A level named twice: the fault shown with both its lines and the level left
// out; asked again, the operator's own buffer comes back under the faults,
// and the second edit is applied.
TEST(Edit, AFaultIsShownAndTheSecondEditApplied) {
    EditBoard board({"Sysop", "Guest", "Normal", "Twit", "sysop"});
    const std::string round = board.Tool("round");
    // The first edit makes line 14 ("Normal") a second "Sysop"; the second
    // keeps what it is given, puts "Normal" back and reverses the levels.
    PtyScreen s(board.Edit(board.Editor("if [ ! -e \"" + round + "\" ]; then touch \"" + round +
                                        "\"; sed -i 's/^Normal$/Sysop/' \"$1\"; else " + "cp \"$1\" \"" +
                                        board.Tool("second") + "\"; " +
                                        "awk '/^Sysop$/ { n++; if (n == 2) { print \"Normal\"; next } } { print }' \"" +
                                        board.Tool("second") + "\" > \"$1\"; " + Reverse + "; fi")));
    ASSERT_TRUE(
        s.WaitUntil([](const PtyScreen& p) { return p.ScreenText().find("Edit again? [E/q]") != std::string::npos; },
                    Millis(10000)))
        << s.ScreenText();
    const std::string screen = s.ScreenText();
    EXPECT_NE(screen.find("line 14: \"Sysop\" lists a level that line 12 lists already"), std::string::npos) << screen;
    EXPECT_NE(screen.find("level \"Normal\" is not in the list"), std::string::npos) << screen;
    s.Send("\r");
    ASSERT_TRUE(EndedWith(s, 0));
    const std::string second = e2e::ReadWhole(board.Tool("second"));
    EXPECT_EQ(second.rfind("#! lvlorder could not use this order:\n#!   line 18: \"Sysop\" lists a level that line 16 "
                           "lists already\n#!   level \"Normal\" is not in the list\n#!\n# lvlorder --edit",
                           0),
              0u)
        << second;
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{4, 3, 2, 1, 0})) << s.ScreenText();
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);
}

TEST(Edit, AFaultAndQChangeNothing) {
    for (const char* answer : {"q\r", "\x1b\r", "\x04"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(answer)));
        EditBoard board({"Guest", "Sysop", "Twit"});
        const e2e::DirState before = board.State();
        PtyScreen s(board.Edit(board.Editor("sed -i 's/^Twit$/Guest/' \"$1\"")));
        ASSERT_TRUE(s.WaitUntil(
            [](const PtyScreen& p) { return p.ScreenText().find("Edit again? [E/q]") != std::string::npos; },
            Millis(10000)))
            << s.ScreenText();
        s.Send(answer);
        ASSERT_TRUE(EndedWith(s, 1));
        EXPECT_EQ(e2e::DirChanges(before, board.State()), "");
        EXPECT_TRUE(NoBufferLeft(board));
    }
}

// Names as UTF-8 in the buffer, and every kind of name that needs quoting,
// come back as their records: every record's bytes as they were.
TEST(Edit, NonAsciiAndOddNamesComeBackAsTheirBytes) {
    const std::vector<std::string> names = {"Caf\x82",
                                            "\x8E"
                                            "rger",
                                            "  Lead",
                                            "Trail  ",
                                            "#1",
                                            "Ctl\x01x",
                                            "q\"uote",
                                            "back\\sl",
                                            "Guest"};
    EditBoard board(names);
    PtyScreen s(board.Edit(board.Editor("cp \"$1\" \"" + board.Tool("given") + "\"; " + Reverse)));
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);
    const std::string given = e2e::ReadWhole(board.Tool("given"));
    EXPECT_NE(given.find("\nCaf\xC3\xA9\n\xC3\x84rger\n\"  Lead\"\n\"Trail  \"\n\"#1\"\n\"Ctl\\x01x\"\n"
                         "q\"uote\nback\\sl\nGuest\n"),
              std::string::npos)
        << given;
}

// In a locale without the letters, the buffer says them as code page 437 bytes.
TEST(Edit, CharactersTheLocaleLacksAreWrittenAsBytes) {
    EditBoard board({"Caf\x82", "Guest"});
    PtyOptions o = board.Edit(board.Editor("cp \"$1\" \"" + board.Tool("given") + "\"; " + Reverse));
    o.SetEnv.push_back({"LANG", "C"});
    PtyScreen s(o);
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_NE(e2e::ReadWhole(board.Tool("given")).find("\n\"Caf\\x82\"\nGuest\n"), std::string::npos);
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{1, 0}));
}

// Where SECLEVEL.OLD is there and --replace-old was not given: asked first.
TEST(Edit, AnExistingBackupIsReplacedOnlyOnYes) {
    for (const char* answer : {"y\r", "n\r", "\r"}) {
        SCOPED_TRACE(answer);
        EditBoard board({"Guest", "Sysop", "Twit"});
        const std::string old = AsText(LevelFile({"Twit"}, RecordSize));
        e2e::WriteWhole(board.File("SECLEVEL.OLD"), old);
        PtyScreen s(board.Edit(board.Editor(Reverse)));
        ASSERT_TRUE(s.WaitUntil(
            [](const PtyScreen& p) {
                return p.ScreenText().find("Replace the backup SECLEVEL.OLD? [y/N]") != std::string::npos;
            },
            Millis(10000)))
            << s.ScreenText();
        s.Send(answer);
        const bool yes = answer[0] == 'y';
        ASSERT_TRUE(EndedWith(s, yes ? 0 : 1));
        EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), yes ? (std::vector<int>{2, 1, 0}) : (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(board.Read("SECLEVEL.OLD"), yes ? board.Original : old);
    }
}

// VISUAL before EDITOR, and a value with arguments of its own, run by the shell.
TEST(Edit, VisualComesFirstAndMayHoldArguments) {
    EditBoard board({"Guest", "Sysop", "Twit"});
    PtyOptions o = board.Edit("false");
    o.UnsetEnv.clear();
    o.SetEnv.push_back({"VISUAL", "/bin/sh " + board.Editor(Reverse)});
    PtyScreen s(o);
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 1, 0}));
}

// The board's lock is held while the editor runs: another run is refused.
TEST(Edit, TheBoardIsLockedForTheWholeEdit) {
    EditBoard board({"Guest", "Sysop", "Twit"});
    const std::string other = board.Tool("other");
    PtyScreen s(
        board.Edit(board.Editor(std::string("\"") + LVLORDER_BINARY + "\" --sort --board \"" + board.Dir.Path() +
                                "\" > \"" + other + "\" 2>&1; echo \"status $?\" >> \"" + other + "\"; " + Reverse)));
    ASSERT_TRUE(EndedWith(s, 0));
    const std::string said = e2e::ReadWhole(other);
    EXPECT_NE(said.find("Another lvlorder is working on this board"), std::string::npos) << said;
    EXPECT_NE(said.find("status 1"), std::string::npos) << said;
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 1, 0}));
}

TEST(Edit, NeedsATerminal) {
    EditBoard board({"Guest", "Twit"});
    e2e::ModeRun how;
    how.Args = {"--edit"};
    how.Cwd = board.Dir.Path();
    how.Env = {{"EDITOR", "true"}};
    e2e::ModeEnding e = e2e::RunLvlorder(how);
    EXPECT_EQ(e.Status, 2) << e;
    EXPECT_EQ(e.Err.rfind("lvlorder: --edit needs a terminal", 0), 0u) << e;
}

TEST(Edit, ADryRunShowsTheMovesAndChangesNothing) {
    EditBoard board({"Guest", "Sysop", "Twit"});
    const e2e::DirState before = board.State();
    PtyScreen s(board.Edit(board.Editor(Reverse), {"--dry-run"}));
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_NE(s.ScreenText().find("Would put in the order of the edit: 2 levels move of 3"), std::string::npos)
        << s.ScreenText();
    EXPECT_EQ(e2e::DirChanges(before, board.State()), "");
}

// A dry run holds no lock while the editor runs: another program takes the
// board's lock and SECLEVEL.DAT's (flock(1), the shell's lock tool), and a
// second run, a real one, goes ahead.
TEST(Edit, ADryRunHoldsNoLockWhileTheEditorRuns) {
    if (access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock(1)";
    EditBoard board({"Guest", "Sysop", "Twit"});
    const std::string said = board.Tool("said");
    const std::string dir = "\"" + board.Dir.Path() + "\"";
    PtyScreen s(
        board.Edit(board.Editor("flock -n " + dir + " true && echo board free >> \"" + said + "\"; " + "flock -n " +
                                dir + "/SECLEVEL.DAT true && echo file free >> \"" + said + "\"; " + Reverse),
                   {"--dry-run"}));
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_EQ(e2e::ReadWhole(said), "board free\nfile free\n");
}

// A real editor on the terminal: vim draws the buffer, takes the keys, and
// the terminal comes back in its normal modes.
TEST(Edit, UnderARealEditorTheTerminalIsHandedOverAndBack) {
    if (access("/usr/bin/vim", X_OK) != 0) GTEST_SKIP() << "no vim";
    EditBoard board({"Guest", "Sysop", "Twit"});
    PtyScreen s(board.Edit("/usr/bin/vim -u NONE -N -n"));
    ASSERT_TRUE(s.WaitUntil(
        [](const PtyScreen& p) { return p.ScreenText().find("lvlorder --edit") != std::string::npos; }, Millis(10000)))
        << s.ScreenText();
    EXPECT_TRUE(s.ModesRaw()) << "the editor has the terminal";
    s.Send(":$m11\r:wq\r"); // the last level first
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 0, 1}));
    EXPECT_TRUE(s.ModesCooked()) << "the terminal back in its normal modes";
}

} // namespace
