#include "run/run_fixture.h"
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::vector<std::string> Mixed = {"Sysop", "sysop", "SYSOP", "Guest", "Normal", "New User", "Twit", "Sysop"};

using WholeRun = BoardRun;

TEST_F(WholeRun, AutomaticSortRewritesInNameOrderAndKeepsTheOriginal) {
    Levels(Mixed);
    EXPECT_EQ(Run("a"), 0);
    EXPECT_EQ(OrderOfRecords(), (std::vector<int>{3, 5, 4, 2, 0, 7, 6, 1}));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    EXPECT_EQ(Board.Read("SECLEVEL.LST"), ListFor(Mixed));
    EXPECT_NE(Shown(14).find("Closing SECLEVEL.DAT file -- Original file saved as SECLEVEL.OLD"), std::string::npos);
}

TEST_F(WholeRun, ManualQuitAndEscapeLeaveTheCopy) {
    for (std::string key : {"M", "q", "\x1B"}) {
        Levels(Mixed);
        EXPECT_EQ(Run(key), 0) << key;
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original)) << key;
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original)) << key;
        EXPECT_EQ(Board.Read("SECLEVEL.LST"), ListFor(Mixed)) << key;
    }
    EXPECT_NE(Shown(12).find(" ++ OPERATION CANCELLED BY USER -- NO CHANGES ++ "), std::string::npos);
}

TEST_F(WholeRun, ManualAnswerTellsToEditTheList) {
    Levels(Mixed);
    Run("m");
    EXPECT_NE(Shown(18).find("Please use a text editor to sequence SECLEVEL.LST"), std::string::npos);
    EXPECT_NE(Shown(20).find("then run LVLORDER a second time to modify SECLEVEL.DAT"), std::string::npos);
}

TEST_F(WholeRun, AnEditedListOrdersTheNextRun) {
    Levels({"Guest", "Sysop", "New User", "Twit"});
    Run("M");
    std::string list = Board.Read("SECLEVEL.LST");
    std::string header = list.substr(0, list.find("Guest"));
    struct Edit {
        const char* Label;
        std::string Lines;
        bool LineFeedsOnly = false; // the header's lines end in LF alone too
    };
    const Edit edits[] = {
        {"as written", "Twit      \r\nSysop     \r\nGuest     \r\nNew User  \r\n"},
        {"trimmed, LF only", "Twit\nSysop\nGuest\nNew User\n", true},
        {"blanks and lower case", "  twit\r\nSYSOP\r\n guest\r\nnew user\r\n"},
        {"no end on the last line, Ctrl-Z", "Twit\r\nSysop\r\nGuest\r\nNew User\x1A"},
    };
    for (const Edit& edit : edits) {
        Levels({"Guest", "Sysop", "New User", "Twit"});
        std::string crHeader = header;
        if (edit.LineFeedsOnly) {
            crHeader.clear();
            for (char c : header)
                if (c != '\r') crHeader += c;
        }
        Board.Write("SECLEVEL.LST", crHeader + edit.Lines);
        Board.Write("SECLEVEL.OLD", "stale");
        EXPECT_EQ(Run("Y"), 0) << edit.Label;
        EXPECT_EQ(OrderOfRecords(), (std::vector<int>{3, 1, 0, 2})) << edit.Label;
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original)) << edit.Label;
        EXPECT_FALSE(Board.Exists("SECLEVEL.LST")) << edit.Label;
    }
}

TEST_F(WholeRun, ListOfMixedCaseNamesTheProgramWroteAlwaysReorders) {
    Levels(Mixed);
    Run("M");
    std::string list = Board.Read("SECLEVEL.LST");
    std::string header = list.substr(0, list.find("Sysop"));
    // Reversed, as the program wrote the names. The two levels named "Sysop"
    // cannot be told apart by name: the first listed takes the first stored.
    std::string lines;
    for (auto it = Mixed.rbegin(); it != Mixed.rend(); ++it)
        lines += (*it + std::string(10, ' ')).substr(0, 10) + "\r\n";
    Board.Write("SECLEVEL.LST", header + lines);
    Run("y");
    EXPECT_EQ(OrderOfRecords(), (std::vector<int>{0, 6, 5, 4, 3, 2, 1, 7}));
}

