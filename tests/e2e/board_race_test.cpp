// The real program with another program at work on the board while it runs:
// the run is held up at a system call (strace's delay injection) while the
// test swaps SECLEVEL.DAT for a link, moves the board directory away, saves
// or appends to SECLEVEL.DAT, or holds a lock on it.

#include "e2e/level_files.h"
#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "board_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int RecordSize = 411;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

struct Board {
    e2e::TempDir Dir;
    std::string Path = Dir.Path() + "/board";
    std::vector<std::string> Names = {"Twit", "Sysop", "Guest"};
    std::string Original = Text(LevelFile(Names, RecordSize));
    std::string Sorted = e2e::Records(Original, {2, 1, 0}, RecordSize);
    Board() {
        fs::create_directory(Path);
        WriteFile(Path + "/MAKEWILD.DAT", Text(MakewildFile(MakewildFields{})));
        WriteFile(Path + "/SECLEVEL.DAT", Original);
    }
    std::string File(const std::string& name) const { return Path + "/" + name; }
    std::vector<std::string> Entries(const std::string& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct Outcome {
    int Status = -1;
    std::string Errors;
};

// lvlorder --board board args, held up for delayMicros after each return
// of syscall (none: ""), while meanwhile runs.
Outcome RaceRun(const std::string& board, const std::string& args, const std::string& syscall, int delayMicros,
                int waitMillis, const std::function<void()>& meanwhile) {
    const std::string errors = board + ".errors";
    std::string command =
        std::string(LVLORDER_BINARY) + " --board '" + board + "' " + args + " >/dev/null 2>'" + errors + "'";
    if (!syscall.empty())
        // (LeakSanitizer cannot work under a tracer.)
        command = "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e inject=" + syscall +
                  ":delay_exit=" + std::to_string(delayMicros) + " " + command;
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The run is held up just after it has given the original its second
    // name: that name appearing is the moment (at most waitMillis after
    // the start, when it never appears).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
    while (meanwhile && std::chrono::steady_clock::now() < until && !fs::exists(board + "/SECLEVEL.OL$") &&
           !fs::exists(board + "/SECLEVEL.OLD"))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (meanwhile) meanwhile();
    int status = 0;
    waitpid(child, &status, 0);
    Outcome out;
    out.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.Errors = ReadFile(errors);
    std::remove(errors.c_str());
    return out;
}

const std::string Changed = "lvlorder: SECLEVEL.DAT was changed by another program during this run -- nothing done.\n";

class BoardRace : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveStrace()) GTEST_SKIP() << "strace is not installed: the run cannot be held up at a system call";
    }
};

