// --edit end to end on a pseudo-terminal: the editor is a small script (or
// vim itself) given as EDITOR; the board's directory afterwards, bytes and
// times, and what the terminal showed.

#include "e2e/level_files.h"
#include "e2e/mode_run.h"
#include "e2e/test_board.h"
#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
        e2e::Age(Path);
    }
    std::string Tool(const std::string& name) const { return Tools.Path() + "/" + name; }
    // Which original record stands at each place of the named file.
    std::vector<int> OrderOf(const std::string& name) const { return TestBoard::OrderOf(Read(name)); }
    e2e::Tree State() const { return e2e::Snapshot(Dir.Path()); }
    // An editor: a shell script with this body ("$1" is the buffer).
    std::string Editor(const std::string& body) const {
        const std::string path = Tool("editor.sh");
        e2e::WriteFile(path, "#!/bin/sh\n" + body + "\n");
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

// The buffer a run kept in its private directory ("" none).
std::string KeptBuffer(const EditBoard& board) {
    for (const auto& entry : std::filesystem::directory_iterator(board.Tools.Path()))
        if (entry.path().filename().string().rfind("lvlorder-", 0) == 0) return entry.path().string() + "/order.txt";
    return "";
}

// The terminal's text as one line: what the program printed, the rows joined
// where a long line went on to the next.
std::string Joined(const PtyScreen& s) {
    std::string text;
    for (int row = 1; row <= s.Rows(); ++row) text += s.RowText(row);
    std::string squeezed;
    for (char c : text)
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
    return squeezed;
}

// The buffer was kept, with the line that names it and the command that applies it.
::testing::AssertionResult KeptAndNamed(const EditBoard& board, const PtyScreen& s) {
    const std::string kept = KeptBuffer(board);
    if (kept.empty() || !std::filesystem::exists(kept)) return ::testing::AssertionFailure() << "no buffer kept";
    const std::string said = Joined(s);
    if (said.find("the edit is kept in " + kept + "; lvlorder --apply " + kept + " applies it") == std::string::npos)
        return ::testing::AssertionFailure() << "not named:\n" << s.ScreenText();
    return ::testing::AssertionSuccess();
}

bool Asked(const PtyScreen& p, const std::string& question, std::size_t times = 1) {
    std::size_t seen = 0;
    for (std::size_t at = p.Output().find(question); at != std::string::npos; at = p.Output().find(question, at + 1))
        ++seen;
    return seen >= times;
}

TEST(Edit, AReversedBufferIsAppliedAndTheOriginalKept) {
    EditBoard board({"Guest", "Sysop", "Twit"});
    // The buffer as the editor is given it, kept for the test.
    PtyScreen s(board.Edit(board.Editor("cp \"$1\" \"" + board.Tool("given") + "\"; " + "stat -c %a \"$1\" > \"" +
                                        board.Tool("mode") + "\"; " + Reverse)));
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);
    EXPECT_EQ(e2e::ReadFile(board.Tool("mode")), "600\n");
    const std::string given = e2e::ReadFile(board.Tool("given"));
    EXPECT_NE(given.find("\nGuest\nSysop\nTwit\n"), std::string::npos) << given;
    EXPECT_NE(given.find(board.File("SECLEVEL.DAT")), std::string::npos) << given;
    EXPECT_NE(s.ScreenText().find("2 levels moved"), std::string::npos) << s.ScreenText();
    EXPECT_TRUE(NoBufferLeft(board));
    EXPECT_TRUE(s.ModesCooked());
}

