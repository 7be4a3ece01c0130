#include "run/run_fixture.h"

#include <cerrno>

namespace {

struct InjectedFault {
    const char* Label;
    HostFault Fault;
    int Traceback = 0;      // the run-time number the failure screen shows; 0 for a direct entry
    const char* Keys = "A"; // the answer at the menu
};

HostFault ShortWrite(int nth) {
    HostFault fault = FailCall(HostCall::Write, NewFile, nth);
    fault.ShortWrite = true;
    return fault;
}

class RestoreAfterFailure : public BoardRun, public ::testing::WithParamInterface<InjectedFault> {};

// Three records: the load reads the three names from SECLEVEL.OLD; the
// rewrite reads the three records and writes them at the sync, in one write.
// A [Q] run copies the records into the new file as they are, at the close
// (a copy reads the one file and writes the other). SECLEVEL.LST is written
// in one write, when it is closed.
TEST_P(RestoreAfterFailure, TheBoardKeepsItsOriginalLevels) {
    Levels({"Twit", "Sysop", "Guest"});
    FakeConsoleReset();
    FakeTypeKeys(GetParam().Keys);
    HostFaults.push_back(GetParam().Fault);
    ChangeDir here(Board.Path);
    EXPECT_EQ(RunProgram(), 1);

    ASSERT_TRUE(HostFaults[0].Fired) << "the fault was never reached";
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
    EXPECT_FALSE(Board.Exists(NewFile));
    EXPECT_FALSE(Board.Exists("SECLEVEL.LS$")) << "a list that was not put in place";
    EXPECT_TRUE(ScreenHas("SECLEVEL.DAT restored -- its levels are as they were before"));
    // A result word enters the trap directly (no traceback); a failed
    // operation shows its run-time number.
    const int traceback = GetParam().Traceback;
    EXPECT_EQ(Shown(21).find(" ++ TRACEBACK: " + std::to_string(traceback)) != std::string::npos, traceback != 0)
        << Shown(21);
    if (traceback == 0) {
        EXPECT_EQ(Shown(21), std::string(77, ' '));
    }
    EXPECT_NE(Shown(23).find(" Program will terminate in 5 seconds - or strike any key "), std::string::npos)
        << Shown(23);
}

INSTANTIATE_TEST_SUITE_P(
    EachFileOperation, RestoreAfterFailure,
    ::testing::Values(InjectedFault{"OwnerOfTheOriginal", FailCall(HostCall::Fstat, "SECLEVEL.DAT", 4, EIO)},
                      InjectedFault{"CreateNew", FailCall(HostCall::Open, NewFile, 1, ENOSPC)},
                      InjectedFault{"OwnerOfNew", FailCall(HostCall::Fchmod, NewFile, 1, EIO)},
                      InjectedFault{"LengthOfLevelFile", FailCall(HostCall::Seek, "SECLEVEL.DAT", 1)},
                      InjectedFault{"ReadDuringLoad", FailCall(HostCall::Read, "SECLEVEL.DAT", 4)},
                      InjectedFault{"ReadDuringRewrite", FailCall(HostCall::Read, "SECLEVEL.DAT", 7)},
                      InjectedFault{"WriteOfTheKeptCopy", FailCall(HostCall::Write, NewFile, 1, ENOSPC), 61, "Q"},
                      InjectedFault{"WriteDuringRewrite", FailCall(HostCall::Write, NewFile, 1, ENOSPC), 61},
                      InjectedFault{"ShortWriteOfTheKeptCopy", ShortWrite(1), 61, "Q"},
                      InjectedFault{"ShortWriteDuringRewrite", ShortWrite(1), 61},
                      InjectedFault{"Fsync", FailCall(HostCall::Fsync, NewFile, 1)},
                      InjectedFault{"CloseNew", FailCall(HostCall::Close, NewFile, 1)},
                      InjectedFault{"IntoPlace", FailCall(IntoPlaceCall, NewFile, 1, EIO), 57},
                      // After the new file has taken the name (the syncs: the job note,
                      // the directory, the fresh list, the new file, the note again, the
                      // directory): the original takes it back.
                      InjectedFault{"DirectorySyncAfterIntoPlace", FailCall(HostCall::Fsync, "", 6, EIO), 57},
                      // The fresh list, written under a name of its own until it is whole.
                      InjectedFault{"ListFile", FailCall(HostCall::Write, "SECLEVEL.LS$", 1, ENOSPC), 61},
                      InjectedFault{"ListFileSync", FailCall(HostCall::Fsync, "SECLEVEL.LS$", 1, EIO), 57},
                      InjectedFault{"ListFileIntoPlace", FailCall(HostCall::RenameReplace, "SECLEVEL.LS$", 1, EIO),
                                    57}),
    [](const ::testing::TestParamInfo<InjectedFault>& info) { return std::string(info.param.Label); });

// A fresh SECLEVEL.LST that cannot be made, written, made durable or put in
// place: row 20 of the failure screen names it with the host's words, above
// the run-time number; no list is left, under its name or the one it was
// written under, and the board keeps its levels.
TEST_F(BoardRun, AFreshListThatCannotBeWrittenWholeIsNamedAndNotLeftBehind) {
    struct Case {
        const char* Label;
        HostFault Fault;
        int Traceback; // 0: the disk screen, no traceback
        const char* Row20;
    } cases[] = {
        {"Create", FailCall(HostCall::Open, "SECLEVEL.LS$", 1, EACCES), 0, "SECLEVEL.LST: Permission denied"},
        {"Write", FailCall(HostCall::Write, "SECLEVEL.LS$", 1, ENOSPC), 61, "SECLEVEL.LST: No space left on device"},
        {"Sync", FailCall(HostCall::Fsync, "SECLEVEL.LS$", 1, EIO), 57, "SECLEVEL.LST: Input/output error"},
        {"IntoPlace", FailCall(HostCall::RenameReplace, "SECLEVEL.LS$", 1, EIO), 57,
         "SECLEVEL.LST: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        Levels({"Twit", "Sysop", "Guest"});
        HostCallsReset();
        HostFaults.push_back(c.Fault);
        EXPECT_EQ(Run("A"), 1);
        ASSERT_TRUE(HostFaults[0].Fired) << "the fault was never reached";
        EXPECT_NE(Shown(20).find(c.Row20), std::string::npos) << Shown(20);
        if (c.Traceback != 0) {
            EXPECT_NE(Shown(21).find(" ++ TRACEBACK: " + std::to_string(c.Traceback)), std::string::npos) << Shown(21);
        }
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
        EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
    }
}

TEST_F(BoardRun, ARefusedSecondNameChangesNothing) {
    Levels({"Twit", "Sysop"});
    FakeConsoleReset();
    FakeTypeKeys("A");
    HostFaults.push_back(FailCall(HostCall::Link, "SECLEVEL.DAT", 1, EACCES));
    ChangeDir here(Board.Path);
    EXPECT_EQ(RunProgram(), 1);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
    // Permission denied: the disk text.
    EXPECT_TRUE(ScreenHas("DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY"));
}

TEST_F(BoardRun, TheNewFileGetsTheOriginalsPermissions) {
    Levels({"Twit", "Sysop"});
    ASSERT_EQ(chmod(Board.File("SECLEVEL.DAT").c_str(), 0640), 0);
    EXPECT_EQ(Run("A"), 0);
    struct stat st {};
    ASSERT_EQ(stat(Board.File("SECLEVEL.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // And it reached the disk before it was closed.
    bool synced = false;
    for (const HostLogEntry& entry : HostLog)
        if (entry.Call == HostCall::Fsync && entry.Path.find(NewFile) != std::string::npos) synced = true;
    EXPECT_TRUE(synced);
}

} // namespace
