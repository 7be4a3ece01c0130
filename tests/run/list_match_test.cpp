// The edited list against the levels, as a pure function: every rule of the
// list and every fault it can have, in one table. The whole runs check only
// what a run adds (nothing written on a refusal, the screen's two lines).

#include "run/list_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ListCase {
    const char* Label;
    std::vector<std::string> Levels;    // stored names, in record order
    std::vector<std::string> NameLines; // the lines after the header
    std::vector<int> Order;             // record numbers in list order, when accepted
    std::string Fault;                  // the fault, when refused
    std::string Line11 = "|==========================================================================";
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.Label; }

const std::vector<std::string> Four = {"Guest", "Sysop", "New User", "Twit"};
const std::vector<std::string> Mixed = {"Sysop", "sysop", "SYSOP", "Guest", "Normal", "New User", "Twit", "Sysop"};

// Runs the list through the matcher as the reader hands it in: 11 header
// lines, then the name lines, then the end.
ListMatch Match(const ListCase& c) {
    std::vector<std::int32_t> records;
    for (std::size_t n = 0; n < c.Levels.size(); ++n) records.push_back(static_cast<std::int32_t>(n));
    ListMatch match = StartListMatch(c.Levels, records);
    bool whole = true;
    for (std::size_t n = 1; n <= ListHeaderLines && whole; ++n)
        whole = MatchListHeader(match, n, n == ListHeaderLines ? c.Line11 : "| header");
    for (std::size_t n = 0; n < c.NameLines.size() && whole; ++n)
        MatchListLine(match, ListHeaderLines + 1 + n, c.NameLines[n]);
    ListComplete(match);
    return match;
}

