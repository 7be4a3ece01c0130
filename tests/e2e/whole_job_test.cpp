// The program's whole job on a real terminal: a board made from the record
// layouts, a run (or two) of the program over it, the screens it shows, and
// afterwards every file of the board directory compared byte for byte.
//
// Pauses are ended with a key once their text shows, one key per pause, so
// that no key is ever taken by a later pause or prompt.

#include "e2e/level_files.h"
#include "e2e/pty_screen.h"
#include "e2e/screen_checks.h"
#include "e2e/screen_texts.h"
#include "e2e/test_board.h"

#include <gtest/gtest.h>

#include "fakes/same_bytes.h"
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "board_files.h"

namespace {

using e2e::EndsWithStatus0;
using e2e::ManyNames;
using e2e::NameOrder;
using e2e::PtyOptions;
using e2e::PtyScreen;
using e2e::Shows;
using e2e::ShowsThenKey;
using namespace ScreenText;

constexpr int RecordSize = 411; // 250 conferences and 100 file areas
const std::string BoardName = "Whole Job Board";

const std::string Stamp = "MM-DD-YYYY at HH:MM:SS";

const std::vector<std::string> Mixed = {"Sysop", "sysop", "SYSOP", "Guest", "Normal", "New User", "Twit", "Sysop"};

std::string Screen(const PtyScreen& s) { return s.ScreenText(); }

std::string Trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What stands inside the frame on a row, without the blanks around it.
std::string Inside(const PtyScreen& s, int row) {
    std::string text;
    for (int c = 2; c <= 78; ++c) text += s.CellEmpty(row, c) ? " " : s.CellText(row, c);
    return Trimmed(text);
}

// On a colour terminal normal text is light cyan and bright text yellow (the
// terminal's palette numbers).
constexpr int NormalColor = 14;
constexpr int BrightColor = 11;

// The colour a message on a row is written in.
int MessageColor(const PtyScreen& s, int row) {
    for (int c = 2; c <= 78; ++c)
        if (!s.CellEmpty(row, c) && s.CellText(row, c) != " ") return s.Foreground(row, c).Index;
    return -1;
}

// The list the program writes for these names in record order, with the fixed
// stamp in place of the date and time of line 9.
std::string ListFor(const std::vector<std::string>& names) { return LevelList(BoardName, Stamp, names); }

// A list with its line 9 checked (a local date and time between since and
// now) and the stamp put in place of them, so that it compares with ListFor.
std::string Unstamped(std::string list, std::time_t since) {
    std::size_t start = 0;
    for (int n = 1; n < 9 && start != std::string::npos; ++n) {
        start = list.find("\r\n", start);
        if (start != std::string::npos) start += 2;
    }
    std::size_t end = start == std::string::npos ? start : list.find("\r\n", start);
    if (end == std::string::npos) {
        ADD_FAILURE() << "the list has fewer than 10 lines";
        return list;
    }
    std::string line = list.substr(start, end - start);
    static const std::regex stamp(R"(.* as of (\d\d)-(\d\d)-(\d{4}) at (\d\d):(\d\d):(\d\d))");
    std::smatch m;
    if (!std::regex_match(line, m, stamp)) {
        ADD_FAILURE() << "line 9 of the list: " << line;
        return list;
    }
    std::tm t{};
    t.tm_mon = std::stoi(m[1]) - 1;
    t.tm_mday = std::stoi(m[2]);
    t.tm_year = std::stoi(m[3]) - 1900;
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    t.tm_isdst = -1;
    std::time_t when = std::mktime(&t);
    EXPECT_GE(when, since - 1) << line;
    EXPECT_LE(when, std::time(nullptr) + 1) << line;
    return list.replace(end - Stamp.size(), Stamp.size(), Stamp);
}

// A board directory with MAKEWILD.DAT and SECLEVEL.DAT, made by the generator.
struct Board : e2e::TestBoard {
    std::time_t Made = std::time(nullptr);
    explicit Board(const std::vector<std::string>& names) : TestBoard(names, Fields()) {}
    explicit Board(const std::string& levelFile) : TestBoard(levelFile, Fields()) {}
    static MakewildFields Fields() {
        MakewildFields fields;
        fields.BoardName = BoardName;
        return fields;
    }
};

// The board directory holds MAKEWILD.DAT as made, these files and no other.
// A list that holds the stamp is the program's own: its line 9 is checked and
// stamped before the comparison; any other is compared as it stands.
void ExpectBoard(const Board& board, const std::string& dat, const std::optional<std::string>& old,
                 const std::optional<std::string>& list) {
    std::vector<std::string> names = {"MAKEWILD.DAT", "SECLEVEL.DAT"};
    if (list) names.push_back("SECLEVEL.LST");
    if (old) names.push_back("SECLEVEL.OLD");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(board.Entries(), names);
    EXPECT_TRUE(SameBytes(board.Read("MAKEWILD.DAT"), board.Makewild)) << "MAKEWILD.DAT";
    std::string now = board.Read("SECLEVEL.DAT");
    EXPECT_TRUE(SameBytes(now, dat)) << "SECLEVEL.DAT, records in the order of the original "
                                     << ::testing::PrintToString(board.OrderOf(now));
    if (old) {
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), *old)) << "SECLEVEL.OLD";
    }
    if (!list) return;
    std::string written = board.Read("SECLEVEL.LST");
    if (list->find(Stamp) != std::string::npos) written = Unstamped(written, board.Made);
    EXPECT_EQ(written, *list) << "SECLEVEL.LST";
}

