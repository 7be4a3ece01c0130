// Behaviours of whole runs on the fake platform that a one-line slip in the
// program would lose without any other test noticing: the board's files where
// the file system has no hard links or cannot trade two names, the ends of an
// --undo, the limits on SECLEVEL.DAT's size, the command line's faults, the
// sort's whole key, the list matcher's upper-case step and the menu's rows.

#include "run/run_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

class Guarded : public BoardRun {
protected:
    // Whether a call of this kind on a path holding part came before an fsync of
    // the board's directory.
    bool DirectorySyncedAfter(HostCall call, const std::string& part) const {
        bool seen = false;
        for (const HostLogEntry& e : HostLog) {
            if (e.Call == call && e.Path.find(part) != std::string::npos) seen = true;
            if (seen && e.Call == HostCall::Fsync && e.Path == Board.Path) return true;
        }
        return false;
    }
};

// Level names L0001, L0002, ...: count records.
std::vector<std::string> Numbered(int count) {
    std::vector<std::string> names;
    for (int n = 1; n <= count; ++n) {
        char name[12];
        std::snprintf(name, sizeof name, "L%04d", n);
        names.emplace_back(name);
    }
    return names;
}

// The file system cannot give a file a second name.
HostFault NoHardLinks() { return FailCall(HostCall::Link, "", 1, EPERM); }
// The file system cannot trade two names in one step.
HostFault NoExchange() { return FailCall(HostCall::Exchange, "", 1, EINVAL); }

// --- --undo -----------------------------------------------------------------------

// The trade reaches the disk: the directory is synced after it.
TEST_F(Guarded, UndoSyncsTheDirectoryAfterTheTrade) {
    Levels({"Twit", "Sysop", "Guest"});
    Board.Write("SECLEVEL.OLD", Records({2, 1, 0}));
    HostCallsReset();
    EXPECT_EQ(Mode({"--undo"}), 0);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
    EXPECT_TRUE(DirectorySyncedAfter(HostCall::Exchange, "SECLEVEL.DAT"));
}

// A stop that comes when the trade is made: the run ends with the stop's
// status, and its line says which SECLEVEL.DAT stands, never "the original"
// with the levels traded.
TEST_F(Guarded, UndoStoppedAtTheTradeEndsWithTheStatusThatFitsTheBoard) {
    Levels({"Twit", "Sysop", "Guest"});
    const std::string other = Records({2, 1, 0});
    Board.Write("SECLEVEL.OLD", other);
    HostCallsReset();
    HostFault stop = FailCall(HostCall::Exchange, "", 1);
    stop.Before = [] { Fake.PendingStop = FakeStop(platform::StopKind::Terminate); };
    HostFaults.push_back(stop);
    const int status = Mode({"--undo"});
    ASSERT_TRUE(HostFaults[0].Fired);
    const std::string dat = Board.Read("SECLEVEL.DAT");
    EXPECT_EQ(status, 128 + 15);
    if (Fake.PrintedErrors.find(": SECLEVEL.DAT is the finished result") != std::string::npos) {
        EXPECT_TRUE(SameBytes(dat, other)) << "the finished result, but the trade is not there";
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    } else {
        EXPECT_NE(Fake.PrintedErrors.find(": SECLEVEL.DAT is the original"), std::string::npos) << Fake.PrintedErrors;
        EXPECT_TRUE(SameBytes(dat, Original)) << "the line says the original levels were put back";
    }
    EXPECT_FALSE(Board.Exists(NewFile));
}

// A SECLEVEL.OLD of 1001 records is no board's: --undo refuses it.
TEST_F(Guarded, UndoRefusesASecLevelOldOfMoreThan1000Records) {
    Levels({"Twit", "Sysop", "Guest"});
    const std::string tooMany = AsText(LevelFile(Numbered(1001), RecordSize));
    Board.Write("SECLEVEL.OLD", tooMany);
    EXPECT_NE(Mode({"--undo"}), 0);
    EXPECT_NE(Fake.PrintedErrors.find("SECLEVEL.OLD"), std::string::npos) << Fake.PrintedErrors;
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), tooMany));
    EXPECT_EQ(Fake.Printed, "");
}

// --- Where the file system has no hard links, or cannot trade names ---------------

