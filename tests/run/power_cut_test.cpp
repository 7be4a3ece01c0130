// The power goes at every host call of a whole job, one cut per fresh board:
// what the disk then holds of the board's directory (its synced files under
// its synced entries) must keep SECLEVEL.DAT whole -- the original or the
// new file, never missing, short or a mixture -- and a SECLEVEL.OLD on it
// must be the original. Once the run has counted the job as finished, the
// disk holds the new file. And what the disk holds must be a board the next
// run can work on: started again on it, answering what it asks, the job ends
// with the same new file; and where another program has saved SECLEVEL.DAT
// meanwhile, the next run takes no SECLEVEL.OL$ on disk for its own.

#include "run/run_fixture.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "platform/dosview/dos_platform.h"
#include "run/board_job.h"
#include "run/startup.h"

namespace {

const std::vector<std::string> Levels = {"Sysop", "Guest", "sysop", "New User", "Twit", "Normal"};
const std::vector<std::string> Edited = {"Twit", "Normal", "Guest", "Sysop", "New User", "sysop"};
constexpr int RecordSize = 411; // 250 conferences, 100 file areas

struct Job {
    const char* Label;
    bool FollowsList;            // SECLEVEL.LST is there and the answer is Y; else the answer is A
    bool NoHardLinks;            // link(2) fails with EPERM, as on FAT: SECLEVEL.OLD is a synced copy
    bool DirectorySyncFails;     // the directory's sync after the new file takes its name fails
                                 // (once): the run puts the original back
    bool PreviousOld = false;    // the board holds a SECLEVEL.OLD of a run before (Y lets it go)
    bool WindowsRenames = false; // no trade of names: the new file replaces SECLEVEL.DAT keeping what it took out
};

std::ostream& operator<<(std::ostream& out, const Job& job) { return out << job.Label; }

using Files = std::map<std::string, std::string>;

int OpenDescriptors() {
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++count;
        ::closedir(d);
    }
    return count;
}

std::string Told(const std::string& file, const std::string& original, const std::string& sorted) {
    if (file == original) return "the original";
    if (file == sorted) return "the new file";
    std::size_t same = 0;
    while (same < file.size() && same < original.size() && file[same] == original[same]) ++same;
    return std::to_string(file.size()) + " bytes, the original's first " + std::to_string(same);
}

// One run on a board of its own, the power cut at call cutAt (0: never).
struct Attempt {
    bool Cut = false;
    std::string CutCall;
    long Calls = 0;
    int Status = -1;                          // the exit status, when the run ended
    BoardStage Stage = BoardStage::Untouched; // where the run stood when it ended
    Files Durable;                            // what the disk holds of the board
    std::string Final;                        // SECLEVEL.DAT as the run left it, power or no power
    std::string FailedSync;                   // the path of a sync that a fault failed
    std::string Board;                        // the board's host path
};

class PowerCutJob : public ::testing::TestWithParam<Job> {
protected:
    static std::string PreviousBackup() { return AsText(LevelFile({"Before", "The", "Last", "Run"}, RecordSize)); }

    // The board the job starts from.
    static Files FreshBoard() {
        MakewildFields fields;
        fields.BoardName = "Test Board";
        Files board{{"MAKEWILD.DAT", AsText(MakewildFile(fields))},
                    {"SECLEVEL.DAT", AsText(LevelFile(Levels, RecordSize))}};
        if (GetParam().FollowsList) board["SECLEVEL.LST"] = ListFor(Edited);
        if (GetParam().PreviousOld) board["SECLEVEL.OLD"] = PreviousBackup();
        return board;
    }

    // The answers the job gives on a board: the list followed, or refused
    // and SECLEVEL.OLD given up for the sort by name; a blank for each pause.
    static std::string KeysFor(const Files& board) {
        const bool list = board.count("SECLEVEL.LST") != 0;
        std::string keys;
        if (GetParam().FollowsList && list) return "Y" + std::string(6, ' ');
        if (list) keys += "N";
        // A SECLEVEL.OL$ left by a cut after the job stood becomes SECLEVEL.OLD
        // as the run starts, and the question about it comes; where it does
        // not, the menu drops the Y.
        if (board.count("SECLEVEL.OLD") || board.count("SECLEVEL.OL$")) keys += "Y";
        return keys + "A" + std::string(6, ' ');
    }