// Answers the menu; a letter is echoed in upper case, and a key then ends the
// pause after it.
::testing::AssertionResult AnswerMenu(PtyScreen& s, const std::string& key) {
    ::testing::AssertionResult shown = Shows(s, 17, Menu);
    if (!shown) return shown;
    s.Send(key);
    if (key == "\x1B") return ::testing::AssertionSuccess();
    return ShowsThenKey(s, 17, Menu + static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
}

// A first run answered [M]: the program's list is left for editing.
::testing::AssertionResult ManualRun(const Board& board) {
    PtyScreen s(board.Program());
    ::testing::AssertionResult ok = AnswerMenu(s, "M");
    if (ok) ok = ShowsThenKey(s, 14, Closing);
    if (ok) ok = ShowsThenKey(s, 20, "then run LVLORDER a second time");
    if (ok) ok = EndsWithStatus0(s);
    return ok;
}

// The list of a board with its name lines replaced.
std::string Edited(const std::string& list, const std::string& lines) {
    const std::string rule = "|" + std::string(74, '=') + "\r\n";
    std::size_t at = list.find(rule);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the program's list has no line 11";
        return list;
    }
    return list.substr(0, at + rule.size()) + lines;
}

std::string LineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "\r\n") == 0) {
            out += end;
            ++at;
        } else {
            out += text[at];
        }
    }
    return out;
}

// --- The automatic sort ---------------------------------------------------

struct SortCase {
    const char* Label;
    std::vector<std::string> Names;
    std::vector<int> Order; // original record numbers, in the order they must end up
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.Label; }

class WholeJobSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(WholeJobSort, AutomaticSortRewritesInNameOrderAndKeepsTheOriginal) {
    const SortCase& c = GetParam();
    Board board(c.Names);
    ASSERT_EQ(chmod(board.File("SECLEVEL.DAT").c_str(), 0640), 0);
    PtyScreen s(board.Program());
    ASSERT_TRUE(AnswerMenu(s, "a"));
    ASSERT_TRUE(ShowsThenKey(s, 10, Sorting));
    ASSERT_TRUE(ShowsThenKey(s, 12, Updating));
    ASSERT_TRUE(Shows(s, 14, Closing));
    // Both steps are done (normal colours); the closing line is bright.
    EXPECT_EQ(Inside(s, 10), Sorting);
    EXPECT_EQ(Inside(s, 12), Updating);
    EXPECT_EQ(Inside(s, 14), Closing);
    EXPECT_EQ(MessageColor(s, 10), NormalColor);
    EXPECT_EQ(MessageColor(s, 12), NormalColor);
    EXPECT_EQ(MessageColor(s, 14), BrightColor);
    for (int row : {9, 11, 13, 15, 17}) EXPECT_EQ(Inside(s, row), "") << "row " << row << " cleared";
    s.Send(" ");
    ASSERT_TRUE(EndsWithStatus0(s));