// Nothing changes; a buffer the operator changed is kept (an editor that
// fails after a change: :cq in vim), one left as it was given goes.
TEST(Edit, NothingChangesWhenTheBufferIsLeftOrTheEditorFails) {
    struct Row {
        const char* Label;
        std::string Body;
        int Status;
        const char* Says;
        bool Kept;
    };
    for (const Row& row : {Row{"Unchanged", "exit 0", 0, "nothing to do", false},
                           Row{"SavedInTheSameOrder", "sed -i 's/^Twit$/twit/' \"$1\"", 0, "nothing to do", false},
                           Row{"EditorFailsAfterAChange", Reverse + "; exit 1", 1, "exit status 1", true},
                           Row{"EditorFailsUnchanged", "exit 3", 1, "exit status 3", false}}) {
        SCOPED_TRACE(row.Label);
        EditBoard board({"Guest", "Sysop", "Twit"});
        e2e::WriteFile(board.File("SECLEVEL.OLD"), AsText(LevelFile({"Twit"}, RecordSize)));
        e2e::Age(board.Dir.Path());
        const e2e::Tree before = board.State();
        PtyScreen s(board.Edit(board.Editor(row.Body), {"--replace-old"}));
        ASSERT_TRUE(EndedWith(s, row.Status));
        EXPECT_NE(s.ScreenText().find(row.Says), std::string::npos) << s.ScreenText();
        EXPECT_EQ(e2e::Differences(before, board.State()), "");
        if (row.Kept)
            EXPECT_TRUE(KeptAndNamed(board, s));
        else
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
    const std::string second = e2e::ReadFile(board.Tool("second"));
    EXPECT_EQ(second.rfind("#! lvlorder could not use this order:\n#!   line 18: \"Sysop\" lists a level that line 16 "
                           "lists already\n#!   level \"Normal\" is not in the list\n#!\n# lvlorder --edit",
                           0),
              0u)
        << second;
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{4, 3, 2, 1, 0})) << s.ScreenText();
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);
}

// q, Escape and the end of input end the run as a refused edit and keep the
// buffer as the operator saved it; an interrupt keeps it too.
TEST(Edit, AFaultAndQChangeNothingAndKeepTheEdit) {
    struct Row {
        const char* Answer;
        int Status;
    };
    for (const Row& row : {Row{"q\r", 1}, Row{"Q\r", 1}, Row{"\x1b\r", 1}, Row{"\x04", 1}, Row{"\x03", 130}}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(row.Answer)));
        EditBoard board({"Guest", "Sysop", "Twit"});
        const e2e::Tree before = board.State();
        PtyScreen s(board.Edit(board.Editor("sed -i 's/^Twit$/Guest/' \"$1\"")));
        ASSERT_TRUE(s.WaitUntil([](const PtyScreen& p) { return Asked(p, "Edit again? [E/q]"); }, Millis(10000)))
            << s.ScreenText();
        s.Send(row.Answer);
        ASSERT_TRUE(EndedWith(s, row.Status));
        EXPECT_EQ(e2e::Differences(before, board.State()), "");
        ASSERT_TRUE(KeptAndNamed(board, s));
        const std::string kept = e2e::ReadFile(KeptBuffer(board));
        EXPECT_NE(kept.find("\nGuest\nSysop\nGuest\n"), std::string::npos) << kept;
        struct stat st {};
        ASSERT_EQ(stat(std::filesystem::path(KeptBuffer(board)).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

// An answer that is neither e (or Enter) nor q is asked again, as crontab
// -e asks again; nothing is thrown away meanwhile.
TEST(Edit, AnAnswerNeitherEditNorQuitIsAskedAgain) {
    EditBoard board({"Guest", "Sysop", "Twit"});
    const std::string round = board.Tool("round");
    // The first edit names Twit twice; the second reverses the levels it is given back.
    PtyScreen s(board.Edit(board.Editor("if [ ! -e \"" + round + "\" ]; then touch \"" + round +
                                        "\"; sed -i 's/^Guest$/Twit/' \"$1\"; else sed -i '/^#/d; 0,/^Twit$/s//Guest/' "
                                        "\"$1\"; tac \"$1\" > \"$1.new\"; mv \"$1.new\" \"$1\"; fi")));
    std::size_t asked = 1;
    for (const char* answer : {"y\r", "n\r", "x\r", "\r"}) {
        ASSERT_TRUE(
            s.WaitUntil([&](const PtyScreen& p) { return Asked(p, "Edit again? [E/q]", asked); }, Millis(10000)))
            << answer << "\n"
            << s.ScreenText();
        s.Send(answer);
        ++asked;
    }
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(NoBufferLeft(board)) << "an applied edit's buffer goes";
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
    const std::string given = e2e::ReadFile(board.Tool("given"));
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
    EXPECT_NE(e2e::ReadFile(board.Tool("given")).find("\n\"Caf\\x82\"\nGuest\n"), std::string::npos);
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{1, 0}));
}