// What a whole run adds to the list's rules (which the matcher's own table
// holds): a refused list writes nothing and stays, and the screen says why --
// whether the fault is met in the header, half way, or only at the end.
struct BadList {
    const char* Label;
    bool BreakTheHeader;
    std::string Lines;
    std::string Fault;
};

class RefusedList : public BoardRun, public ::testing::WithParamInterface<BadList> {};

TEST_P(RefusedList, NothingIsWrittenAndTheListStays) {
    const BadList& bad = GetParam();
    Levels({"Guest", "Sysop", "Twit"});
    Run("M");
    std::string header = ListFor({});
    if (bad.BreakTheHeader) header.replace(header.find("|==="), 4, "|---");
    std::string list = header + bad.Lines;
    Board.Write("SECLEVEL.LST", list);
    std::string before = Board.Read("SECLEVEL.DAT");
    Original = before;
    EXPECT_EQ(Run("Y"), 1);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), before));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), before));
    EXPECT_EQ(Board.Read("SECLEVEL.LST"), list);
    EXPECT_NE(Shown(12).find("SECLEVEL.LST file is NOT in the correct format - nothing done."), std::string::npos);
    EXPECT_NE(Shown(14).find(bad.Fault), std::string::npos) << Shown(14);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedList,
    ::testing::Values(BadList{"header", true, "Guest\r\nSysop\r\nTwit\r\n", "Line 11 of SECLEVEL.LST does not hold"},
                      BadList{"twice", false, "Guest\r\nSysop\r\nSysop\r\nTwit\r\n",
                              "Line 14 of SECLEVEL.LST, \"Sysop\", lists a level a second time"},
                      BadList{"left out", false, "Guest\r\nTwit\r\n", "Level \"Sysop\" is not in SECLEVEL.LST"}),
    [](const ::testing::TestParamInfo<BadList>& info) {
        std::string name = info.param.Label;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST_F(WholeRun, AShortListHeaderIsRunTimeError62AndTheBoardIsRestored) {
    Levels({"Guest", "Sysop"});
    Board.Write("SECLEVEL.LST", "| DO NOT DISTURB THESE HEADER LINES\r\n| \r\n");
    Run("Y");
    EXPECT_NE(Shown(20).find("SECLEVEL.LST ends after 2 lines, inside its 11 header lines"), std::string::npos)
        << Shown(20);
    EXPECT_NE(Shown(21).find(" ++ TRACEBACK: 62"), std::string::npos);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
    EXPECT_TRUE(Board.Exists("SECLEVEL.LST"));
}

TEST_F(WholeRun, AnEmptyLevelFileGivesAnEmptyListAndAnEmptySort) {
    Levels({});
    EXPECT_EQ(Run("A"), 0);
    EXPECT_EQ(Board.Read("SECLEVEL.DAT"), "");
    EXPECT_EQ(Board.Read("SECLEVEL.LST"), ListFor({}));
}

TEST_F(WholeRun, NamesAreListedAsStored) {
    Bytes file;
    auto add = [&](const std::string& name, int lengthByte) {
        Bytes r = LevelRecord(name, RecordSize, static_cast<int>(file.size() / RecordSize), lengthByte);
        file.insert(file.end(), r.begin(), r.end());
    };
    add("Four", -1);
    add("ignored", 0);
    add("toolong", 11);
    add("  lead", -1);
    Original = AsText(file);
    Board.Write("SECLEVEL.DAT", Original);
    Run("Q");
    std::string list = Board.Read("SECLEVEL.LST");
    EXPECT_NE(list.find("\r\nFour      \r\n          \r\n          \r\n  lead    \r\n"), std::string::npos);
}

TEST_F(WholeRun, ASizeMismatchShowsTheNumbersAndRestoresTheBoard) {
    Levels({"Guest", "Sysop"});
    Original += "x";
    Board.Write("SECLEVEL.DAT", Original);
    double start = Fake.Now;
    EXPECT_EQ(Run(""), 1);
    EXPECT_NE(Shown(12).find("I figured the record size at 411 bytes."), std::string::npos);
    EXPECT_NE(Shown(14).find("Please notify TADLOW that you have 250 conferences"), std::string::npos);
    EXPECT_NE(Shown(15).find("and 100 file areas defined in MAKEWILD.DAT."), std::string::npos);
    EXPECT_NE(Shown(17).find("Also tell him that your SECLEVEL.DAT file is 823 bytes."), std::string::npos);
    EXPECT_NE(Shown(19).find("SECLEVEL.DAT restored"), std::string::npos);
    EXPECT_GE(Fake.Now - start, 9.9);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
    EXPECT_EQ(Board.Read("SECLEVEL.LST"), ListFor({}));
}

TEST_F(WholeRun, AThousandLevelsFitAndTheThousandAndFirstIsRefused) {
    std::vector<std::string> names;
    for (int n = 0; n < 1000; ++n) names.push_back("L" + std::to_string(999 - n));
    Levels(names);
    EXPECT_EQ(Run("A"), 0);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(NamesIn("SECLEVEL.DAT"), sorted);

    names.push_back("Extra");
    Levels(names);
    std::remove(Board.File("SECLEVEL.OLD").c_str());
    std::remove(Board.File("SECLEVEL.LST").c_str());
    // Refused from the file's size, before a record is loaded or a list written.
    EXPECT_EQ(Run("A"), 1);
    EXPECT_EQ(Shown(12).find("SECLEVEL.DAT holds 1001 levels; a board has at most 1000 -- nothing done."), 2u)
        << Shown(12);
    EXPECT_EQ(Fake.Tones.size(), 3u);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
    EXPECT_FALSE(Board.Exists("SECLEVEL.LST"));
}

TEST_F(WholeRun, VersionThreeIsRefusedBeforeAnythingIsTouched) {
    MakewildFields v3;
    v3.VersionText = "3.00";
    v3.Layout = 3;
    Board.Write("MAKEWILD.DAT", AsText(MakewildFile(v3)));
    Levels({"Guest"});
    EXPECT_EQ(Run(""), 1);
    EXPECT_NE(Shown(12).find("Unsupported Wildcat! version - works with Wildcat! 4.x ONLY!"), std::string::npos);
    EXPECT_EQ(Fake.Tones.size(), 3u);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
}

TEST_F(WholeRun, AMissingLevelFileIsNamedAndTheListIsDeletedOnNAllTheSame) {
    Levels({});
    Board.Write("SECLEVEL.LST", "anything");
    std::remove(Board.File("SECLEVEL.DAT").c_str());
    Run("n");
    std::string dataDir = DosFormOf(Board.Path) + "\\";
    for (char& c : dataDir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(Shown(12).find("Unable to locate: " + dataDir + "SECLEVEL.DAT -- nothing done."), std::string::npos)
        << Shown(12);
    EXPECT_FALSE(Board.Exists("SECLEVEL.LST"));
}

TEST_F(WholeRun, AnOldCopyIsKeptUnlessTheOperatorSaysYes) {
    for (std::string key : {"N", "\x1B", ""}) {
        Levels({"Guest", "Sysop"});
        Board.Write("SECLEVEL.OLD", "older");
        Run(key);
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original)) << key;
        EXPECT_EQ(Board.Read("SECLEVEL.OLD"), "older") << key;
        EXPECT_FALSE(Board.Exists("SECLEVEL.LST")) << key;
    }
    Levels({"Sysop", "Guest"});
    Board.Write("SECLEVEL.OLD", "older");
    Run("YA");
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    EXPECT_EQ(OrderOfRecords(), (std::vector<int>{1, 0}));
}

