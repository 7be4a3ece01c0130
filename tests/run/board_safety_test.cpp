// Whole runs over boards that are not what they seem, or that another run
// holds: the board's SECLEVEL.DAT stays whole and its files keep their names,
// owners and modes.

#include "run/run_fixture.h"
#include "e2e/screen_texts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

class BoardSafety : public BoardRun {};

using ScreenText::NotInFormat;
using ScreenText::WriteItDown;

TEST_F(BoardSafety, ASecondRunOnALockedBoardChangesNothing) {
    Levels({"Twit", "Sysop"});
    Board.Write("SECLEVEL.LST", "an old list");
    int held = open(Board.Path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Run("NA"), 1);
    close(held);
    EXPECT_NE(Shown(12).find("Another lvlorder is working on this board -- nothing done."), std::string::npos)
        << Shown(12);
    EXPECT_EQ(Fake.Tones.size(), 3u);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_EQ(Board.Read("SECLEVEL.LST"), "an old list") << "not even the list question was asked";
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.LST"}));
}

// What stands at SECLEVEL.DAT is refused on the failure screen, naming it,
// with nothing changed.
struct StrangeLevelFile {
    const char* Label;
    void (*Make)(const TempDir& board);
    std::string Text; // row 20 begins with this
};

void PrintTo(const StrangeLevelFile& c, std::ostream* os) { *os << c.Label; }

class StrangeLevelFiles : public BoardRun, public ::testing::WithParamInterface<StrangeLevelFile> {};

TEST_P(StrangeLevelFiles, AreRefusedWithNothingChanged) {
    Levels({"Twit", "Sysop"});
    const StrangeLevelFile& c = GetParam();
    c.Make(Board);
    auto before = Entries(Board.Path);
    std::string target = Board.Read("elsewhere/SECLEVEL.DAT");
    EXPECT_EQ(Run("A"), 1);
    EXPECT_NE(Shown(20).find(c.Text), std::string::npos) << Shown(20);
    EXPECT_NE(Shown(22).find(WriteItDown), std::string::npos);
    EXPECT_EQ(Entries(Board.Path), before);
    EXPECT_EQ(Board.Read("elsewhere/SECLEVEL.DAT"), target);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheName, StrangeLevelFiles,
    ::testing::Values(StrangeLevelFile{"SymbolicLink",
                                       [](const TempDir& b) {
                                           b.Write("elsewhere/SECLEVEL.DAT", b.Read("SECLEVEL.DAT"));
                                           std::remove(b.File("SECLEVEL.DAT").c_str());
                                           ASSERT_EQ(symlink(b.File("elsewhere/SECLEVEL.DAT").c_str(),
                                                             b.File("SECLEVEL.DAT").c_str()),
                                                     0);
                                       },
                                       "SECLEVEL.DAT is a symbolic link to "},
                      StrangeLevelFile{"SecondHardLink",
                                       [](const TempDir& b) {
                                           b.MakeDir("elsewhere");
                                           ASSERT_EQ(link(b.File("SECLEVEL.DAT").c_str(),
                                                          b.File("elsewhere/SECLEVEL.DAT").c_str()),
                                                     0);
                                       },
                                       "SECLEVEL.DAT has another name (a hard link) -- nothing done."},
                      StrangeLevelFile{"Fifo",
                                       [](const TempDir& b) {
                                           std::remove(b.File("SECLEVEL.DAT").c_str());
                                           ASSERT_EQ(mkfifo(b.File("SECLEVEL.DAT").c_str(), 0600), 0);
                                       },
                                       "SECLEVEL.DAT is a FIFO, not a regular file"},
                      StrangeLevelFile{"Directory",
                                       [](const TempDir& b) {
                                           std::remove(b.File("SECLEVEL.DAT").c_str());
                                           b.MakeDir("SECLEVEL.DAT");
                                       },
                                       "SECLEVEL.DAT is a directory, not a regular file"},
                      StrangeLevelFile{"TwoSpellingsNeitherExact",
                                       [](const TempDir& b) {
                                           std::string levels = b.Read("SECLEVEL.DAT");
                                           std::remove(b.File("SECLEVEL.DAT").c_str());
                                           b.Write("SecLevel.Dat", levels);
                                           b.Write("seclevel.dat", levels);
                                       },
                                       "Two spellings of SECLEVEL.DAT: SecLevel.Dat and seclevel.dat"},
                      StrangeLevelFile{"TwoSpellingsOneExact",
                                       [](const TempDir& b) { b.Write("seclevel.dat", b.Read("SECLEVEL.DAT")); },
                                       "Two spellings of SECLEVEL.DAT: SECLEVEL.DAT and seclevel.dat"},
                      StrangeLevelFile{"ThreeSpellingsOneExact",
                                       [](const TempDir& b) {
                                           b.Write("seclevel.dat", b.Read("SECLEVEL.DAT"));
                                           b.Write("SecLevel.Dat", "");
                                       },
                                       "3 spellings of SECLEVEL.DAT: SECLEVEL.DAT, SecLevel.Dat and seclevel.dat"}),
    [](const ::testing::TestParamInfo<StrangeLevelFile>& info) { return std::string(info.param.Label); });