// Where SECLEVEL.OLD is there and --replace-old was not given: asked first.
// Without a yes the edit is kept, and the command it names applies it.
TEST(Edit, AnExistingBackupIsReplacedOnlyOnYes) {
    for (const char* answer : {"y\r", "n\r", "\r", "\x1b\r"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(answer)));
        EditBoard board({"Guest", "Sysop", "Twit"});
        const std::string old = AsText(LevelFile({"Twit"}, RecordSize));
        e2e::WriteFile(board.File("SECLEVEL.OLD"), old);
        PtyScreen s(board.Edit(board.Editor(Reverse)));
        ASSERT_TRUE(s.WaitUntil(
            [](const PtyScreen& p) {
                return p.ScreenText().find("Replace the backup SECLEVEL.OLD? [y/N]") != std::string::npos;
            },
            Millis(10000)))
            << s.ScreenText();
        s.Send(answer);
        // No is the operator's own answer: exit status 0, as the exit table has it.
        const bool yes = answer[0] == 'y';
        ASSERT_TRUE(EndedWith(s, 0));
        EXPECT_NE(s.ScreenText().find(yes ? "2 levels moved" : "SECLEVEL.OLD was kept"), std::string::npos)
            << s.ScreenText();
        EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), yes ? (std::vector<int>{2, 1, 0}) : (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(board.Read("SECLEVEL.OLD"), yes ? board.Original : old);
        if (yes) {
            EXPECT_TRUE(NoBufferLeft(board));
            continue;
        }
        ASSERT_TRUE(KeptAndNamed(board, s));
        e2e::Invocation how;
        how.Args = {"--apply", KeptBuffer(board), "--replace-old"};
        how.Cwd = board.Dir.Path();
        const e2e::Ending e = e2e::Lvlorder(how);
        EXPECT_EQ(e.Status, 0) << e;
        EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 1, 0})) << e;
    }
}

// A SECLEVEL.OLD of SECLEVEL.DAT's own bytes has nothing to lose: no question.
TEST(Edit, ABackupOfTheSameBytesIsReplacedWithoutAQuestion) {
    EditBoard board({"Guest", "Sysop", "Twit"});
    e2e::WriteFile(board.File("SECLEVEL.OLD"), board.Original);
    PtyScreen s(board.Edit(board.Editor(Reverse)));
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_EQ(s.Output().find("Replace the backup"), std::string::npos) << s.ScreenText();
    EXPECT_NE(Joined(s).find("held the same bytes as SECLEVEL.DAT"), std::string::npos) << s.ScreenText();
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);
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
    const std::string said = e2e::ReadFile(other);
    EXPECT_NE(said.find("lvlorder: another lvlorder is working on this board"), std::string::npos) << said;
    EXPECT_NE(said.find("status 1"), std::string::npos) << said;
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 1, 0}));
}

TEST(Edit, NeedsATerminal) {
    EditBoard board({"Guest", "Twit"});
    e2e::Invocation how;
    how.Args = {"--edit"};
    how.Cwd = board.Dir.Path();
    how.Env = {{"EDITOR", "true"}};
    e2e::Ending e = e2e::Lvlorder(how);
    EXPECT_EQ(e.Status, 2) << e;
    EXPECT_EQ(e.Err.rfind("lvlorder: --edit needs a terminal", 0), 0u) << e;
}