TEST_F(WholeRun, CtrlCAtTheMenuPutsTheOriginalBack) {
    Levels({"Sysop", "Guest"});
    EXPECT_EQ(Run("\x03"), 0);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
}

TEST_F(WholeRun, AStopSignalDuringTheRewritePutsTheOriginalBack) {
    Levels({"Sysop", "Guest"});
    FakeConsoleReset();
    FakeTypeKeys("A");
    Fake.StopWhenWritten = "Updating SECLEVEL.DAT file";
    ChangeDir here(Board.Path);
    EXPECT_EQ(RunProgram(), 128 + 15);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
    EXPECT_TRUE(ScreenHas("SECLEVEL.DAT restored"));
}

// Line 9 of the list: the time of day rounded to the nearest second.
TEST_F(WholeRun, TheListsTimeIsRoundedToTheNearestSecond) {
    struct Case {
        int Hour, Minute, Second, Hundredths;
        const char* Shown;
    } cases[] = {
        {14, 5, 9, 49, "14:05:09"},
        {14, 5, 9, 50, "14:05:10"},
        {14, 5, 59, 99, "14:06:00"},
        // The date is taken already: the last second of the day is not rounded into the next.
        {23, 59, 59, 50, "23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        Levels({"Guest"});
        FakeConsoleReset();
        Fake.Date.Hour = c.Hour;
        Fake.Date.Minute = c.Minute;
        Fake.Date.Second = c.Second;
        Fake.Date.Hundredths = c.Hundredths;
        FakeTypeKeys("Q");
        {
            ChangeDir here(Board.Path);
            RunProgram();
        }
        EXPECT_NE(
            Board.Read("SECLEVEL.LST").find(" SECURITY LEVELS as of 12-23-2026 at " + std::string(c.Shown) + "\r\n"),
            std::string::npos)
            << Board.Read("SECLEVEL.LST").substr(0, 400);
    }
}

// An entry named MAKEWILD.DAT in the current directory is the board's, even
// one that is no file: the board on PATH is not taken instead.
TEST_F(WholeRun, AnyEntryNamedMakewildInTheCurrentDirectoryIsTheOneTaken) {
    TempDir elsewhere;
    elsewhere.Write("MAKEWILD.DAT", Board.Read("MAKEWILD.DAT"));
    elsewhere.Write("SECLEVEL.DAT", AsText(LevelFile({"Twit", "Guest"}, RecordSize)));
    const std::string levels = elsewhere.Read("SECLEVEL.DAT");
    TempDir here;
    here.MakeDir("MAKEWILD.DAT");
    SetEnv path("PATH", elsewhere.Path);
    FakeConsoleReset();
    FakeTypeKeys("A");
    {
        ChangeDir in(here.Path);
        EXPECT_EQ(RunProgram(), 1);
    }
    EXPECT_NE(Shown(20).find("Unable to locate MAKEWILD.DAT in the DOS path."), std::string::npos) << Shown(20);
    EXPECT_EQ(elsewhere.Read("SECLEVEL.DAT"), levels);
    EXPECT_FALSE(elsewhere.Exists("SECLEVEL.OLD"));
}

} // namespace