TEST_F(BoardSafety, AListThatIsAFifoOrADeviceIsRefusedAtOnce) {
    for (bool device : {false, true}) {
        SCOPED_TRACE(device ? "a link to /dev/zero" : "a FIFO");
        Levels({"Twit", "Sysop"});
        if (device)
            ASSERT_EQ(symlink("/dev/zero", Board.File("SECLEVEL.LST").c_str()), 0);
        else
            ASSERT_EQ(mkfifo(Board.File("SECLEVEL.LST").c_str(), 0600), 0);
        EXPECT_EQ(Run("Y"), 1);
        EXPECT_TRUE(ScreenHas(device ? "a character device" : "a FIFO"));
        EXPECT_TRUE(ScreenHas("SECLEVEL.LST"));
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
        EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
        EXPECT_FALSE(Board.Exists(NewFile));
        std::remove(Board.File("SECLEVEL.LST").c_str());
    }
}

TEST_F(BoardSafety, AConfigurationThatIsAFifoIsRefusedAtOnce) {
    Levels({"Twit"});
    std::remove(Board.File("MAKEWILD.DAT").c_str());
    ASSERT_EQ(mkfifo(Board.File("MAKEWILD.DAT").c_str(), 0600), 0);
    EXPECT_EQ(Run(""), 1);
    EXPECT_NE(Shown(20).find("Unable to locate MAKEWILD.DAT in the DOS path."), std::string::npos) << Shown(20);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
}

TEST_F(BoardSafety, AHugeListLineIsAFaultWithoutReadingIt) {
    Levels({"Twit", "Sysop"});
    Run("M");
    std::string list = Board.Read("SECLEVEL.LST");
    Board.Write("SECLEVEL.LST", list + std::string(50'000'000, 'x'));
    std::size_t before = HostLog.size();
    EXPECT_EQ(Run("Y"), 1);
    std::size_t reads = 0;
    for (std::size_t n = before; n < HostLog.size(); ++n)
        reads += HostLog[n].Call == HostCall::Read && HostLog[n].Path.find("SECLEVEL.LST") != std::string::npos;
    EXPECT_LE(reads, 2u) << "the list is read no further than its first faulty line";
    EXPECT_NE(Shown(12).find(NotInFormat), std::string::npos);
    EXPECT_NE(Shown(14).find("Line 14 of SECLEVEL.LST is longer than 10 characters"), std::string::npos) << Shown(14);
}

