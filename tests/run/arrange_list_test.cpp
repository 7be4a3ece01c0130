// The arranging of --arrange on its own: the cursor and the part of the list
// shown, the moves of a level, the search by the start of a name, and the
// whole orders of A and of the disk.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/arrange_list.h"

namespace {

// Each name is padded with ten spaces and then cut to ten characters, so all have one width
// whatever the number of digits: 7 gives "Level 7" and three spaces, 12 gives "Level 12" and two.
std::vector<std::string> Names(int count) {
    std::vector<std::string> names;
    for (int n = 0; n < count; ++n) names.push_back(("Level " + std::to_string(n) + "          ").substr(0, 10));
    return names;
}

// A list of count levels showing rows places, the cursor at cursor.
Arrangement ListOf(int count, int rows, int cursor = 0) {
    // The sorted order is the disk order reversed (2, 1, 0 for three levels), so with two or more
    // levels taking it is a visible change.
    std::vector<std::int32_t> sorted;
    for (int n = count - 1; n >= 0; --n) sorted.push_back(n);
    Arrangement list = StartArrangement(Names(count), sorted);
    // The rows are set before the cursor is placed, since how far the list scrolls for a cursor
    // depends on them: place 20 needs no scroll on 40 rows but does on 15.
    ShowRows(list, rows);
    CursorToPlace(list, cursor);
    return list;
}

// The order of an unmoved list, in which place n holds level n.
std::vector<std::int32_t> Identity(int count) {
    std::vector<std::int32_t> order;
    for (int n = 0; n < count; ++n) order.push_back(n);
    return order;
}

// Places count from 0. Cursor must lie in Top to Top + Rows - 1, or the test stops before it makes
// its move.
struct CursorCase {
    const char* Name;
    int Count, Rows, Cursor, Top; // the list before
    int By;                       // CursorBy (a page, for PageBy, when Page)
    bool Page;
    int CursorAfter, TopAfter;
};

class CursorMoves : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorMoves, KeepTheCursorInViewAndTheLastPageFull) {
    const CursorCase& c = GetParam();
    Arrangement list = ListOf(c.Count, c.Rows);
    // Top is set by hand because one cursor fits several scroll positions: with 15 rows, cursor 30
    // is in view for every Top from 16 to 25. CursorToPlace then has to leave Top alone, which the
    // assertion below checks.
    list.Top = c.Top;
    CursorToPlace(list, c.Cursor);
    ASSERT_EQ(list.Top, c.Top) << "the case's start is a state the list can be in";
    if (c.Page)
        PageBy(list, c.By);
    else
        CursorBy(list, c.By);
    EXPECT_EQ(list.Cursor, c.CursorAfter);
    EXPECT_EQ(list.Top, c.TopAfter);
    EXPECT_EQ(list.Order, Identity(c.Count)) << "the cursor moves no level";
}

