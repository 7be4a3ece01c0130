// The terminal harness itself, proven on /bin/sh and printf, so that a
// failing program test points at the program and not at the harness.

#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using e2e::Millis;
using e2e::PtyOptions;
using e2e::PtyScreen;

PtyOptions Shell(const std::string& script) {
    PtyOptions o;
    o.Program = "/bin/sh";
    o.Args = {"-c", script};
    return o;
}

TEST(PtyScreenHarness, ReadsTextColoursAndBoxCharactersCellByCell) {
    PtyScreen s(
        Shell("printf '\\033[2;3H\\033[96;44m\\342\\225\\224\\342\\225\\220x\\033[0m'"
              "'\\033[3;1H\\033[5;93;44mB\\033[0;37;40mg\\033[0mplain\\033[4;10H'; exit 3"));
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.ExitCode(), 3);
    EXPECT_EQ(s.CellText(2, 3), "╔");
    EXPECT_EQ(s.CellText(2, 4), "═");
    EXPECT_EQ(s.CellText(2, 5), "x");
    EXPECT_TRUE(s.CellEmpty(2, 6));
    EXPECT_TRUE(s.CellEmpty(2, 80));
    EXPECT_EQ(s.RowTextTrimmed(2), "  ╔═x");
    EXPECT_EQ(s.RowText(2).size(), 80 + 2 * 2u); // one cell each, two of them three bytes long

    e2e::CellColor fg = s.Foreground(2, 3), bg = s.Background(2, 3);
    EXPECT_FALSE(fg.Default);
    EXPECT_EQ(fg.Index, 14); // bright cyan
    EXPECT_FALSE(bg.Default);
    EXPECT_EQ(bg.Index, 4); // blue
    EXPECT_EQ(s.Foreground(3, 1).Index, 11);
    EXPECT_TRUE(s.Cell(3, 1).attrs.blink);
    EXPECT_EQ(s.Background(3, 2).Index, 0);
    EXPECT_FALSE(s.Background(3, 2).Default);
    EXPECT_TRUE(s.Background(3, 3).Default);
    EXPECT_TRUE(s.Foreground(3, 3).Default);
    EXPECT_TRUE(s.Background(1, 1).Default);

    EXPECT_EQ(s.Cursor(), std::make_pair(4, 10));
    EXPECT_TRUE(s.PenIsReset());
    EXPECT_TRUE(s.ScrollRegionReset());
    EXPECT_FALSE(s.AltScreenUsed());
    EXPECT_TRUE(s.CursorVisible());
}

TEST(PtyScreenHarness, ErasedRowsTakeTheBackgroundInForce) {
    PtyScreen s(Shell("printf '\\033[44m\\033[5;1H\\033[2K\\033[0m'"));
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.Background(5, 1).Index, 4);
    EXPECT_EQ(s.Background(5, 80).Index, 4);
    EXPECT_TRUE(s.CellEmpty(5, 80)); // erased, not written
    EXPECT_TRUE(s.Background(6, 1).Default);
}

TEST(PtyScreenHarness, SeesLeftoverModesAndTheAlternateScreen) {
    // A program that leaves everything wrong: what the harness must notice.
    PtyScreen s(Shell("stty raw -echo; printf '\\033[?1049h\\033[?25l\\033[1;31m\\033[3;10rx'"));
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.ExitCode(), 0);
    EXPECT_TRUE(s.ModesRaw());
    EXPECT_FALSE(s.ModesCooked());
    EXPECT_TRUE(s.AltScreenUsed());
    EXPECT_FALSE(s.CursorVisible());
    EXPECT_FALSE(s.PenIsReset());
    EXPECT_FALSE(s.ScrollRegionReset());

    PtyScreen fresh(Shell("printf '\\033[3;10r\\033[r'"));
    ASSERT_TRUE(fresh.WaitForExit());
    EXPECT_TRUE(fresh.ModesCooked());
    EXPECT_TRUE(fresh.ScrollRegionReset());
}

TEST(PtyScreenHarness, FeedsKeysAndWaitsForText) {
    PtyScreen s(Shell("printf 'name? '; read answer; printf '\\033[5;1Hgot %s' \"$answer\"; exit 0"));
    ASSERT_TRUE(s.WaitForText(1, "name?"));
    s.Send("zoe\r");
    ASSERT_TRUE(s.WaitForText(5, "got zoe"));
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.ExitCode(), 0);
}

TEST(PtyScreenHarness, EnvironmentSizeAndDirectoryReachTheChild) {
    e2e::TempDir dir;
    PtyOptions o = Shell("printf '%s|%s|%s|%s|' \"$TERM\" \"${NO_COLOR-unset}\" \"$EXTRA\" \"$(pwd)\"; stty size");
    o.SetEnv = {{"EXTRA", "yes"}};
    o.Cwd = dir.Path();
    o.Rows = 20;
    o.Columns = 70;
    PtyScreen s(o);
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.Rows(), 20);
    EXPECT_EQ(s.RowTextTrimmed(1), "xterm|unset|yes|" + dir.Path() + "|20 70");
}

TEST(PtyScreenHarness, StopsAChildThatHangs) {
    PtyScreen s(Shell("sleep 30"));
    EXPECT_FALSE(s.WaitForText(1, "never", Millis(200)));
    EXPECT_FALSE(s.WaitForExit(Millis(300)));
    EXPECT_TRUE(s.Exited());
    EXPECT_EQ(s.TermSignal(), SIGKILL);
}

TEST(PtyScreenHarness, PipedInputIsNotATerminal) {
    PtyOptions o = Shell("if [ -t 0 ]; then echo tty; else echo pipe; fi; cat; [ -t 1 ] && echo out-tty");
    o.PipedInput = "abc\n";
    PtyScreen s(o);
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.RowTextTrimmed(1), "pipe");
    EXPECT_EQ(s.RowTextTrimmed(2), "abc");
    EXPECT_EQ(s.RowTextTrimmed(3), "out-tty");

    e2e::PipeRun run = e2e::RunWithPipes(Shell("[ -t 1 ] || printf 'no tty:'; cat; exit 4"), "xyz");
    EXPECT_TRUE(run.Exited);
    EXPECT_EQ(run.ExitCode, 4);
    EXPECT_EQ(run.Output, "no tty:xyz");
}

} // namespace