    // withFaults: the job's failing sync as well as its file system.
    Attempt RunOn(const Files& files, long cutAt, bool withFaults = true) {
        TempDir board;
        for (const auto& [name, bytes] : files) board.Write(name, bytes);
        // The program's state as at the start of a process, before the calls
        // are counted: letting go of the last run's lock is no call of this run.
        ResetProgramState();
        FakeConsoleReset();
        FakeTypeKeys(KeysFor(files));
        HostCallsReset();
        HostHasWindowsRenames = GetParam().WindowsRenames;
        if (GetParam().NoHardLinks) HostFaults.push_back(HostFault{HostCall::Link, "", 1, EPERM});
        // The syncs of a run: the job note and the directory, the fresh
        // SECLEVEL.LST (a run of the menu), the copy (where there are no hard
        // links), the new file, the job note again, the directory.
        if (withFaults && GetParam().DirectorySyncFails)
            HostFaults.push_back(HostFault{HostCall::Fsync, "",
                                           (GetParam().FollowsList ? 5 : 6) + (GetParam().NoHardLinks ? 1 : 0), EIO});
        const int descriptors = OpenDescriptors();
        Attempt a;
        a.Board = board.Path;
        {
            ChangeDir here(board.Path);
            PowerCutStart(board.Path, cutAt);
            try {
                a.Status = RunProgram();
            } catch (const PowerCut& cut) {
                a.Cut = true;
                a.CutCall = cut.What;
            }
            a.Calls = PowerCutCalls();
            a.Stage = ::Board.Stage;
            a.Durable = DurableFiles(board.Path);
            PowerCutStop();
            CloseWhatTheRunLeftOpen();
        }
        for (const HostLogEntry& entry : HostLog)
            if (entry.Failed && entry.Call == HostCall::Fsync) a.FailedSync = entry.Path;
        HostCallsReset();
        a.Final = board.Read("SECLEVEL.DAT");
        EXPECT_EQ(OpenDescriptors(), descriptors) << "descriptors left open after a cut at call " << cutAt;
        return a;
    }

    // The program's records keep its handles, text files and lock; the host
    // calls keep the descriptors the cut left between opening and filing them.
    static void CloseWhatTheRunLeftOpen() {
        ResetProgramState();
        PowerCutCloseLeftovers();
        // No handle is left with the DOS layer: the next one is the first.
        int handle = 0;
        ASSERT_FALSE(platform::OpenFile("MAKEWILD.DAT", 0, handle));
        EXPECT_EQ(handle, 5) << "a handle outlived the run";
        platform::CloseFile(handle);
    }

    SetEnv NoPath{"PATH", "", true};
};