TEST_F(BoardSafety, TheListIsNeverWrittenThroughALink) {
    Levels({"Twit", "Sysop"});
    Board.Write("precious", "keep me");
    // A link planted at the list's name after the list question was answered:
    // the program deletes the list on N and writes a new one at the name.
    ASSERT_EQ(symlink(Board.File("precious").c_str(), Board.File("SECLEVEL.LST").c_str()), 0);
    EXPECT_EQ(Run("NA"), 0);
    EXPECT_EQ(Board.Read("precious"), "keep me");
    struct stat st {};
    ASSERT_EQ(lstat(Board.File("SECLEVEL.LST").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was deleted and a file of its own made";
}

TEST_F(BoardSafety, BoardBesideAnotherSpellingOfItsDirectory) {
    TempDir other; // /x/board and /x/Board
    other.Write("board/MAKEWILD.DAT", Board.Read("MAKEWILD.DAT"));
    other.Write("Board/MAKEWILD.DAT", Board.Read("MAKEWILD.DAT"));
    std::string levels = AsText(LevelFile({"Twit", "Sysop"}, RecordSize));
    other.Write("board/SECLEVEL.DAT", levels);
    other.Write("Board/SECLEVEL.DAT", levels);
    FakeConsoleReset();
    FakeTypeKeys("A");
    {
        ChangeDir here(other.File("board"));
        EXPECT_EQ(RunProgram(), 0);
    }
    EXPECT_TRUE(SameBytes(other.Read("Board/SECLEVEL.DAT"), levels)) << "the other spelling is untouched";
    EXPECT_FALSE(other.Exists("Board/SECLEVEL.OLD"));
    EXPECT_TRUE(SameBytes(other.Read("board/SECLEVEL.OLD"), levels));
    EXPECT_NE(other.Read("board/SECLEVEL.DAT"), levels) << "the board run in was sorted";
}

// The exact spelling beside another is no board file to choose between: a
// DOS program on the board may be shown either. Both stay as they are.
TEST_F(BoardSafety, TheExactSpellingBesideAnotherIsRefusedAndBothKept) {
    Levels({"Twit", "Sysop"});
    std::string other = AsText(LevelFile({"Zed", "Abe"}, RecordSize));
    Board.Write("seclevel.dat", other);
    EXPECT_EQ(Run("A"), 1);
    EXPECT_NE(Shown(20).find("Two spellings of SECLEVEL.DAT: SECLEVEL.DAT and seclevel.dat"), std::string::npos)
        << Shown(20);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original)) << "untouched";
    EXPECT_TRUE(SameBytes(Board.Read("seclevel.dat"), other)) << "untouched";
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "seclevel.dat"}));
}

// A board stored in lower case keeps its spelling whatever the answer.
TEST_F(BoardSafety, ALowerCaseBoardKeepsItsSpelling) {
    const std::vector<std::string> names = {"Twit", "Sysop", "Guest"};
    for (std::string keys : {"Q", "A", "M"}) {
        SCOPED_TRACE(keys);
        Levels(names);
        std::rename(Board.File("SECLEVEL.DAT").c_str(), Board.File("seclevel.dat").c_str());
        std::rename(Board.File("MAKEWILD.DAT").c_str(), Board.File("makewild.dat").c_str());
        EXPECT_EQ(Run(keys), 0);
        auto entries = Entries(Board.Path);
        EXPECT_EQ(entries, (std::vector<std::string>{"SECLEVEL.LST", "makewild.dat", "seclevel.dat", "seclevel.old"}));
        EXPECT_TRUE(SameBytes(Board.Read("seclevel.old"), Original));
        std::rename(Board.File("makewild.dat").c_str(), Board.File("MAKEWILD.DAT").c_str());
        std::remove(Board.File("seclevel.dat").c_str());
        std::remove(Board.File("seclevel.old").c_str());
    }
    // The list run: an existing SECLEVEL.OLD keeps the spelling it has.
    Levels(names);
    std::rename(Board.File("SECLEVEL.DAT").c_str(), Board.File("seclevel.dat").c_str());
    Run("M");
    Board.Write("Seclevel.Old", "older");
    std::remove(Board.File("seclevel.old").c_str());
    EXPECT_EQ(Run("Y"), 0);
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "Seclevel.Old", "seclevel.dat"}));
    EXPECT_TRUE(SameBytes(Board.Read("Seclevel.Old"), Original));
    EXPECT_TRUE(SameBytes(Board.Read("seclevel.dat"), Original)) << "the list was the order as it stood";
}

