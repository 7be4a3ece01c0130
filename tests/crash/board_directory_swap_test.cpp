// The real program under ptrace, its board's directory moved away and another
// board's directory linked at its path while the program is stopped at a
// system call: at every call that changes the files and at points spread over
// the whole run, for a board found in the working directory and one found
// along PATH. Whatever the moment, the run works on the board it found first
// to the end (MAKEWILD.DAT's record size and the level files of one board):
// that board is whole (its SECLEVEL.DAT the original or sorted, SECLEVEL.OLD
// the original where it stands), and the other is left as it was.
// LVLORDER_CRASH_POINTS=full (scripts/crash-test) spreads 60 points over the
// run instead of 12.

#include "crash/traced_run.h"
#include "e2e/level_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "board_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int RecordSize = 411; // 250 conferences and 100 file areas
constexpr int WideRecordSize = 548;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two boards whose level files are both 1644 bytes: 4 records of this
// board's 411, or 3 of the other's 548, so that neither record size is
// refused on the other's file.
struct Boards {
    std::string Top, Board, Other, Moved;
    std::vector<std::string> Names = {"Twit", "Sysop", "Guest", "Admin"};
    std::string Original = AsText(LevelFile(Names, RecordSize));
    std::string Sorted = e2e::Records(Original, e2e::NameOrder(Names), RecordSize);
    std::string Others = AsText(LevelFile({"Zulu", "Mike", "Alpha"}, WideRecordSize));
    std::string OtherMakewild;

    Boards() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/lvlorder-swap-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) Top = pattern;
        Board = Top + "/board";
        Other = Top + "/other";
        Moved = Top + "/board.moved";
        MakewildFields wide;
        wide.MaxConference = 400;
        wide.MaxFileArea = 315;
        OtherMakewild = AsText(MakewildFile(wide));
        fs::create_directory(Board);
        fs::create_directory(Other);
        WriteFile(Board + "/MAKEWILD.DAT", AsText(MakewildFile(MakewildFields{})));
        WriteFile(Board + "/SECLEVEL.DAT", Original);
        WriteFile(Other + "/MAKEWILD.DAT", OtherMakewild);
        WriteFile(Other + "/SECLEVEL.DAT", Others);
    }
    ~Boards() {
        std::error_code ec;
        if (!Top.empty()) fs::remove_all(Top, ec);
    }
    Boards(const Boards&) = delete;
    Boards& operator=(const Boards&) = delete;

    void Swap() const {
        fs::rename(Board, Moved);
        fs::create_directory_symlink(Other, Board);
    }
    // What is wrong after a run: "" when nothing. Each board is whole by its
    // own record size, and at most one was worked on: the one at the path at
    // the run's first look (the other, where the swap came before it).
    std::string Fault(bool swapped) const {
        const std::string found = swapped ? Moved : Board;
        std::string why;
        const std::string dat = ReadFile(found + "/SECLEVEL.DAT");
        const bool oldHere = fs::exists(found + "/SECLEVEL.OLD");
        if (dat != Original && dat != Sorted) why += "the board's SECLEVEL.DAT is neither the original nor sorted; ";
        if (oldHere && ReadFile(found + "/SECLEVEL.OLD") != Original)
            why += "the board's SECLEVEL.OLD is not the original; ";
        const std::string others = ReadFile(Other + "/SECLEVEL.DAT");
        const bool otherOld = fs::exists(Other + "/SECLEVEL.OLD");
        if (others != Others && others != e2e::Records(Others, {2, 1, 0}, WideRecordSize))
            why += "the other board's SECLEVEL.DAT is neither its original nor sorted; ";
        if (otherOld && ReadFile(Other + "/SECLEVEL.OLD") != Others)
            why += "the other board's SECLEVEL.OLD is not its original; ";
        std::vector<std::string> entries = Entries(Other);
        entries.erase(std::remove(entries.begin(), entries.end(), "SECLEVEL.OLD"), entries.end());
        if (entries != std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"})
            why += "the other board's directory holds more; ";
        if ((dat != Original || oldHere) && (others != Others || otherOld)) why += "both boards were worked on; ";
        return why;
    }
};