class ListMatchRules : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListMatchRules, AcceptTheLevelsEachOnceOrNameTheFault) {
    const ListCase& c = GetParam();
    ListMatch match = Match(c);
    EXPECT_EQ(match.Fault, c.Fault);
    if (c.Fault.empty()) {
        std::vector<int> order(match.Sources.begin(), match.Sources.end());
        EXPECT_EQ(order, c.Order);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListMatchRules,
    ::testing::Values(
        ListCase{
            "AsTheProgramWroteThem", Four, {"Twit      ", "Sysop     ", "Guest     ", "New User  "}, {3, 1, 0, 2}, ""},
        ListCase{"TrimmedLines", Four, {"Twit", "Sysop", "Guest", "New User"}, {3, 1, 0, 2}, ""},
        ListCase{"LeadingBlanksAndLowerCase", Four, {"  twit", "SYSOP", " guest", "new user"}, {3, 1, 0, 2}, ""},
        // Every letter folds, a and z included.
        ListCase{"EveryLetterFolds", {"AZALEA", "ZAZA", "Q"}, {"zaza", "azalea", "q"}, {1, 0, 2}, ""},
        // Code page 437's letters have no case to the reader: 0x84 is no lower-case 0x8E.
        ListCase{"OnlyLettersFold",
                 {"\x8ERGER", "1-2"},
                 {"1-2", "\x84rger"},
                 {},
                 "Line 13 of SECLEVEL.LST, \"\x84rger\", names no level"},
        // A stored name with lower case or leading blanks is found as written, or read the same way.
        ListCase{"StoredNamesInAnyCase", {"sysop", "  Lead"}, {"Lead", "SYSOP"}, {1, 0}, ""},
        // Names that cannot be told apart: the first listed takes the first stored.
        ListCase{"MixedCaseNamesReversed",
                 Mixed,
                 {"Sysop     ", "Twit      ", "New User  ", "Normal    ", "Guest     ", "SYSOP     ", "sysop     ",
                  "Sysop     "},
                 {0, 6, 5, 4, 3, 2, 1, 7},
                 ""},
        // A line that names a level exactly keeps it, whatever an earlier line
        // that names it only ignoring case would have taken.
        ListCase{"ExactMatchesBindFirst", {"Sysop", "sysop"}, {"SYSOP", "Sysop"}, {1, 0}, ""},
        // Line 14 was changed from "Normal" to "Sysop": it is the one at fault, not line 16.
        ListCase{"TheChangedLineIsTheDuplicate",
                 {"Sysop", "Guest", "Normal", "Twit", "sysop"},
                 {"Sysop", "Guest", "Sysop", "Twit", "sysop"},
                 {},
                 "Line 14 of SECLEVEL.LST, \"Sysop\", lists a level a second time"},
        ListCase{"ExactlyTenCharacters", {"ABCDEFGHIJ"}, {"abcdefghij"}, {0}, ""},
        ListCase{"NoLevelsNoLines", {}, {}, {}, ""},
        ListCase{"TheRuleAnywhereInLine11", {"Guest"}, {"Guest"}, {0}, "", "xx |=== yy"},
        ListCase{
            "HeaderWithoutItsRule", {"Guest"}, {"Guest"}, {}, "Line 11 of SECLEVEL.LST does not hold \"|===\"", "|---"},
        ListCase{"HeaderLineTooLong",
                 {"Guest"},
                 {"Guest"},
                 {},
                 "Line 11 of SECLEVEL.LST is longer than 4096 characters",
                 "|===" + std::string(4093, '=')},
        ListCase{"UnknownName",
                 {"Guest", "Sysop", "Twit"},
                 {"Guest", "Sysops", "Twit"},
                 {},
                 "Line 13 of SECLEVEL.LST, \"Sysops\", names no level"},
        ListCase{"ListedTwice",
                 {"Guest", "Sysop", "Twit"},
                 {"Guest", "Sysop", "Sysop", "Twit"},
                 {},
                 "Line 14 of SECLEVEL.LST, \"Sysop\", lists a level a second time"},
        ListCase{"ListedTwiceInAnotherCase",
                 {"Guest", "Sysop", "Twit"},
                 {"Guest", "sysop", "SYSOP", "Twit"},
                 {},
                 "Line 14 of SECLEVEL.LST, \"SYSOP\", lists a level a second time"},
        ListCase{
            "LeftOut", {"Guest", "Sysop", "Twit"}, {"Guest", "Twit"}, {}, "Level \"Sysop\" is not in SECLEVEL.LST"},
        ListCase{"EmptyLine",
                 {"Guest", "Sysop", "Twit"},
                 {"Guest", "", "Sysop", "Twit"},
                 {},
                 "Line 13 of SECLEVEL.LST is empty"},
        ListCase{"BlankLastLine",
                 {"Guest", "Sysop", "Twit"},
                 {"Guest", "Sysop", "Twit", ""},
                 {},
                 "Line 15 of SECLEVEL.LST is empty"},
        // Eleven characters are a fault even when the eleventh is a blank.
        ListCase{"ElevenCharacters",
                 {"Guest", "Sysop", "Twit"},
                 {"Guest", "Sysop      ", "Twit"},
                 {},
                 "Line 13 of SECLEVEL.LST is longer than 10 characters"},
        ListCase{
            "AnAddedLevel", {"Guest"}, {"Guest", "Newbie"}, {}, "Line 13 of SECLEVEL.LST, \"Newbie\", names no level"}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.Label); });

TEST(ListMatch, TheFaultNamesTheListItCameFrom) {
    ListMatch match = StartListMatch({"Guest"}, {0}, "/home/sysop/order.lst");
    for (std::size_t n = 1; n <= ListHeaderLines; ++n) ASSERT_TRUE(MatchListHeader(match, n, "|==="));
    EXPECT_FALSE(ListComplete(match));
    EXPECT_EQ(match.Fault, "Level \"Guest\" is not in /home/sysop/order.lst");
}

TEST(ListMatch, AfterAFaultTheRestIsStillReadButNothingIsTaken) {
    ListMatch match = StartListMatch({"Guest", "Twit"}, {0, 1});
    for (std::size_t n = 1; n <= ListHeaderLines; ++n) MatchListHeader(match, n, "|===");
    EXPECT_FALSE(MatchListLine(match, 12, ""));
    EXPECT_TRUE(MatchListLine(match, 13, "Guest"));
    EXPECT_TRUE(MatchListLine(match, 14, "Twit"));
    EXPECT_FALSE(ListComplete(match));
    EXPECT_TRUE(match.Sources.empty());
    EXPECT_EQ(match.Fault, "Line 12 of SECLEVEL.LST is empty");
    ASSERT_EQ(match.Faults.size(), 1u);
}