// The copy that becomes SECLEVEL.OLD has the original's owner and group.
TEST_F(Guarded, WithoutHardLinksTheCopyKeepsTheOriginalsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give files to another owner";
    Levels({"Twit", "Sysop", "Guest"});
    ASSERT_EQ(chown(Board.File("SECLEVEL.DAT").c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(Board.File("SECLEVEL.DAT").c_str(), 0640), 0);
    HostFaults.push_back(NoHardLinks());
    EXPECT_EQ(Mode({"--sort"}), 0);
    ASSERT_TRUE(HostFaults[0].Fired);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    for (const char* name : {"SECLEVEL.OLD", "SECLEVEL.DAT"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(stat(Board.File(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// A SECLEVEL.$$$ left by a run that was killed is thrown away before the copy
// is made under that name: the run goes ahead, and so do the runs after it.
TEST_F(Guarded, WithoutHardLinksALeftoverNewFileIsThrownAway) {
    struct Case {
        const char* Label;
        std::vector<std::string> Args;
        HostFault Fault;
        std::vector<int> DatAfter, OldAfter; // records of the original
    } cases[] = {
        {"sort", {"--sort", "--replace-old"}, NoHardLinks(), {2, 1, 0}, {0, 1, 2}},
        {"undo", {"--undo"}, NoExchange(), {1, 0, 2}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        Levels({"Twit", "Sysop", "Guest"});
        Board.Write("SECLEVEL.OLD", Records({1, 0, 2}));
        Board.Write(NewFile, "half a file");
        HostCallsReset();
        HostFaults.push_back(c.Fault);
        EXPECT_EQ(Mode(c.Args), 0) << Fake.PrintedErrors;
        EXPECT_TRUE(HostFaults[0].Fired);
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records(c.DatAfter)));
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Records(c.OldAfter)));
        EXPECT_FALSE(Board.Exists(NewFile));
    }
}

// --- SECLEVEL.DAT's size ---------------------------------------------------------

// Two records and a byte: not a whole number of records, refused with a line
// that says so, and nothing changed.
TEST_F(Guarded, ALevelFileOfTwoRecordsAndAByteIsRefused) {
    for (const char* mode : {"--sort", "--show"}) {
        SCOPED_TRACE(mode);
        Levels({"Twit", "Sysop"});
        Original += 'x';
        Board.Write("SECLEVEL.DAT", Original);
        EXPECT_NE(Mode({mode}), 0);
        EXPECT_NE(Fake.PrintedErrors.find("SECLEVEL.DAT"), std::string::npos) << Fake.PrintedErrors;
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
        EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
    }
}

// 1001 records: the refusal says how many there are and what a board can hold.
TEST_F(Guarded, ALevelFileOfMoreThan1000RecordsIsRefusedSayingSo) {
    for (const char* mode : {"--sort", "--show"}) {
        SCOPED_TRACE(mode);
        Levels(Numbered(1001));
        EXPECT_NE(Mode({mode}), 0);
        const std::string& line = Fake.PrintedErrors;
        EXPECT_NE(line.find("a board has at most 1000"), std::string::npos) << line;
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
        EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
    }
}

// --- The command line --------------------------------------------------------------

struct FaultyLine {
    std::vector<std::string> Args;
    std::vector<std::string> Named;    // the fault's line holds these
    std::vector<std::string> NotNamed; // and not these
};

// Of two faults on the command line, the first is the one named.
TEST_F(Guarded, TheFirstCommandLineFaultIsTheOneNamed) {
    const FaultyLine lines[] = {
        {{"--nope", "--board="}, {"--nope"}, {"--board"}},
        {{"--board=", "--nope"}, {"--board"}, {"--nope"}},
        {{"--show", "--sort", "--undo"}, {"--show", "--sort"}, {"--undo"}},
        {{"--frob", "--show", "--sort"}, {"--frob"}, {"--show", "--sort"}},
    };
    Levels({"Twit", "Sysop"});
    for (const FaultyLine& l : lines) {
        SCOPED_TRACE(::testing::PrintToString(l.Args));
        EXPECT_NE(Mode(l.Args), 0);
        const std::string first = Fake.PrintedErrors.substr(0, Fake.PrintedErrors.find('\n'));
        for (const std::string& s : l.Named) EXPECT_NE(first.find(s), std::string::npos) << first;
        for (const std::string& s : l.NotNamed) EXPECT_EQ(first.find(s), std::string::npos) << first;
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    }
}

// A mode given twice is that mode.
TEST_F(Guarded, AModeGivenTwiceIsThatMode) {
    Levels({"Twit", "Sysop", "Guest"});
    EXPECT_EQ(Mode({"--show"}), 0);
    const std::string once = Fake.Printed;
    ASSERT_NE(once, "");
    EXPECT_EQ(Mode({"--show", "--show"}), 0);
    EXPECT_EQ(Fake.PrintedErrors, "");
    EXPECT_EQ(Fake.Printed, once);

    EXPECT_EQ(Mode({"--sort", "--sort"}), 0);
    EXPECT_EQ(Fake.PrintedErrors, "");
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
}

// --- Names -----------------------------------------------------------------------

// The sort compares the whole name: names that differ only in their tenth
// character are put in order by it.
TEST_F(Guarded, TheSortComparesAllTenCharactersOfTheName) {
    for (std::string keys : {"", "A"}) {
        SCOPED_TRACE(keys.empty() ? "--sort" : "screen run, [A]");
        Levels({"LevelNameZ", "LevelNameY", "LevelNameX", "LevelName"});
        EXPECT_EQ(keys.empty() ? Mode({"--sort"}) : Run(keys), 0);
        EXPECT_EQ(OrderOfRecords(), (std::vector<int>{3, 2, 1, 0}));
    }
}

// A name of ten characters fills its whole field: it is loaded, shown, listed
// and sorted as itself.
TEST_F(Guarded, ATenCharacterNameIsItself) {
    const std::vector<std::string> names = {"ABCDEFGHIJ", "ABCDEFGHI!", "Aardvark"};
    Levels(names);
    EXPECT_EQ(Mode({"--show"}), 0);
    EXPECT_NE(Fake.Printed.find("ABCDEFGHIJ"), std::string::npos) << Fake.Printed;

    EXPECT_EQ(Run("M"), 0);
    EXPECT_EQ(Board.Read("SECLEVEL.LST"), ListFor(names));
    std::remove(Board.File("SECLEVEL.LST").c_str());
    std::remove(Board.File("SECLEVEL.OLD").c_str());

    EXPECT_EQ(Mode({"--sort"}), 0);
    EXPECT_EQ(OrderOfRecords(), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(NamesIn("SECLEVEL.DAT"), (std::vector<std::string>{"ABCDEFGHI!", "ABCDEFGHIJ", "Aardvark"}));
}

// A list line that no stored name matches exactly is matched upper-cased
// first: it names the level stored in upper case before one that only reads
// alike.
TEST_F(Guarded, AListLineIsMatchedUpperCasedBeforeReadAlike) {
    struct Case {
        std::vector<std::string> Lines;
        std::vector<int> Order;
    } cases[] = {
        {{"sysop", "Sysop"}, {1, 0}}, {{"sysop", "sYSOP"}, {1, 0}}, // neither line is stored as written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Lines));
        Levels({"Sysop", "SYSOP"});
        Board.Write("my.lst", ListFor(c.Lines));
        EXPECT_EQ(Mode({"--apply", "my.lst"}), 0) << Fake.PrintedErrors;
        EXPECT_EQ(OrderOfRecords(), c.Order);
    }
}

// --- The menu --------------------------------------------------------------------

// The menu's rows as the operator sees them while it waits for the choice.
TEST_F(Guarded, TheMenuShowsItsOptionsOnTheirRows) {
    Levels({"Twit", "Sysop"});
    FakeConsoleReset();
    Fake.StopWhenWritten = "Your choice [A/M/Q]: ";
    {
        ChangeDir here(Board.Path);
        RunProgram();
    }
    struct Row {
        int Row, Column;
        std::string Text;
    } rows[] = {
        {9, 10, "Please select sorting option: "},
        {11, 20, "[A] - Automatic sort in alphabetical order"},
        {13, 20, "[M] - Manual sort with a text editor"},
        {15, 20, "[Q] - Quit program with NO changes"},
        {17, 32, "Your choice [A/M/Q]: "},
    };
    // The exit's closing line end has scrolled the screen up by one row.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Text);
        const int last = r.Column + static_cast<int>(r.Text.size()) - 1;
        EXPECT_EQ(FakeRowText(r.Row - 1, r.Column, last), r.Text) << FakeRowText(r.Row - 1);
        EXPECT_EQ(FakeRowText(r.Row - 1, 2, r.Column - 1), std::string(static_cast<std::size_t>(r.Column - 2), ' '))
            << FakeRowText(r.Row - 1);
    }
    for (int row : {10, 12, 14, 16}) EXPECT_EQ(FakeRowText(row - 1, 2, 78), std::string(77, ' ')) << row;
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
}

} // namespace