namespace {

// A sparse SECLEVEL.DAT just over 4 GiB is no board's: its size is taken in
// 64 bits, and it is refused (too many levels) or shown as a size that is no
// whole number of records, its true size named; the file stays as it is.
TEST_F(WholeRun, ALevelFileOfMoreThanFourGibibytesIsRefusedWhole) {
    const long long over = (1LL << 32) + 12 * RecordSize; // 34 bytes past a whole record
    const long long whole = over - 34;
    for (long long size : {over, whole}) {
        SCOPED_TRACE(size);
        Levels({"Twit", "Sysop"});
        ASSERT_EQ(truncate(Board.File("SECLEVEL.DAT").c_str(), static_cast<off_t>(size)), 0);
        EXPECT_EQ(Run("Q "), 1) << "nothing done";
        if (size == whole)
            EXPECT_TRUE(ScreenHas("SECLEVEL.DAT holds " + std::to_string(whole / RecordSize) + " levels"));
        else
            EXPECT_TRUE(ScreenHas("SECLEVEL.DAT file is " + std::to_string(size) + " bytes.")) << Shown(17);
        struct stat st {};
        ASSERT_EQ(stat(Board.File("SECLEVEL.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, size);
        EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
        std::remove(Board.File("SECLEVEL.DAT").c_str());
    }
}

} // namespace