TEST_F(BoardSafety, TheNewFilesKeepTheOriginalsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give files to another owner";
    Levels({"Twit", "Sysop"});
    ASSERT_EQ(chown(Board.File("SECLEVEL.DAT").c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(Board.File("SECLEVEL.DAT").c_str(), 0600), 0);
    EXPECT_EQ(Run("A"), 0);
    for (const char* name : {"SECLEVEL.DAT", "SECLEVEL.OLD"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(stat(Board.File(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    struct stat dat {
    }, old{};
    stat(Board.File("SECLEVEL.DAT").c_str(), &dat);
    stat(Board.File("SECLEVEL.OLD").c_str(), &old);
    EXPECT_NE(dat.st_ino, old.st_ino) << "SECLEVEL.OLD is a file of its own at the end";
}

// Where the file system has no hard links (a FAT partition shared with a DOS
// machine), SECLEVEL.OLD is a whole copy, synced before it takes its name.
TEST_F(BoardSafety, WithoutHardLinksTheOriginalIsCopied) {
    Levels({"Twit", "Sysop", "Guest"});
    ASSERT_EQ(chmod(Board.File("SECLEVEL.DAT").c_str(), 0640), 0);
    HostFaults.push_back(FailCall(HostCall::Link, "", 1, EPERM));
    EXPECT_EQ(Run("A"), 0);
    ASSERT_TRUE(HostFaults[0].Fired);
    EXPECT_EQ(OrderOfRecords(), (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    struct stat st {};
    ASSERT_EQ(stat(Board.File("SECLEVEL.OLD").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The copy was synced under its own name before it became SECLEVEL.OLD.
    bool syncedCopy = false, renamedAfter = false;
    for (const HostLogEntry& e : HostLog) {
        if (e.Call == HostCall::Fsync && e.Path.find(NewFile) != std::string::npos && !renamedAfter) syncedCopy = true;
        if (e.Call == HostCall::Rename && e.Path.find("SECLEVEL.OL$") != std::string::npos) renamedAfter = syncedCopy;
    }
    EXPECT_TRUE(renamedAfter);
    EXPECT_EQ(Entries(Board.Path),
              (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.LST", "SECLEVEL.OLD"}));
}

// The copy kept as SECLEVEL.OLD takes the original's extended attributes
// and ACL from the original (the way round matters: the other way the
// original's would be lost with it).
TEST_F(BoardSafety, WithoutHardLinksTheCopyKeepsTheOriginalsAttributesAndAcl) {
    Levels({"Twit", "Sysop", "Guest"});
    const std::string dat = Board.File("SECLEVEL.DAT");
    if (setxattr(dat.c_str(), "user.board", "kept", 4, 0) != 0) GTEST_SKIP() << "no user. attributes here";
    const bool acl = std::system("command -v setfacl >/dev/null 2>&1") == 0 &&
                     std::system(("setfacl -m u:daemon:r '" + dat + "' 2>/dev/null").c_str()) == 0;
    HostFaults.push_back(FailCall(HostCall::Link, "", 1, EPERM));
    EXPECT_EQ(Run("A"), 0);
    ASSERT_TRUE(HostFaults[0].Fired);
    const std::string old = Board.File("SECLEVEL.OLD");
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    char value[16] = {};
    EXPECT_EQ(getxattr(old.c_str(), "user.board", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
    if (acl) {
        EXPECT_GT(getxattr(old.c_str(), "system.posix_acl_access", nullptr, 0), 0) << "the original's ACL";
    }
}

// The same on a board whose directory has a default ACL: the copy kept as
// SECLEVEL.OLD and the new SECLEVEL.DAT have no ACL, as the original had
// none, and its mode.
TEST_F(BoardSafety, WithoutHardLinksNeitherFileTakesTheDirectorysDefaultAcl) {
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0) GTEST_SKIP() << "setfacl (acl) is not installed";
    Levels({"Twit", "Sysop", "Guest"});
    ASSERT_EQ(chmod(Board.File("SECLEVEL.DAT").c_str(), 0640), 0);
    if (std::system(("setfacl -d -m u:daemon:rw '" + Board.Path + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no default ACLs on this file system";
    HostFaults.push_back(FailCall(HostCall::Link, "", 1, EPERM));
    EXPECT_EQ(Run("A"), 0);
    ASSERT_TRUE(HostFaults[0].Fired);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    for (const char* name : {"SECLEVEL.DAT", "SECLEVEL.OLD"}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_LT(getxattr(Board.File(name).c_str(), "system.posix_acl_access", nullptr, 0), 0);
        EXPECT_EQ(errno, ENODATA) << "an access ACL";
        struct stat st {};
        ASSERT_EQ(stat(Board.File(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

TEST_F(BoardSafety, ALeftoverFromAKilledRunIsCleanedUp) {
    Levels({"Twit", "Sysop"});
    // A run killed after it had given SECLEVEL.DAT its second name and begun the new file.
    ASSERT_EQ(link(Board.File("SECLEVEL.DAT").c_str(), Board.File("SECLEVEL.OLD").c_str()), 0);
    Board.Write(NewFile, "half a file");
    EXPECT_EQ(Run("YA"), 0); // yes, the old SECLEVEL.OLD may go
    EXPECT_EQ(OrderOfRecords(), (std::vector<int>{1, 0}));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    EXPECT_FALSE(Board.Exists(NewFile));
}

// SECLEVEL.DAT cut by another program (as its length is asked before the
// load, as a record is read, during the rewrite, before a copy is kept):
// the run replaces nothing, SECLEVEL.DAT stays as that program left it, and
// what the run made is taken away (a fresh list that the load did not
// finish among it); the warning says so, exit status 1.
TEST_F(BoardSafety, ALevelFileCutUnderTheRunIsLeftAsTheOtherProgramLeftIt) {
    struct Case {
        const char* Keys;
        HostCall Call;
        int Nth;
        off_t CutAt;
        bool ListWritten; // the load was through, and SECLEVEL.LST written whole
    } cases[] = {
        {"A", HostCall::Seek, 1, 2 * RecordSize + RecordSize / 2, false}, // inside a record, before the load
        {"A", HostCall::Read, 4, RecordSize, false},                      // after a record, before a name
        {"A", HostCall::Read, 6, RecordSize, true},                       // during the rewrite
        {"Q", HostCall::Copy, 1, RecordSize, true},                       // as the copy is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Keys) + " " + HostCallName(c.Call) + " " + std::to_string(c.Nth));
        Levels({"Twit", "Sysop", "Guest"});
        struct stat before {};
        ASSERT_EQ(stat(Board.File("SECLEVEL.DAT").c_str(), &before), 0);
        HostCallsReset();
        HostFault cut = FailCall(c.Call, "SECLEVEL.DAT", c.Nth);
        cut.Before = [dat = Board.File("SECLEVEL.DAT"), length = c.CutAt] {
            ASSERT_EQ(truncate(dat.c_str(), length), 0);
        };
        HostFaults = {cut};
        const int status = Run(c.Keys);
        EXPECT_TRUE(HostFaults[0].Fired);
        const bool warned = ScreenHas("SECLEVEL.DAT was changed by another program during this run -- nothing done.");
        // A cut that the rewrite meets is a short record, run-time error 62.
        EXPECT_TRUE(warned || Shown(21).find(" ++ TRACEBACK: 62") != std::string::npos) << Shown(12) << Shown(21);
        EXPECT_EQ(status, 1) << "a warning or a failure: nothing done";
        struct stat after {};
        ASSERT_EQ(stat(Board.File("SECLEVEL.DAT").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, c.CutAt);
        std::vector<std::string> left = {"MAKEWILD.DAT", "SECLEVEL.DAT"};
        if (c.ListWritten) left.push_back("SECLEVEL.LST");
        EXPECT_EQ(Entries(Board.Path), left);
    }
}

TEST_F(BoardSafety, SECLEVEL_DAT_IsOnlyEverReplacedWhole) {
    Levels({"Twit", "Sysop", "Guest"});
    EXPECT_EQ(Run("A"), 0);
    // SECLEVEL.DAT was opened once (to be read and locked), nothing was
    // written to it, and it was replaced by one rename.
    int replaced = 0, opened = 0;
    for (const HostLogEntry& e : HostLog) {
        if (e.Call == HostCall::Open && e.Path.find("SECLEVEL.DAT") != std::string::npos) ++opened;
        if (e.Call == HostCall::Write || e.Call == HostCall::Ftruncate) {
            EXPECT_EQ(e.Path.find("SECLEVEL.DAT"), std::string::npos) << e.Path;
        }
        // Traded with the new file in one step, where the file system can.
        if ((e.Call == HostCall::RenameReplace || e.Call == HostCall::Exchange) &&
            e.Path.find(Board.File("SECLEVEL.DAT")) != std::string::npos && !e.Failed)
            ++replaced;
        if (e.Call == HostCall::Unlink) {
            EXPECT_EQ(e.Path.find("SECLEVEL.DAT"), std::string::npos) << e.Path;
        }
    }
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(opened, 1);
}

// The directory entries reach the disk too: after the new file has taken its
// name, after a stop has taken the job away, and after a failure has put the
// original back.
TEST_F(BoardSafety, TheDirectoryIsSyncedAfterTheRenameAndAfterARestore) {
    auto directorySyncedAfter = [&](HostCall call, const std::string& part) {
        bool seen = false, synced = false;
        for (const HostLogEntry& e : HostLog) {
            if (e.Call == call && e.Path.find(part) != std::string::npos) seen = true;
            if (seen && e.Call == HostCall::Fsync && e.Path == Board.Path) synced = true;
        }
        return seen && synced;
    };
    Levels({"Twit", "Sysop"});
    EXPECT_EQ(Run("A"), 0);
    EXPECT_TRUE(directorySyncedAfter(IntoPlaceCall, "SECLEVEL.$$$"));

    Levels({"Twit", "Sysop"});
    HostCallsReset();
    EXPECT_EQ(Run("\x03"), 0); // Ctrl-C at the menu
    EXPECT_TRUE(directorySyncedAfter(HostCall::Unlink, "SECLEVEL.OL$"));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));

    // The directory's sync after the new file took the name fails (the
    // syncs: the job note, the directory, the fresh list, the new file, the
    // note again, the directory): the original takes its name back, and that
    // reaches the disk as well.
    Levels({"Twit", "Sysop"});
    HostCallsReset();
    HostFaults.push_back(FailCall(HostCall::Fsync, "", 6, EIO));
    EXPECT_EQ(Run("A"), 1);
    ASSERT_TRUE(HostFaults[0].Fired);
    EXPECT_TRUE(directorySyncedAfter(HostCall::RenameReplace, "SECLEVEL.OL$ -> "));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
}

// Another program saves SECLEVEL.DAT the usual way (a new file renamed over
// it) while the menu waits: whatever the answer, its save is SECLEVEL.DAT
// afterwards, the warning says so, and what the run made is gone.
TEST_F(BoardSafety, AnotherProgramsSaveDuringTheMenuIsKept) {
    for (const char* keys : {"A", "Q", "M"}) {
        SCOPED_TRACE(keys);
        Levels({"Twit", "Sysop", "Guest"});
        std::remove(Board.File("SECLEVEL.LST").c_str());
        HostCallsReset();
        const std::string saved = AsText(LevelFile({"Saved", "Elsewhere"}, RecordSize));
        HostFault save = FailCall(HostCall::Lstat, "SECLEVEL.DAT", 1);
        // The first look at SECLEVEL.DAT after the new file is begun is the
        // change check: the save comes just before it.
        save.PathPart = "SECLEVEL.DAT";
        save.Nth = 1;
        bool armed = false;
        HostFault begin = FailCall(HostCall::Fchmod, NewFile, 1);
        begin.Before = [&] { armed = true; };
        save.Before = [&, dat = Board.File("SECLEVEL.DAT"), tmp = Board.File("SAVE.TMP")] {
            if (!armed) return;
            armed = false;
            std::FILE* f = std::fopen(tmp.c_str(), "wb");
            std::fwrite(saved.data(), 1, saved.size(), f);
            std::fclose(f);
            ASSERT_EQ(std::rename(tmp.c_str(), dat.c_str()), 0);
        };
        save.Nth = 1000; // never fails: it only acts, once armed
        HostFaults = {begin};
        // The Lstat hook runs at every look while armed: a fault per look.
        for (int n = 1; n < 40; ++n) {
            HostFault look = save;
            look.Nth = n;
            HostFaults.push_back(look);
        }
        EXPECT_EQ(Run(keys), 1);
        EXPECT_TRUE(ScreenHas("SECLEVEL.DAT was changed by another program during this run -- nothing done."));
        EXPECT_EQ(Fake.Tones.size() >= 3, true);
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), saved));
        EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
        EXPECT_FALSE(Board.Exists(NewFile));
        EXPECT_FALSE(Board.Exists("SECLEVEL.OL$"));
        EXPECT_FALSE(ScreenHas("SECLEVEL.DAT restored")) << "it is the other program's";
    }
}

// A directory at a name the run makes is found before anything is deleted:
// not even the list the answer N would delete goes.
TEST_F(BoardSafety, ADirectoryInTheWayIsFoundBeforeAnythingIsDeleted) {
    for (const char* name : {"SECLEVEL.$$$", "SECLEVEL.OL$", "SECLEVEL.OLD", "SECLEVEL.DA$"}) {
        SCOPED_TRACE(name);
        Levels({"Twit", "Sysop"});
        Board.Write("SECLEVEL.LST", "an old list");
        ASSERT_EQ(mkdir(Board.File(name).c_str(), 0755), 0);
        HostCallsReset();
        Run("NA");
        EXPECT_TRUE(ScreenHas(std::string(name) + " is a directory, not a regular file -- nothing done.")) << Shown(20);
        EXPECT_EQ(Board.Read("SECLEVEL.LST"), "an old list");
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
        ASSERT_EQ(rmdir(Board.File(name).c_str()), 0);
    }
}

// Y at "SECLEVEL.OLD already exists" agrees to its replacement once the new
// file stands: [Q], [M] and a stop leave it as it was.
TEST_F(BoardSafety, ThePreviousBackupStaysUnlessTheJobStands) {
    for (const char* keys : {"YQ", "YM", "Y\x03", "YA"}) {
        SCOPED_TRACE(keys);
        Levels({"Twit", "Sysop", "Guest"});
        Board.Write("SECLEVEL.OLD", "the previous backup");
        std::remove(Board.File("SECLEVEL.LST").c_str());
        HostCallsReset();
        Run(keys);
        if (std::string(keys) == "YA") {
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
            EXPECT_EQ(OrderOfRecords(), (std::vector<int>{2, 1, 0}));
        } else {
            EXPECT_EQ(Board.Read("SECLEVEL.OLD"), "the previous backup");
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
        }
        EXPECT_FALSE(Board.Exists(NewFile));
        EXPECT_FALSE(Board.Exists("SECLEVEL.OL$"));
    }
}

// Run as a user that is neither root nor SECLEVEL.DAT's owner, the run
// could not give the new file its owner: refused before anything changes.
TEST_F(BoardSafety, AnOwnerTheRunCannotGiveIsRefused) {
    Levels({"Twit", "Sysop"});
    struct stat st {};
    ASSERT_EQ(stat(Board.File("SECLEVEL.DAT").c_str(), &st), 0);
    HostCallsReset();
    PlayedUser = static_cast<long>(st.st_uid) + 4711;
    const auto before = Entries(Board.Path);
    EXPECT_EQ(Run("A"), 1);
    PlayedUser = -1;
    const std::string owner = getpwuid(st.st_uid) ? getpwuid(st.st_uid)->pw_name : std::to_string(st.st_uid);
    // The row holds 76 characters of it; root is named once.
    const std::string text = "SECLEVEL.DAT belongs to " + owner + "; run lvlorder as " +
                             (owner == "root" ? "root" : owner + " or as root") + " -- nothing done.";
    EXPECT_TRUE(ScreenHas(text.substr(0, 70))) << Shown(12);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_EQ(Entries(Board.Path), before);
}

// Run as SECLEVEL.DAT's owner, who is no member of its group: the new file
// could not be given that group, and the run is refused naming it, before
// anything changes.
TEST_F(BoardSafety, AGroupTheRunCannotGiveIsRefused) {
    Levels({"Twit", "Sysop"});
    ASSERT_EQ(chown(Board.File("SECLEVEL.DAT").c_str(), 1234, 5678), 0);
    HostCallsReset();
    PlayedUser = 1234;
    const auto before = Entries(Board.Path);
    EXPECT_EQ(Run("A"), 1);
    PlayedUser = -1;
    const std::string group = getgrgid(5678) ? getgrgid(5678)->gr_name : "5678";
    const std::string text = "SECLEVEL.DAT belongs to the group " + group + "; run lvlorder as a member of " + group;
    EXPECT_TRUE(ScreenHas(text.substr(0, 76))) << Shown(12);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_EQ(Entries(Board.Path), before);
}

} // namespace