TEST_P(PowerCutJob, SecLevelDatIsWholeOnDiskWhereverThePowerGoes) {
    const Job& job = GetParam();
    const Files board = FreshBoard();
    const std::string& original = board.at("SECLEVEL.DAT");
    // The lock of the board is taken once in a process; a first run takes it,
    // so that every counted run makes the same calls.
    RunOn(board, 0);
    const std::string sorted = RunOn(board, 0, false).Final; // the job's new file
    ASSERT_NE(sorted, original);
    ASSERT_EQ(sorted.size(), original.size());

    const Attempt clean = RunOn(board, 0);
    ASSERT_FALSE(clean.Cut);
    // A failed sync of the directory is a failure of the run: status 1.
    ASSERT_EQ(clean.Status, GetParam().DirectorySyncFails ? 1 : 0);
    auto durable = [&](const char* name) {
        auto it = clean.Durable.find(name);
        return it == clean.Durable.end() ? std::string("nothing") : Told(it->second, original, sorted);
    };
    if (job.DirectorySyncFails) {
        // The original is back on disk, under its name.
        ASSERT_EQ(clean.FailedSync, clean.Board) << "the fault took another sync than the directory's";
        EXPECT_EQ(clean.Stage, BoardStage::Untouched);
        EXPECT_TRUE(SameBytes(clean.Final, original));
        EXPECT_EQ(durable("SECLEVEL.DAT"), "the original");
    } else {
        // The finished job stands on disk: the new file, and the original kept.
        EXPECT_EQ(clean.Stage, BoardStage::Finished);
        EXPECT_TRUE(SameBytes(clean.Final, sorted));
        EXPECT_EQ(durable("SECLEVEL.DAT"), "the new file");
        EXPECT_EQ(durable("SECLEVEL.OLD"), "the original");
    }
    EXPECT_EQ(RunOn(board, 0).Calls, clean.Calls) << "the same job makes the same calls";

    std::vector<std::string> failures;
    long cutsMade = 0, notesOnDisk = 0;
    for (long n = 1; n <= clean.Calls; ++n) {
        const Attempt a = RunOn(board, n);
        if (!a.Cut) {
            failures.push_back("call " + std::to_string(n) + ": the run ended before it");
            continue;
        }
        ++cutsMade;
        const std::string where = "call " + std::to_string(n) + " (" + a.CutCall + ")";
        auto dat = a.Durable.find("SECLEVEL.DAT");
        if (dat == a.Durable.end()) {
            failures.push_back(where + ": no SECLEVEL.DAT on disk");
            continue;
        }
        if (dat->second != original && dat->second != sorted)
            failures.push_back(where + ": SECLEVEL.DAT on disk is " + Told(dat->second, original, sorted));
        else if (a.Stage == BoardStage::Finished && dat->second != sorted)
            failures.push_back(where + ": the run had finished, SECLEVEL.DAT on disk is the original");
        // The previous backup and the original, or the original and the
        // result, each under a name the next run understands.
        auto old = a.Durable.find("SECLEVEL.OLD");
        auto kept = a.Durable.find("SECLEVEL.OL$");
        const bool previous = old != a.Durable.end() && job.PreviousOld && old->second == PreviousBackup();
        if (old != a.Durable.end() && old->second != original && !previous)
            failures.push_back(where + ": SECLEVEL.OLD on disk is " + Told(old->second, original, sorted));
        if (job.PreviousOld && dat->second == original && !previous)
            failures.push_back(where + ": SECLEVEL.DAT the original, the previous SECLEVEL.OLD gone");
        if (job.PreviousOld && dat->second == sorted && previous &&
            (kept == a.Durable.end() || kept->second != original))
            failures.push_back(where + ": SECLEVEL.DAT sorted, SECLEVEL.OLD the previous one, the original nowhere");

        // A SECLEVEL.OL$ that is not SECLEVEL.DAT's bytes is proven by the job
        // note, on disk before it.
        const bool noted = a.Durable.count("SECLEVEL.JOB") != 0;
        notesOnDisk += noted && kept != a.Durable.end();
        if (kept != a.Durable.end() && kept->second != dat->second && !noted)
            failures.push_back(where + ": SECLEVEL.OL$ on disk without the job note");

        // The next run, once the disk works again.
        const Attempt next = RunOn(a.Durable, 0, false);
        if (next.Status != 0 || next.Final != sorted)
            failures.push_back(where + ": the next run on what the disk held ended with status " +
                               std::to_string(next.Status) + ", SECLEVEL.DAT " + Told(next.Final, original, sorted));
        if (next.Durable.count("SECLEVEL.OL$")) failures.push_back(where + ": the next run left SECLEVEL.OL$ on disk");

        // Another program saves SECLEVEL.DAT (a new file) before the next
        // run: nothing the note names is there any more, so a SECLEVEL.OL$
        // is refused, and SECLEVEL.OLD stays as the disk held it.
        Files saved = a.Durable;
        saved["SECLEVEL.DAT"] = AsText(LevelFile(std::vector<std::string>(Levels.rbegin(), Levels.rend()), RecordSize));
        const Attempt afterSave = RunOn(saved, 0, false);
        auto oldAfter = afterSave.Durable.find("SECLEVEL.OLD");
        const bool oldKept = (old == a.Durable.end()) == (oldAfter == afterSave.Durable.end()) &&
                             (old == a.Durable.end() || old->second == oldAfter->second);
        if (kept != a.Durable.end() && (afterSave.Status != 1 || !oldKept))
            failures.push_back(where + ": after another program's save the next run ended with status " +
                               std::to_string(afterSave.Status) + (oldKept ? "" : ", SECLEVEL.OLD changed"));
        if (kept == a.Durable.end() && afterSave.Status != 0)
            failures.push_back(where + ": after another program's save the next run ended with status " +
                               std::to_string(afterSave.Status));
    }
    std::printf(
        "[ power cut ] %s: %ld calls in a run, %ld cut points (%ld with a kept original and its note on "
        "disk), %zu failures\n",
        job.Label, clean.Calls, cutsMade, notesOnDisk, failures.size());
    std::string list;
    for (std::size_t i = 0; i < failures.size() && i < 20; ++i) list += "\n  " + failures[i];
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures:" << list;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, PowerCutJob,
    ::testing::Values(Job{"AutomaticSort", false, false, false},
                      Job{"AutomaticSortWithoutHardLinks", false, true, false}, Job{"EditedList", true, false, false},
                      Job{"EditedListWithoutHardLinks", true, true, false},
                      Job{"AutomaticSortWhoseDirectorySyncFails", false, false, true},
                      Job{"EditedListWithoutHardLinksWhoseDirectorySyncFails", true, true, true},
                      Job{"AutomaticSortOverAPreviousBackup", false, false, false, true},
                      Job{"AutomaticSortWithoutHardLinksOverAPreviousBackup", false, true, false, true},
                      Job{"AutomaticSortWithWindowsRenames", false, false, false, true, true},
                      Job{"EditedListWithoutHardLinksWithWindowsRenames", true, true, false, false, true}),
    [](const ::testing::TestParamInfo<Job>& info) { return std::string(info.param.Label); });

} // namespace
