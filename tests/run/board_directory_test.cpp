// The board's directory is the one the run first looked into, to the end:
// its path moved away and another board's directory linked in its place at
// any moment of a run (the board found in the working directory, named with
// --board, or found along PATH) redirects nothing. The run finishes its job
// in the directory it found, MAKEWILD.DAT's record size and the level files
// of one board; the other board is left as it was.

#include "run/run_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// How the run finds the board.
enum class Route { Inside, Named, AlongPath };

struct Swap {
    const char* Label;
    Route How;
    HostCall Call; // the board is swapped just before the first such call
    const char* PathPart;
};

void PrintTo(const Swap& swap, std::ostream* out) { *out << swap.Label; }

class BoardDirectory : public BoardRun, public ::testing::WithParamInterface<Swap> {};

TEST_P(BoardDirectory, ASwapAtAnyMomentRedirectsNothing) {
    const Swap& swap = GetParam();
    // Both level files are 1644 bytes: 4 records of this board's 411, or 3 of
    // the other's 548, so that neither size is refused on the other's file.
    Levels({"Twit", "Sysop", "Guest", "Admin"});
    TempDir top, other;
    MakewildFields wide;
    wide.MaxConference = 400;
    wide.MaxFileArea = 315;
    const std::string others = AsText(LevelFile({"Zulu", "Mike", "Alpha"}, 548));
    other.Write("MAKEWILD.DAT", AsText(MakewildFile(wide)));
    other.Write("SECLEVEL.DAT", others);
    ASSERT_EQ(others.size(), Original.size());
    const std::string moved = Board.Path + ".moved";
    HostFault fault;
    fault.Call = swap.Call;
    fault.PathPart = swap.PathPart;
    fault.Before = [&] {
        fs::rename(Board.Path, moved);
        fs::create_directory_symlink(other.Path, Board.Path);
    };
    HostFaults = {fault};

    int status = -1;
    {
        SetEnv path("PATH", swap.How == Route::AlongPath ? Board.Path : "", swap.How != Route::AlongPath);
        FakeConsoleReset();
        ChangeDir here(swap.How == Route::Inside ? Board.Path : top.Path);
        status =
            swap.How == Route::Named ? RunProgramWith({"--board", Board.Path, "--sort"}) : RunProgramWith({"--sort"});
    }
    const bool fired = HostFaults[0].Fired;
    HostCallsReset();
    ResetProgramState();
    if (fired) {
        fs::remove(Board.Path);
        fs::rename(moved, Board.Path);
    }
    ASSERT_TRUE(fired) << "the run never came to the moment";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({3, 2, 1, 0}))) << "this board, sorted";
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
    EXPECT_TRUE(SameBytes(other.Read("SECLEVEL.DAT"), others)) << "the other board, untouched";
    EXPECT_EQ(Entries(other.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
}

const Swap Swaps[] = {
    {"InsideBeforeMakewildIsRead", Route::Inside, HostCall::Open, "MAKEWILD.DAT"},
    {"InsideBeforeTheLock", Route::Inside, HostCall::Lock, ""},
    {"InsideBeforeSecLevelDatIsOpened", Route::Inside, HostCall::Open, "SECLEVEL.DAT"},
    {"InsideBeforeTheFirstSync", Route::Inside, HostCall::Fsync, ""},
    {"NamedBeforeItIsListed", Route::Named, HostCall::OpenDir, ""},
    {"NamedBeforeMakewildIsRead", Route::Named, HostCall::Open, "MAKEWILD.DAT"},
    {"NamedBeforeTheLock", Route::Named, HostCall::Lock, ""},
    {"NamedBeforeSecLevelDatIsOpened", Route::Named, HostCall::Open, "SECLEVEL.DAT"},
    {"NamedBeforeTheFirstSync", Route::Named, HostCall::Fsync, ""},
    {"AlongPathBeforeMakewildIsRead", Route::AlongPath, HostCall::Open, "MAKEWILD.DAT"},
    {"AlongPathBeforeTheLock", Route::AlongPath, HostCall::Lock, ""},
    {"AlongPathBeforeSecLevelDatIsOpened", Route::AlongPath, HostCall::Open, "SECLEVEL.DAT"},
    {"AlongPathBeforeTheFirstSync", Route::AlongPath, HostCall::Fsync, ""},
};

INSTANTIATE_TEST_SUITE_P(Swaps, BoardDirectory, ::testing::ValuesIn(Swaps),
                         [](const ::testing::TestParamInfo<Swap>& info) { return std::string(info.param.Label); });

} // namespace
