// The real program where a careless or hostile start could hurt the board:
// standard descriptors closed, and two runs on one board at once.

#include "e2e/level_files.h"
#include "e2e/pty_screen.h"
#include "e2e/test_board.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board_files.h"

namespace {

using e2e::Millis;
using e2e::PtyOptions;
using e2e::PtyScreen;

const Millis Wait(10000);

// Three levels out of name order.
struct Board : e2e::TestBoard {
    Board() : TestBoard(std::vector<std::string>{"Twit", "Sysop", "Guest"}) {}
    std::string Sorted = Records({2, 1, 0});
};

// Runs the program in the board with the given standard descriptors closed;
// the exit status (or -1).
int RunWithClosed(const Board& board, std::vector<int> closed, std::vector<std::string> args) {
    std::string program = LVLORDER_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(board.Dir.Path().c_str()) != 0) _exit(126);
        for (int fd : closed) close(fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BoardGuard, ClosedStandardDescriptorsNeverBecomeBoardFiles) {
    {
        SCOPED_TRACE("the screen with standard output closed: refused, nothing touched");
        Board board;
        EXPECT_EQ(RunWithClosed(board, {1}, {}), 2);
        EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
        EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
    }
    {
        SCOPED_TRACE("a sort with all three closed: the files hold records only");
        Board board;
        // The job is done; its line to the closed standard output is lost,
        // which is a write error (status 1).
        EXPECT_EQ(RunWithClosed(board, {0, 1, 2}, {"--sort"}), 1);
        EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Sorted);
        EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);
    }
    {
        SCOPED_TRACE("a refusal with standard error closed: its line goes nowhere");
        Board board;
        board.Write("SECLEVEL.OLD", "older");
        EXPECT_EQ(RunWithClosed(board, {1, 2}, {"--sort"}), 1);
        EXPECT_EQ(board.Read("SECLEVEL.OLD"), "older");
        EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
    }
}

TEST(BoardGuard, ASecondRunOnTheSameBoardIsRefusedAndTheFirstIsUnharmed) {
    Board board;
    board.Write("SECLEVEL.OLD", "stale");
    PtyScreen first(board.Program());
    ASSERT_TRUE(first.WaitForText(12, "already exists, OK to delete? [Y/N]: ", Wait));

    // While the first waits for its answer: a second screen run, and a sort.
    PtyScreen second(board.Program());
    ASSERT_TRUE(second.WaitForText(12, "Another lvlorder is working on this board -- nothing done.", Wait));
    second.Send(" ");
    ASSERT_TRUE(second.WaitForExit(Wait));
    EXPECT_EQ(second.ExitCode(), 1);
    e2e::PipeRun sort = e2e::RunWithPipes(board.Program({"--sort", "--replace-old"}), "");
    ASSERT_TRUE(sort.Exited);
    EXPECT_EQ(sort.ExitCode, 1);
    EXPECT_NE(sort.Output.find("lvlorder: another lvlorder is working on this board"), std::string::npos)
        << sort.Output;
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), "stale");

    first.Send("Y");
    ASSERT_TRUE(first.WaitForText(17, "Your choice [A/M/Q]: ", Wait));
    first.Send("A    ");
    ASSERT_TRUE(first.WaitForExit(Wait));
    EXPECT_EQ(first.ExitCode(), 0);
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Sorted);
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);
    EXPECT_EQ(board.Entries(),
              (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.LST", "SECLEVEL.OLD"}));

    // Once it has ended, the board is free again.
    e2e::PipeRun later = e2e::RunWithPipes(board.Program({"--undo"}), "");
    EXPECT_EQ(later.ExitCode, 0) << later.Output;
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
}

} // namespace