TEST(Edit, ADryRunShowsTheMovesAndChangesNothing) {
    EditBoard board({"Guest", "Sysop", "Twit"});
    const e2e::Tree before = board.State();
    PtyScreen s(board.Edit(board.Editor(Reverse), {"--dry-run"}));
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_NE(s.ScreenText().find("Would put in the order of the edit: 2 levels move of 3"), std::string::npos)
        << s.ScreenText();
    EXPECT_EQ(e2e::Differences(before, board.State()), "");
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
    EXPECT_EQ(e2e::ReadFile(said), "board free\nfile free\n");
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

// nano, as a new operator would use it: a level cut (^K) and put back a line
// lower (^U), saved (^O, Enter) and left (^X); the terminal comes back cooked.
TEST(Edit, UnderNanoACutAndPastedLevelIsApplied) {
    if (access("/usr/bin/nano", X_OK) != 0) GTEST_SKIP() << "no nano";
    EditBoard board({"Guest", "Sysop", "Twit"});
    PtyScreen s(board.Edit("/usr/bin/nano --ignorercfiles"));
    ASSERT_TRUE(s.WaitUntil(
        [](const PtyScreen& p) { return p.ScreenText().find("lvlorder --edit") != std::string::npos; }, Millis(10000)))
        << s.ScreenText();
    s.Send(
        "\x1f"
        "12\r"); // ^_ : to line 12, the first level
    s.Settle();
    s.Send("\x0b"); // ^K: Guest cut
    s.Settle();
    s.Send("\x1b[B"); // down a line: below Sysop
    s.Settle();
    s.Send("\x15"); // ^U: Guest put back
    s.Settle();
    s.Send("\x0f\r"); // ^O, Enter: saved under its own name
    s.Settle(Millis(300));
    s.Send("\x18"); // ^X
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{1, 0, 2}));
    EXPECT_TRUE(s.ModesCooked());
    EXPECT_TRUE(NoBufferLeft(board));
}

// The buffer is made in a private directory of its own, in a TMPDIR that
// no other account can rename anything in; any other TMPDIR is refused,
// named, before anything is made in it.
TEST(Edit, TheBufferIsMadeOnlyWhereNoOtherAccountCanRenameIt) {
    struct Row {
        const char* Label;
        unsigned Mode;
        uid_t Owner;
        bool Taken;
    };
    const bool root = geteuid() == 0;
    for (const Row& row :
         {Row{"OwnPrivate", 0700, geteuid(), true}, Row{"OwnSticky", 01777, geteuid(), true},
          Row{"OwnWritableByAll", 0777, geteuid(), false}, Row{"OwnWritableByTheGroup", 0770, geteuid(), false},
          Row{"AnothersPrivate", 0700, 65534, false}, Row{"AnothersSticky", 01777, 65534, false}}) {
        if (row.Owner != geteuid() && !root) continue;
        SCOPED_TRACE(row.Label);
        EditBoard board({"Guest", "Sysop", "Twit"});
        const std::string tmp = board.Tool("tmp");
        ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
        ASSERT_EQ(chown(tmp.c_str(), row.Owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(tmp.c_str(), row.Mode), 0);
        const std::string where = board.Tool("where");
        PtyOptions o =
            board.Edit(board.Editor("stat -c '%a %U' \"$(dirname \"$1\")\" \"$1\" > \"" + where + "\"; " + Reverse));
        for (auto& [name, value] : o.SetEnv)
            if (name == "TMPDIR") value = tmp;
        PtyScreen s(o);
        ASSERT_TRUE(EndedWith(s, row.Taken ? 0 : 1));
        EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), row.Taken ? (std::vector<int>{2, 1, 0}) : (std::vector<int>{0, 1, 2}));
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the private directory goes with the buffer";
        if (row.Taken) {
            const std::string me = getpwuid(geteuid())->pw_name;
            EXPECT_EQ(e2e::ReadFile(where), "700 " + me + "\n600 " + me + "\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(where)) << "no editor was run";
            EXPECT_NE(Joined(s).find("lvlorder: the folder for temporary files " + tmp +
                                     ": other accounts may rename what it holds; set TMPDIR"),
                      std::string::npos)
                << s.ScreenText();
        }
    }
}