crash::TraceOptions Options(const Boards& b, bool alongPath) {
    crash::TraceOptions o;
    o.Program = LVLORDER_BINARY;
    o.Cwd = alongPath ? b.Top : b.Board;
    o.SetEnv = {{"PATH", alongPath ? b.Board : std::string("/usr/bin:/bin")}};
    o.TypedKeys = "A" + std::string(12, ' ');
    return o;
}

long SpreadPoints() {
    const char* setting = std::getenv("LVLORDER_CRASH_POINTS");
    return setting != nullptr && std::string(setting) == "full" ? 60 : 12;
}

class BoardDirectorySwapped : public ::testing::TestWithParam<bool> {};

TEST_P(BoardDirectorySwapped, AtAnyCallRedirectsNothing) {
    const bool alongPath = GetParam();
    crash::TracedRun alone;
    {
        Boards b;
        alone = crash::RunTraced(Options(b, alongPath));
        ASSERT_TRUE(alone.Started) << alone.StartFault;
        ASSERT_EQ(alone.Ending(), "exit 0");
        ASSERT_EQ(ReadFile(b.Board + "/SECLEVEL.DAT"), b.Sorted) << "the run left alone did not sort the board";
    }
    // Every call from the run's first look for its board (the working
    // directory asked for) to the board's lock (flock), every call that
    // changes the files (by its order among them), and calls spread over the
    // whole run (by number).
    std::vector<crash::TraceOptions> points;
    const auto call = [&](long number) {
        return std::find_if(alone.Entries.begin(), alone.Entries.end(),
                            [&](const crash::SyscallEntry& e) { return e.Number == number; }) -
               alone.Entries.begin() + 1;
    };
    const long looked = call(SYS_getcwd), locked = call(SYS_flock);
    ASSERT_LT(looked, locked) << "no look for the board before its lock";
    for (long n = looked; n <= locked; ++n) {
        crash::TraceOptions o;
        o.StopAt = n;
        points.push_back(o);
    }
    long changes = 0;
    for (const crash::SyscallEntry& e : alone.Entries) changes += crash::ChangesFiles(e);
    for (long change = 1; change <= changes; ++change) {
        crash::TraceOptions o;
        o.StopAtChange = change;
        points.push_back(o);
    }
    const long calls = static_cast<long>(alone.Entries.size());
    const long spread = SpreadPoints();
    for (long i = 0; i < spread; ++i) {
        crash::TraceOptions o;
        o.StopAt = 1 + i * (calls - 1) / (spread - 1);
        points.push_back(o);
    }
    int swapped = 0;
    for (const crash::TraceOptions& point : points) {
        Boards b;
        crash::TraceOptions o = Options(b, alongPath);
        o.StopAt = point.StopAt;
        o.StopAtChange = point.StopAtChange;
        o.AtStop = [&] { b.Swap(); };
        const crash::TracedRun run = crash::RunTraced(o);
        SCOPED_TRACE(point.StopAt > 0 ? "at call " + std::to_string(point.StopAt)
                                      : "at change " + std::to_string(point.StopAtChange));
        ASSERT_TRUE(run.Started) << run.StartFault;
        swapped += run.SignalSent;
        EXPECT_EQ(run.Ending(), "exit 0");
        EXPECT_EQ(b.Fault(run.SignalSent), "");
        if (run.SignalSent) {
            fs::remove(b.Board);
            fs::rename(b.Moved, b.Board);
        }
    }
    EXPECT_GT(swapped, static_cast<int>(points.size()) / 2) << "few of the moments were reached";
}

INSTANTIATE_TEST_SUITE_P(Crash, BoardDirectorySwapped, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FoundAlongPath" : "FoundInTheWorkingDirectory";
                         });

} // namespace