// With 40 levels on 15 rows the last full page starts at 40 - 15 = 25. A page down from Top 15
// would reach 30 but is held at 25, so the list moves by 10 and the cursor with it, 17 to 27.
// Where Top cannot move at all, the cursor goes to the end of the list instead.
INSTANTIATE_TEST_SUITE_P(
    Arrange, CursorMoves,
    ::testing::Values(CursorCase{"UpAtTheTopStays", 40, 15, 0, 0, -1, false, 0, 0},
                      CursorCase{"DownAtTheBottomStays", 40, 15, 39, 25, 1, false, 39, 25},
                      CursorCase{"DownInsideTheScreenDoesNotScroll", 40, 15, 13, 0, 1, false, 14, 0},
                      CursorCase{"DownPastTheLastRowScrollsByOne", 40, 15, 14, 0, 1, false, 15, 1},
                      CursorCase{"UpPastTheFirstRowScrollsByOne", 40, 15, 10, 10, -1, false, 9, 9},
                      CursorCase{"FarPastTheEndStopsAtTheLast", 40, 15, 3, 0, 1000, false, 39, 25},
                      CursorCase{"AShortListNeverScrolls", 5, 15, 0, 0, 4, false, 4, 0},
                      CursorCase{"PageDownMovesListAndCursorAScreenful", 40, 15, 2, 0, 1, true, 17, 15},
                      CursorCase{"PageDownKeepsTheLastPageFull", 40, 15, 17, 15, 1, true, 27, 25},
                      CursorCase{"PageDownOnTheLastPageGoesToTheLast", 40, 15, 30, 25, 1, true, 39, 25},
                      CursorCase{"PageUpOnTheFirstPageGoesToTheFirst", 40, 15, 7, 0, -1, true, 0, 0},
                      CursorCase{"PageUpMovesListAndCursorAScreenful", 40, 15, 33, 25, -1, true, 18, 10},
                      CursorCase{"PageDownOnAShortListGoesToTheLast", 5, 15, 1, 0, 1, true, 4, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ArrangeList, FewerRowsKeepTheCursorShownAndMoreRowsFillTheScreen) {
    Arrangement list = ListOf(40, 15, 14);
    // Place 14 becomes the last of five rows: 14 - 5 + 1 = 10.
    ShowRows(list, 5);
    EXPECT_EQ(list.Top, 10) << "the cursor on the last row now shown";
    CursorToPlace(list, 39);
    // Keeping the old Top would leave blank rows under place 39, so Top goes back to 40 - 30 = 10.
    ShowRows(list, 30);
    EXPECT_EQ(list.Top, 10) << "the last page full: places 11-40";
    // More rows than levels: Top stops at 0 and does not go negative.
    ShowRows(list, 100);
    EXPECT_EQ(list.Top, 0);
    EXPECT_EQ(list.Cursor, 39);
}

TEST(ArrangeList, AMovedLevelTakesTheCursorAndScrollsTheList) {
    Arrangement list = ListOf(40, 15, 20);
    list.Top = 10;
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(MoveLevel(list, -1));
    EXPECT_FALSE(MoveLevel(list, -1)) << "nothing above the first place";
    EXPECT_EQ(list.Cursor, 0);
    EXPECT_EQ(list.Top, 0);
    // Level 20 is taken out and put first, so levels 0 to 19 each stand one place lower and 21 to
    // 39 keep their places.
    std::vector<std::int32_t> expected = Identity(40);
    expected.erase(expected.begin() + 20);
    expected.insert(expected.begin(), 20);
    EXPECT_EQ(list.Order, expected);
    EXPECT_TRUE(Rearranged(list));

    // From place 0 the level needs 39 moves to reach place 39, and the view follows it to the last
    // full page.
    for (int n = 0; n < 39; ++n) ASSERT_TRUE(MoveLevel(list, 1));
    EXPECT_FALSE(MoveLevel(list, 1)) << "nothing below the last place";
    EXPECT_EQ(list.Order.back(), 20);
    EXPECT_EQ(list.Cursor, 39);
    EXPECT_EQ(list.Top, 25);
}

TEST(ArrangeList, TheWholeOrdersKeepTheCursorOnItsLevel) {
    Arrangement list = ListOf(40, 15, 3); // level 3
    // The cursor follows the level and not the place. Place 36 lies below the first screen, so Top
    // becomes 36 - 15 + 1 = 22.
    TakeOrder(list, list.Sorted);         // 39, 38, ... 0: level 3 at place 36
    EXPECT_EQ(list.Order, list.Sorted);
    EXPECT_EQ(list.Cursor, 36);
    EXPECT_EQ(list.Top, 22);
    EXPECT_TRUE(Rearranged(list));
    TakeOrder(list, list.OnDisk);
    EXPECT_EQ(list.Cursor, 3);
    EXPECT_FALSE(Rearranged(list));
}

// Rearranged depends on the order as it now stands, not on whether a move was made.
TEST(ArrangeList, MovesThatComeBackToTheDiskOrderAreNoChange) {
    Arrangement list = ListOf(3, 15, 0);
    ASSERT_TRUE(MoveLevel(list, 1));
    EXPECT_TRUE(Rearranged(list));
    ASSERT_TRUE(MoveLevel(list, -1));
    EXPECT_FALSE(Rearranged(list));
}

// Level is the whole ten-character name with its padding, and Start the text looked for at its
// beginning.
struct BeginsCase {
    const char* Name;
    std::string Level, Start;
    bool Begins;
};

class NameStarts : public ::testing::TestWithParam<BeginsCase> {};

TEST_P(NameStarts, CompareLettersWithoutTheirCase) {
    EXPECT_EQ(NameBegins(GetParam().Level, GetParam().Start), GetParam().Begins);
}

// In code page 437 the bytes 90 and 82 are the capital and small form of one accented letter,
// which adding 32 would not pair. The opposite trap is "[" and "{", which are 32 apart like "A"
// and "a" but are no letters. The literal with E1 is split because the "e" after it would be read
// as another hex digit.
INSTANTIATE_TEST_SUITE_P(Arrange, NameStarts,
                         ::testing::Values(BeginsCase{"SameCase", "Sysop     ", "Sys", true},
                                           BeginsCase{"OtherCase", "Sysop     ", "sYS", true},
                                           BeginsCase{"Whole", "Sysop     ", "SYSOP", true},
                                           BeginsCase{"WithItsPadding", "Sysop     ", "sysop ", true},
                                           BeginsCase{"NotAtTheStart", "Cosysop   ", "sys", false},
                                           BeginsCase{"LongerThanTheName", "Sysop     ", "Sysop      x", false},
                                           BeginsCase{"Cp437CapitalAndSmall", "\x90l\x8ave     ", "\x82L", true},
                                           BeginsCase{"Cp437WithoutCaseStaysItself",
                                                      "\xE1"
                                                      "eta      ",
                                                      "\xE1", true},
                                           BeginsCase{"NoFoldingOutsideLetters", "[x]       ", "{", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ArrangeList, FindGoesToTheNextMatchRoundTheEndAndBack) {
    // The search needs no sorted order, so that is left empty. "Cosysop" holds "sys" but does not
    // begin with it, and has to be passed over.
    Arrangement list = StartArrangement({"Sysop     ", "Guest     ", "Cosysop   ", "Sysadmin  ", "Twit      "}, {});
    ShowRows(list, 2);
    // From place 0 the search passes 1 and 2 and stops at 3; with two rows Top becomes 3 - 2 + 1 =
    // 2.
    ASSERT_TRUE(FindLevel(list, "sys", 1));
    EXPECT_EQ(list.Cursor, 3) << "the next after the cursor, not the cursor's own";
    EXPECT_EQ(list.Top, 2);
    EXPECT_EQ(list.Search, "sys");
    ASSERT_TRUE(FindLevel(list, "sys", 1));
    EXPECT_EQ(list.Cursor, 0) << "round the end";
    ASSERT_TRUE(FindLevel(list, "sys", -1));
    EXPECT_EQ(list.Cursor, 3) << "backwards, round the start";
    ASSERT_TRUE(FindLevel(list, "twit", 1));
    EXPECT_EQ(list.Cursor, 4);
    // The search goes the whole way round and tries the cursor's own place last, so a single match
    // is still found.
    ASSERT_TRUE(FindLevel(list, "twit", 1)) << "the only match is the cursor's own";
    EXPECT_EQ(list.Cursor, 4);
    // A search without a match leaves the cursor where it was.
    EXPECT_FALSE(FindLevel(list, "zz", 1));
    EXPECT_EQ(list.Cursor, 4);
}

TEST(ArrangeList, FindFollowsTheLevelsWhereTheyWereMoved) {
    Arrangement list = StartArrangement({"Sysop     ", "Guest     ", "Twit      "}, {});
    ShowRows(list, 15);
    ASSERT_TRUE(MoveLevel(list, 1)); // Guest, Sysop, Twit
    // The move took the cursor along to place 1, so it is put back to start the search away from
    // the match. The result has to be the place, 1, and not Sysop's number on the disk, 0.
    CursorToPlace(list, 0);
    ASSERT_TRUE(FindLevel(list, "s", 1));
    EXPECT_EQ(list.Cursor, 1);
}

// With no levels there is no last place to stop at, so the cursor has to stay at 0, and moves and
// searches report false.
TEST(ArrangeList, AnEmptyListHasNothingToMoveOrFind) {
    Arrangement list = StartArrangement({}, {});
    ShowRows(list, 15);
    CursorBy(list, 1);
    PageBy(list, 1);
    EXPECT_EQ(list.Cursor, 0);
    EXPECT_FALSE(MoveLevel(list, 1));
    EXPECT_FALSE(FindLevel(list, "a", 1));
    EXPECT_FALSE(Rearranged(list));
}

} // namespace