    ExpectBoard(board, board.Records(c.Order), board.Original, ListFor(c.Names));
    EXPECT_EQ(board.Mode("SECLEVEL.DAT"), 0640u) << "the new file has the original's access rights";
    EXPECT_EQ(board.Mode("SECLEVEL.OLD"), 0640u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WholeJobSort,
    ::testing::Values(
        // Upper case before lower case; equal names in the table sort's order
        // (whose own table holds every tie order).
        SortCase{"CaseOnlyDifferencesAndTies", Mixed, {3, 5, 4, 2, 0, 7, 6, 1}},
        // Unsigned bytes of the padded name: leading blanks first, a name
        // before a longer one that begins with it, code page 437 letters last.
        SortCase{"BytesOfThePaddedName", {"Zed", "\x84rger", "abc", "Abc", "Ab", "  Lead"}, {5, 4, 3, 0, 2, 1}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.Label); });

// --- The other answers at the menu ------------------------------------------

TEST(WholeJob, ManualAnswerLeavesTheCopyAndTheListForEditing) {
    Board board(Mixed);
    PtyScreen s(board.Program());
    ASSERT_TRUE(AnswerMenu(s, "m"));
    ASSERT_TRUE(ShowsThenKey(s, 14, Closing));
    ASSERT_TRUE(Shows(s, 20, "then run LVLORDER a second time to modify SECLEVEL.DAT"));
    EXPECT_EQ(Inside(s, 14), Closing);
    EXPECT_EQ(Inside(s, 18), "Please use a text editor to sequence SECLEVEL.LST");
    EXPECT_EQ(Inside(s, 20), "then run LVLORDER a second time to modify SECLEVEL.DAT");
    for (int row : {9, 10, 11, 12, 13, 15, 16, 17, 19}) EXPECT_EQ(Inside(s, row), "") << "row " << row;
    s.Send(" ");
    ASSERT_TRUE(EndsWithStatus0(s));
    ExpectBoard(board, board.Original, board.Original, ListFor(Mixed));
}

TEST(WholeJob, QuitAndEscapeAtTheMenuChangeNoLevel) {
    for (std::string key : {"q", "Q", "\x1B"}) {
        SCOPED_TRACE(key == "\x1B" ? "Escape" : key);
        Board board(Mixed);
        PtyScreen s(board.Program());
        ASSERT_TRUE(AnswerMenu(s, key));
        ASSERT_TRUE(Shows(s, 12, Cancelled));
        EXPECT_EQ(Inside(s, 12), Trimmed(Cancelled));
        for (int row : {9, 11, 13, 15, 17}) EXPECT_EQ(Inside(s, row), "") << "row " << row;
        s.Send(" ");
        ASSERT_TRUE(EndsWithStatus0(s));
        EXPECT_EQ(Inside(s, 11), Trimmed(Cancelled)) << "the last screen stays, one row up";
        ExpectBoard(board, board.Original, board.Original, ListFor(Mixed));
    }
}

// --- A second run that follows the edited list ------------------------------

struct ListEdit {
    const char* Label;
    std::vector<std::string> Names;
    std::string Lines;   // the name lines, CRLF
    std::string LineEnd; // the line end the whole file is given
    std::vector<int> Order;
};

void PrintTo(const ListEdit& c, std::ostream* os) { *os << c.Label; }

class WholeJobList : public ::testing::TestWithParam<ListEdit> {};

TEST_P(WholeJobList, TheEditedListOrdersTheLevelsAndIsThenDeleted) {
    const ListEdit& edit = GetParam();
    Board board(edit.Names);
    ASSERT_TRUE(ManualRun(board));
    const std::string before = board.Read("SECLEVEL.DAT");
    board.Write("SECLEVEL.LST", LineEnds(Edited(board.Read("SECLEVEL.LST"), edit.Lines), edit.LineEnd));

    PtyScreen s(board.Program());
    ASSERT_TRUE(Shows(s, 10, ListQuestion));
    s.Send("y");
    ASSERT_TRUE(Shows(s, 10, ListQuestion + "Y"));
    ASSERT_TRUE(ShowsThenKey(s, 12, Updating));
    ASSERT_TRUE(EndsWithStatus0(s));
    EXPECT_EQ(Inside(s, 11), Updating) << Screen(s);
    EXPECT_EQ(Inside(s, 13), "");

    // The old SECLEVEL.OLD went without a question; the new one is the file
    // as it was before this run.
    ExpectBoard(board, board.Records(edit.Order), before, std::nullopt);
}

const std::vector<std::string> Four = {"Guest", "Sysop", "New User", "Twit"};

INSTANTIATE_TEST_SUITE_P(
    Lists, WholeJobList,
    ::testing::Values(
        ListEdit{"ReorderedAsWritten",
                 Four,
                 "Twit      \r\nSysop     \r\nGuest     \r\nNew User  \r\n",
                 "\r\n",
                 {3, 1, 0, 2}},
        ListEdit{"LeadingBlanksAndLowerCase", Four, "  twit\r\nSYSOP\r\n guest\r\nnew user\r\n", "\r\n", {3, 1, 0, 2}},
        ListEdit{"LineFeedsOnly", Four, "Sysop\r\nTwit\r\nNew User\r\nGuest\r\n", "\n", {1, 3, 2, 0}},
        ListEdit{"CarriageReturnsOnly", Four, "New User\r\nGuest\r\nTwit\r\nSysop\r\n", "\r", {2, 0, 3, 1}},
        ListEdit{"EndsInCtrlZ", Four, "Twit\r\nGuest\r\nSysop\r\nNew User\r\n\x1A", "\r\n", {3, 0, 1, 2}},
        // The names as the program wrote them, reversed: two levels named
        // "Sysop" cannot be told apart, so the first listed takes the first.
        ListEdit{"MixedCaseNamesReversed",
                 Mixed,
                 "Sysop     \r\nTwit      \r\nNew User  \r\nNormal    \r\nGuest     \r\nSYSOP     \r\nsysop     "
                 "\r\nSysop     \r\n",
                 "\r\n",
                 {0, 6, 5, 4, 3, 2, 1, 7}}),
    [](const ::testing::TestParamInfo<ListEdit>& info) { return std::string(info.param.Label); });

// The list a sort left behind holds the order from before the sort: the
// question says that Y would undo it, on the free row under it; a list of
// another order, or one after [M] (whose SECLEVEL.OLD is SECLEVEL.DAT's
// order), gets no such line.
TEST(WholeJob, TheListQuestionSaysWhenYWouldUndoTheLastSort) {
    const std::string undo = "Its order is the one SECLEVEL.OLD keeps: Y would undo the last sort.";
    struct Row {
        const char* Label;
        const char* Answer; // at the first run's menu
        const char* Lines;  // the list's name lines then; nullptr: as the run left it
        bool Says;
    };
    for (const Row& row : {Row{"AfterASort", "a", nullptr, true}, Row{"AfterManual", "m", nullptr, false},
                           Row{"AfterASortAnotherOrder", "a", "Twit\r\nSysop\r\nGuest\r\nNew User\r\n", false}}) {
        SCOPED_TRACE(row.Label);
        Board board(Four);
        {
            PtyScreen first(board.Program());
            ASSERT_TRUE(AnswerMenu(first, row.Answer));
            if (row.Answer[0] == 'a') {
                ASSERT_TRUE(ShowsThenKey(first, 10, Sorting));
                ASSERT_TRUE(ShowsThenKey(first, 12, Updating));
                ASSERT_TRUE(ShowsThenKey(first, 14, Closing));
            } else {
                ASSERT_TRUE(ShowsThenKey(first, 14, Closing));
                ASSERT_TRUE(ShowsThenKey(first, 20, "then run LVLORDER a second time"));
            }
            ASSERT_TRUE(EndsWithStatus0(first));
        }
        if (row.Lines != nullptr) board.Write("SECLEVEL.LST", Edited(board.Read("SECLEVEL.LST"), row.Lines));
        const std::string before = board.Read("SECLEVEL.DAT");
        PtyScreen s(board.Program());
        ASSERT_TRUE(Shows(s, 10, ListQuestion));
        s.Settle();
        EXPECT_EQ(Inside(s, 11), row.Says ? undo : "") << Screen(s);
        for (int r : {9, 12, 13}) EXPECT_EQ(Inside(s, r), "") << "row " << r;
        int last = 78; // the column of the question's last character
        while (last > 2 && (s.CellEmpty(10, last) || s.CellText(10, last) == " ")) --last;
        EXPECT_EQ(s.Cursor(), std::make_pair(10, last + 2)) << "the cursor waits at the question";
        s.Send("y");
        ASSERT_TRUE(ShowsThenKey(s, 12, Updating));
        ASSERT_TRUE(EndsWithStatus0(s));
        if (row.Says) ExpectBoard(board, board.Original, before, std::nullopt);
    }
}

// --- Lists that are refused ---------------------------------------------------

// The list's rules are the matcher's own table; here the real binary shows a
// fault met in the header and one met only at the end of the list.
struct BadList {
    const char* Label;
    bool BreakTheHeader;
    std::string Lines;
    std::string Fault; // the second line of the message
};

void PrintTo(const BadList& c, std::ostream* os) { *os << c.Label; }

class WholeJobRefusedList : public ::testing::TestWithParam<BadList> {};

TEST_P(WholeJobRefusedList, NothingIsWrittenAndTheListStays) {
    const BadList& bad = GetParam();
    Board board({"Guest", "Sysop", "Twit"});
    ASSERT_TRUE(ManualRun(board));
    const std::string before = board.Read("SECLEVEL.DAT");
    std::string list = Edited(board.Read("SECLEVEL.LST"), bad.Lines);
    if (bad.BreakTheHeader) list.replace(list.find("|==="), 4, "|---");
    board.Write("SECLEVEL.LST", list);

    PtyScreen s(board.Program());
    ASSERT_TRUE(Shows(s, 10, ListQuestion));
    s.Send("Y");
    ASSERT_TRUE(EndsWithStatus(s, 1));
    // The message stays as the last screen, one row up.
    EXPECT_EQ(Inside(s, 11), NotInFormat) << Screen(s);
    EXPECT_EQ(Inside(s, 13), bad.Fault) << Screen(s);
    EXPECT_EQ(s.Output().find(Updating), std::string::npos) << "no record was written";

    ExpectBoard(board, before, before, list);
}

INSTANTIATE_TEST_SUITE_P(Lists, WholeJobRefusedList,
                         ::testing::Values(BadList{"HeaderWithoutItsRule", true, "Guest\r\nSysop\r\nTwit\r\n",
                                                   "Line 11 of SECLEVEL.LST does not hold \"|===\""},
                                           BadList{"LeftOut", false, "Guest\r\nTwit\r\n",
                                                   "Level \"Sysop\" is not in SECLEVEL.LST"}),
                         [](const ::testing::TestParamInfo<BadList>& info) { return std::string(info.param.Label); });

// --- Level files at the edges -------------------------------------------------

TEST(WholeJob, AnEmptyLevelFileSortsToAnEmptyFile) {
    Board board(std::vector<std::string>{});
    PtyScreen s(board.Program());
    ASSERT_TRUE(AnswerMenu(s, "A"));
    ASSERT_TRUE(ShowsThenKey(s, 10, Sorting));
    ASSERT_TRUE(ShowsThenKey(s, 12, Updating));
    ASSERT_TRUE(ShowsThenKey(s, 14, Closing));
    ASSERT_TRUE(EndsWithStatus0(s));
    ExpectBoard(board, "", "", ListFor({}));
}

TEST(WholeJob, ASizeMismatchShowsTheNumbersAndRestoresTheOriginal) {
    Board board(AsText(LevelFile({"Guest", "Sysop"}, RecordSize)) + "x");
    ASSERT_EQ(board.Original.size(), 2u * RecordSize + 1);
    PtyScreen s(board.Program());
    ASSERT_TRUE(Shows(s, 22, "Please NOTE these numbers.  The program will exit in 10 seconds."));
    EXPECT_EQ(Inside(s, 10), "OOPS!  I'VE MISCALCULATED THE SIZE OF SECLEVEL.DAT");
    EXPECT_EQ(Inside(s, 12), "I figured the record size at 411 bytes.");
    EXPECT_EQ(Inside(s, 14), "Please notify TADLOW that you have 250 conferences");
    EXPECT_EQ(Inside(s, 15), "and 100 file areas defined in MAKEWILD.DAT.");
    EXPECT_EQ(Inside(s, 17), "Also tell him that your SECLEVEL.DAT file is 823 bytes.");
    EXPECT_EQ(Inside(s, 19), Restored);
    for (int row : {9, 11, 13, 16, 18, 20, 21, 23}) EXPECT_EQ(Inside(s, row), "") << "row " << row;
    // Restored already while the operator reads the numbers.
    ExpectBoard(board, board.Original, std::nullopt, ListFor({}));
    s.Send(" ");
    ASSERT_TRUE(EndsWithStatus(s, 1));
    EXPECT_LT(s.SecondsToExit(), 8.0) << "the key ended the pause";
    ExpectBoard(board, board.Original, std::nullopt, ListFor({}));
}

TEST(WholeJob, AThousandLevelsSort) {
    const std::vector<std::string> names = ManyNames(1000);
    Board board(names);
    PtyScreen s(board.Program());
    ASSERT_TRUE(AnswerMenu(s, "A"));
    ASSERT_TRUE(ShowsThenKey(s, 10, Sorting));
    ASSERT_TRUE(ShowsThenKey(s, 12, Updating));
    ASSERT_TRUE(ShowsThenKey(s, 14, Closing));
    ASSERT_TRUE(EndsWithStatus0(s));
    ExpectBoard(board, board.Records(NameOrder(names)), board.Original, ListFor(names));
}

// Refused from SECLEVEL.DAT's size, before a record is loaded or the list
// written: the three-tone warning, exit status 1, nothing changed.
TEST(WholeJob, TheThousandAndFirstLevelIsRefusedBeforeAnythingIsDone) {
    std::vector<std::string> names = ManyNames(1000);
    names.push_back("Extra");
    Board board(names);
    PtyScreen s(board.Program());
    ASSERT_TRUE(Shows(s, 12, "SECLEVEL.DAT holds 1001 levels; a board has at most 1000 -- nothing done."));
    EXPECT_EQ(s.Output().find(Menu), std::string::npos) << "no menu";
    ASSERT_TRUE(s.WaitForExit(e2e::Millis(10000)));
    EXPECT_EQ(s.ExitCode(), 1);
    ExpectBoard(board, board.Original, std::nullopt, std::nullopt);
}

} // namespace