// The board's owner swaps SECLEVEL.DAT for a link to a set-user-ID program
// while the run keeps the original: nothing of that program reaches the
// board, and the run replaces nothing.
TEST_F(BoardRace, ALinkSwappedInForSecLevelDatIsNeverFollowed) {
    Board board;
    const std::string program = board.Dir.Path() + "/program";
    WriteFile(program, "#!/bin/sh\necho a program of its own choosing\n");
    ASSERT_EQ(chmod(program.c_str(), 04755), 0);
    const Outcome out = RaceRun(board.Path, "--sort", "link,linkat", 300000, 2000, [&] {
        ASSERT_EQ(symlink(program.c_str(), board.File("x").c_str()), 0);
        ASSERT_EQ(rename(board.File("x").c_str(), board.File("SECLEVEL.DAT").c_str()), 0);
    });
    EXPECT_EQ(out.Status, 1);
    EXPECT_EQ(out.Errors, Changed);
    struct stat st {};
    for (const std::string& name : board.Entries(board.Path)) {
        ASSERT_EQ(lstat(board.File(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 06000, 0u) << name << " is set-id";
    }
    ASSERT_EQ(lstat(board.File("SECLEVEL.DAT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "SECLEVEL.DAT is as the other program left it";
    EXPECT_EQ(board.Entries(board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
}

// The board directory moved away and another board's linked in its place:
// the run goes on in the directory it locked; the other board is untouched.
TEST_F(BoardRace, ASwappedBoardDirectoryNeverRedirectsTheRun) {
    Board board;
    const std::string other = board.Dir.Path() + "/other";
    fs::create_directory(other);
    const std::string others = Text(LevelFile({"Zed", "Abe"}, RecordSize));
    WriteFile(other + "/MAKEWILD.DAT", Text(MakewildFile(MakewildFields{})));
    WriteFile(other + "/SECLEVEL.DAT", others);
    const std::string moved = board.Path + ".moved";
    const Outcome out = RaceRun(board.Path, "--sort", "link,linkat", 300000, 2000, [&] {
        ASSERT_EQ(rename(board.Path.c_str(), moved.c_str()), 0);
        ASSERT_EQ(symlink(other.c_str(), board.Path.c_str()), 0);
    });
    EXPECT_EQ(out.Status, 0) << out.Errors;
    EXPECT_EQ(ReadFile(other + "/SECLEVEL.DAT"), others) << "the other board's levels";
    EXPECT_EQ(board.Entries(other), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
    EXPECT_EQ(ReadFile(moved + "/SECLEVEL.DAT"), board.Sorted);
    EXPECT_EQ(ReadFile(moved + "/SECLEVEL.OLD"), board.Original);
}

// Another program saves SECLEVEL.DAT (a new file renamed over it), or
// appends a level, while the run works: its save is SECLEVEL.DAT afterwards.
TEST_F(BoardRace, AnotherProgramsSaveOrAppendIsKept) {
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "save");
        Board board;
        const std::string saved = Text(LevelFile({"Saved", "By", "Another", "Program"}, RecordSize));
        const std::string appended = board.Original + Text(LevelFile({"Added"}, RecordSize));
        const Outcome out = RaceRun(board.Path, "--sort", "link,linkat", 300000, 2000, [&] {
            if (append) {
                std::ofstream out(board.File("SECLEVEL.DAT"), std::ios::binary | std::ios::app);
                out << Text(LevelFile({"Added"}, RecordSize));
            } else {
                WriteFile(board.File("SECLEVEL.NEW"), saved);
                ASSERT_EQ(rename(board.File("SECLEVEL.NEW").c_str(), board.File("SECLEVEL.DAT").c_str()), 0);
            }
        });
        EXPECT_EQ(out.Status, 1);
        EXPECT_EQ(out.Errors, Changed);
        EXPECT_EQ(ReadFile(board.File("SECLEVEL.DAT")), append ? appended : saved);
        EXPECT_EQ(board.Entries(board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
    }
}

// A lock another program holds on SECLEVEL.DAT: refused at once.
TEST_F(BoardRace, ALockAnotherProgramHoldsIsRefused) {
    Board board;
    int held = open(board.File("SECLEVEL.DAT").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
    const Outcome out = RaceRun(board.Path, "--sort", "", 0, 0, nullptr);
    close(held);
    EXPECT_EQ(out.Status, 1);
    EXPECT_EQ(out.Errors, "lvlorder: SECLEVEL.DAT is locked by another program -- nothing done.\n");
    EXPECT_EQ(ReadFile(board.File("SECLEVEL.DAT")), board.Original);
    EXPECT_EQ(board.Entries(board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
}

// The previous SECLEVEL.OLD stays until the new file stands: a run that
// fails (a file-size limit), or finds a directory in its way, leaves it.
TEST_F(BoardRace, ThePreviousBackupOutlivesARunThatFails) {
    Board board;
    ASSERT_EQ(RaceRun(board.Path, "--sort", "", 0, 0, nullptr).Status, 0);
    const std::string first = ReadFile(board.File("SECLEVEL.OLD"));
    ASSERT_EQ(first, board.Original);
    // A list in a third order, so that each run below has a new file to
    // write (a sort of the sorted board would have nothing to do).
    const std::string list = board.Path + ".lst";
    WriteFile(list, LevelList("", "12-25-2026 at 00:00:00", {"Sysop", "Twit", "Guest"}));
    const std::string apply = "--apply '" + list + "' --replace-old";
    // One block: too little for the new file.
    const std::string limited =
        "ulimit -f 1; " + std::string(LVLORDER_BINARY) + " --board '" + board.Path + "' " + apply + " 2>/dev/null";
    EXPECT_NE(std::system(("sh -c \"" + limited + "\"").c_str()), 0);
    EXPECT_EQ(ReadFile(board.File("SECLEVEL.OLD")), first) << "the previous SECLEVEL.OLD";
    EXPECT_EQ(ReadFile(board.File("SECLEVEL.DAT")), board.Sorted);
    fs::create_directory(board.File("SECLEVEL.$$$"));
    Outcome out = RaceRun(board.Path, apply, "", 0, 0, nullptr);
    EXPECT_EQ(out.Status, 1);
    EXPECT_EQ(out.Errors, "lvlorder: SECLEVEL.$$$ is a directory, not a regular file -- nothing done.\n");
    EXPECT_EQ(ReadFile(board.File("SECLEVEL.OLD")), first) << "the previous SECLEVEL.OLD";
    fs::remove(board.File("SECLEVEL.$$$"));
    out = RaceRun(board.Path, "--undo", "", 0, 0, nullptr);
    EXPECT_EQ(out.Status, 0) << out.Errors;
    EXPECT_EQ(ReadFile(board.File("SECLEVEL.DAT")), board.Original) << "the order before the first sort";
}

// The lock on SECLEVEL.DAT lasts the whole of --undo. With the portable host
// calls the lock is the process's (F_SETLK), which any close of a descriptor
// of the file would end, and the trade is made by a copy: the copy must come
// from the descriptor the run holds. Another program looks (F_GETLK, taking
// nothing) through a descriptor of the original file all through the run,
// held up at each rename; the copy standing beside it unlocked is the fault.
TEST_F(BoardRace, TheLockOnSecLevelDatLastsTheWholeOfAnUndo) {
#ifdef LVLORDER_FALLBACKS
    const bool byCopy = true; // the trade is two renames beside a synced copy
#else
    const bool byCopy = false; // one exchange
#endif
    Board board;
    ASSERT_EQ(RaceRun(board.Path, "--sort", "", 0, 0, nullptr).Status, 0);
    const int original = open(board.File("SECLEVEL.DAT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(original, 0);
    struct stat held {};
    ASSERT_EQ(fstat(original, &held), 0);
    bool locked = false, lockedBesideCopy = false, unlockedBesideCopy = false;
    const Outcome out = RaceRun(board.Path, "--undo", byCopy ? "renameat" : "renameat2", 300000, 0, [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            struct flock probe {};
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            ASSERT_EQ(fcntl(original, F_OFD_GETLK, &probe), 0);
            const bool lockedNow = probe.l_type != F_UNLCK;
            const bool copy = fs::exists(board.File("SECLEVEL.$$$"));
            locked = locked || lockedNow;
            lockedBesideCopy = lockedBesideCopy || (lockedNow && copy);
            unlockedBesideCopy = unlockedBesideCopy || (locked && !lockedNow && copy);
            struct stat now {};
            const bool traded = stat(board.File("SECLEVEL.DAT").c_str(), &now) == 0 && now.st_ino != held.st_ino;
            if (traded && !copy) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    close(original);
    EXPECT_EQ(out.Status, 0) << out.Errors;
    EXPECT_EQ(ReadFile(board.File("SECLEVEL.DAT")), board.Original);
    EXPECT_EQ(ReadFile(board.File("SECLEVEL.OLD")), board.Sorted);
    EXPECT_TRUE(locked) << "the run's lock was never seen";
    EXPECT_EQ(lockedBesideCopy, byCopy) << "the lock seen while the copy stood";
    EXPECT_FALSE(unlockedBesideCopy) << "the lock was let go before the trade was done";
}

} // namespace