// What the editor leaves at the buffer's name is read through the private
// directory, and only a regular file: a symbolic link there is refused.
TEST(Edit, ALinkAtTheBuffersNameIsNotFollowed) {
    EditBoard board({"Guest", "Sysop", "Twit"});
    const std::string other = board.Tool("other");
    e2e::WriteFile(other, "Twit\nSysop\nGuest\n");
    const e2e::Tree before = board.State();
    PtyScreen s(board.Edit(board.Editor("rm -f \"$1\"; ln -s \"" + other + "\" \"$1\"")));
    ASSERT_TRUE(EndedWith(s, 1));
    EXPECT_NE(s.ScreenText().find("order.txt"), std::string::npos) << s.ScreenText();
    EXPECT_EQ(e2e::Differences(before, board.State()), "");
}

// Ctrl-C typed at ed, which reads its commands from the terminal in cooked
// mode, is ed's: it says "?" and goes on, and the edit it saves is applied.
TEST(Edit, CtrlCInsideATerminalEditorIsTheEditors) {
    if (access("/usr/bin/ed", X_OK) != 0) GTEST_SKIP() << "no ed";
    EditBoard board({"Guest", "Sysop", "Twit"});
    PtyScreen s(board.Edit("/usr/bin/ed"));
    // ed says the size of the buffer it read.
    ASSERT_TRUE(s.WaitUntil(
        [](const PtyScreen& p) {
            const std::string said = p.RowTextTrimmed(1);
            return !said.empty() && said.find_first_not_of("0123456789") == std::string::npos;
        },
        Millis(10000)))
        << s.ScreenText();
    // A command answered first (under its echo): ed is in its command loop,
    // its own handler for the interrupt in place.
    s.Send("$=\n");
    ASSERT_TRUE(s.WaitUntil([](const PtyScreen& p) { return p.RowTextTrimmed(3) == "14"; }, Millis(5000)))
        << s.ScreenText();
    s.Send("\x03");
    ASSERT_TRUE(s.WaitUntil([](const PtyScreen& p) { return p.Output().find('?') != std::string::npos; }, Millis(5000)))
        << s.ScreenText();
    s.Send("g/^[^#]/m0\nw\nq\n"); // each level to the top in turn: the levels reversed
    ASSERT_TRUE(EndedWith(s, 0));
    EXPECT_EQ(board.OrderOf("SECLEVEL.DAT"), (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(NoBufferLeft(board));
}

// An editor that a signal ends changes nothing, whatever it saved, and what
// it left is kept.
TEST(Edit, AnEditorEndedByASignalChangesNothingAndKeepsTheBuffer) {
    for (const char* signal : {"KILL", "INT"}) {
        SCOPED_TRACE(signal);
        EditBoard board({"Guest", "Sysop", "Twit"});
        const e2e::Tree before = board.State();
        PtyScreen s(board.Edit(board.Editor(Reverse + "; kill -" + signal + " $$; sleep 5")));
        ASSERT_TRUE(EndedWith(s, 1));
        EXPECT_NE(s.ScreenText().find("the editor was ended by signal"), std::string::npos) << s.ScreenText();
        EXPECT_EQ(e2e::Differences(before, board.State()), "");
        ASSERT_TRUE(KeptAndNamed(board, s));
        EXPECT_NE(e2e::ReadFile(KeptBuffer(board)).find("\nTwit\nSysop\nGuest\n"), std::string::npos);
    }
}

} // namespace