// Every fault of the list, each where it is: the lines in order, a duplicate
// with both its lines, the levels left out last.
TEST(ListMatch, EveryFaultIsListedWhereItIs) {
    ListMatch match =
        StartListMatch({"Sysop", "Guest", "Normal", "Twit", "sysop", "New User"}, {0, 1, 2, 3, 4, 5}, "dup.lst");
    for (std::size_t n = 1; n <= ListHeaderLines; ++n) MatchListHeader(match, n, "|===");
    const std::vector<std::string> lines = {"Sysop", "Guest", "Sysop", "Twit", "sysop", "", "Nobody", "Guest     x"};
    for (std::size_t n = 0; n < lines.size(); ++n) MatchListLine(match, 12 + n, lines[n]);
    EXPECT_FALSE(ListComplete(match));
    std::vector<std::string> faults;
    for (const ListFault& f : match.Faults) faults.push_back(std::to_string(f.Line) + ": " + f.Text);
    EXPECT_EQ(faults, (std::vector<std::string>{
                          "14: \"Sysop\" lists a level that line 12 lists already", "17: the line is empty",
                          "18: \"Nobody\" names no level", "19: the line is longer than 10 characters",
                          "0: level \"Normal\" is not in the list", "0: level \"New User\" is not in the list"}));
    // The screen keeps its one line: the first fault, in its own words.
    EXPECT_EQ(match.Fault, "Line 14 of dup.lst, \"Sysop\", lists a level a second time");
}

// A line in the terminal's character set names the level whose code page 437
// spelling it reads as; a line that is a level's code page 437 bytes keeps that level.
TEST(ListMatch, LinesInTheTerminalsCharacterSet) {
    struct Row {
        const char* Label;
        std::vector<std::string> Levels;
        std::string Line, Local;
        int Record; // the record the line takes, -1 none
    };
    const Row rows[] = {
        {"Utf8ReadsAsTheLevel", {"Guest", "Caf\x82"}, "Caf\xC3\xA9", "Caf\x82", 1},
        {"Utf8InOtherCase", {"Guest", "Caf\x82"}, "caf\xC3\xA9", "caf\x82", 1},
        {"TheBytesWin", {"Caf\x82", "Caf\xC3\xA9"}, "Caf\xC3\xA9", "Caf\x82", 1},
        {"NeitherWay", {"Guest"}, "Caf\xC3\xA9", "Caf\x82", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Label);
        std::vector<std::int32_t> records;
        for (std::size_t n = 0; n < row.Levels.size(); ++n) records.push_back(static_cast<std::int32_t>(n));
        ListMatch match = StartListMatch(row.Levels, records);
        for (std::size_t n = 1; n <= ListHeaderLines; ++n) MatchListHeader(match, n, "|===");
        MatchListLine(match, 12, row.Line, row.Local.empty() ? nullptr : &row.Local);
        ListComplete(match);
        long taken = match.Lines.empty() ? -1 : match.Lines[0].Level;
        EXPECT_EQ(taken, row.Record);
    }
    // Ten accented letters are 20 bytes of UTF-8 and one name of 10 characters.
    const std::string local(10, '\x82');
    std::string utf8;
    for (int n = 0; n < 10; ++n) utf8 += "\xC3\xA9";
    ListMatch match = StartListMatch({local}, {0});
    for (std::size_t n = 1; n <= ListHeaderLines; ++n) MatchListHeader(match, n, "|===");
    EXPECT_TRUE(MatchListLine(match, 12, utf8, &local));
    EXPECT_TRUE(ListComplete(match)) << match.Fault;
}

TEST(ListMatch, TheWantedName) {
    EXPECT_EQ(WantedName("  twit"), "TWIT      ");
    EXPECT_EQ(WantedName("az"), "AZ        ");
    EXPECT_EQ(WantedName(""), "          ");
    EXPECT_EQ(WantedName("abcdefghij"), "ABCDEFGHIJ");
}

} // namespace
