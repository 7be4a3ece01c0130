// The real program, run by root, on a board whose directory another account
// may rename: that account trades the board directory's name, again and
// again, with a symbolic link to another board (renameat2 RENAME_EXCHANGE).
// Whichever directory a run finds first is the one it works in to the end:
// MAKEWILD.DAT, the lock and every level file of one board, so that each
// board is always whole records of its own size, in some order.

#include "e2e/level_files.h"
#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "board_files.h"

namespace {

namespace fs = std::filesystem;

// A user the machine has no account for: the other account.
uid_t UnusedUser() {
    for (uid_t uid = 64000; uid < 65000; ++uid)
        if (getpwuid(uid) == nullptr && getgrgid(uid) == nullptr) return uid;
    return 0;
}

std::string ReadAt(int dir, const char* name) {
    std::string bytes;
    const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char block[4096];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(n));
    close(fd);
    return bytes;
}

bool WriteAt(int dir, const char* name, const std::string& bytes) {
    const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && whole;
}

// A board: its directory (held here by a descriptor, wherever its name
// goes), its record size, and its levels as made.
struct SwapBoard {
    int Dir = -1;
    int RecordSize = 0;
    std::string Original;
    SwapBoard(const std::string& path, const MakewildFields& fields, const std::vector<std::string>& names)
        : RecordSize(LevelRecordSize(fields.MaxConference, fields.MaxFileArea)),
          Original(AsText(LevelFile(names, RecordSize))) {
        fs::create_directory(path);
        Dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        WriteAt(Dir, "MAKEWILD.DAT", AsText(MakewildFile(fields)));
        Reset();
    }
    ~SwapBoard() {
        if (Dir >= 0) close(Dir);
    }
    SwapBoard(const SwapBoard&) = delete;
    SwapBoard& operator=(const SwapBoard&) = delete;
    // Back to the levels as made, no SECLEVEL.OLD.
    void Reset() const {
        unlinkat(Dir, "SECLEVEL.OLD", 0);
        WriteAt(Dir, "SECLEVEL.DAT", Original);
    }
    // What is wrong with a level file of this board: "" when it is the
    // original records, each once, in any order.
    std::string FaultOf(const char* name) const {
        const std::string file = ReadAt(Dir, name);
        if (file.empty() && std::string(name) != "SECLEVEL.DAT") return "";
        if (file.size() != Original.size()) return std::string(name) + " is " + std::to_string(file.size()) + " bytes";
        std::vector<int> order = e2e::OrderOf(Original, file, RecordSize);
        std::sort(order.begin(), order.end());
        for (std::size_t n = 0; n < order.size(); ++n)
            if (order[n] != static_cast<int>(n))
                return std::string(name) + " holds pieces that are none of its " + std::to_string(RecordSize) +
                       "-byte records";
        return "";
    }
};

class BoardDirectorySwap : public ::testing::TestWithParam<bool> {};

// With --board naming the directory (false), or started inside it (true).
TEST_P(BoardDirectorySwap, EveryRunWorksOnOneBoardWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: a root run against another account";
    const uid_t other = UnusedUser();
    ASSERT_NE(other, 0u);
    e2e::TempDir temp;
    ASSERT_EQ(chmod(temp.Path().c_str(), 0755), 0);
    const std::string parent = temp.Path() + "/parent", named = parent + "/board", link = parent + "/swap";
    fs::create_directory(parent);
    // Two boards of different record sizes whose level files are both 1644
    // bytes, a whole number of records of either size: 3 of 548, 4 of 411.
    MakewildFields wide;
    wide.MaxConference = 400;
    wide.MaxFileArea = 315;
    const SwapBoard board(named, wide, {"Zulu", "Mike", "Alpha"});
    const SwapBoard victim(temp.Path() + "/victim", MakewildFields{}, {"Yank", "Kilo", "Echo", "Bravo"});
    ASSERT_EQ(board.RecordSize, 548);
    ASSERT_EQ(victim.RecordSize, 411);
    ASSERT_EQ(board.Original.size(), victim.Original.size());
    ASSERT_EQ(symlink((temp.Path() + "/victim").c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), other, other), 0);
    ASSERT_EQ(chown(parent.c_str(), other, other), 0);
    if (renameat2(AT_FDCWD, named.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) != 0)
        GTEST_SKIP() << "no RENAME_EXCHANGE here: " << std::strerror(errno);
    ASSERT_EQ(renameat2(AT_FDCWD, named.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);

    // The other account trades the two names as fast as it can.
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(other) != 0 || setuid(other) != 0) _exit(125);
        for (;;) renameat2(AT_FDCWD, named.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
    const bool inside = GetParam();
    std::string fault;
    int done = 0, runs = 0;
    for (; runs < 200 && fault.empty(); ++runs) {
        const pid_t run = fork();
        ASSERT_GE(run, 0);
        if (run == 0) {
            const int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, 0);
            dup2(quiet, 1);
            dup2(quiet, 2);
            setenv("PATH", "/usr/bin:/bin", 1);
            if (inside) {
                if (chdir(named.c_str()) != 0) _exit(126);
                execl(LVLORDER_BINARY, LVLORDER_BINARY, "--sort", "--replace-old", static_cast<char*>(nullptr));
            } else {
                execl(LVLORDER_BINARY, LVLORDER_BINARY, "--board", named.c_str(), "--sort", "--replace-old",
                      static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        int status = 0;
        waitpid(run, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++done;
        for (const SwapBoard* b : {&board, &victim})
            for (const char* name : {"SECLEVEL.DAT", "SECLEVEL.OLD"})
                if (fault.empty() && !b->FaultOf(name).empty())
                    fault = "run " + std::to_string(runs + 1) + ": " + (b == &board ? "the board's " : "the other's ") +
                            b->FaultOf(name);
        board.Reset();
        victim.Reset();
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(done, runs) << "runs that did not sort a board whole";
}

INSTANTIATE_TEST_SUITE_P(Named, BoardDirectorySwap, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "StartedInside" : "WithBoardOption";
                         });

} // namespace
