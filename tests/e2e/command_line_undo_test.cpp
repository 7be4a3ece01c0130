// --undo: SECLEVEL.DAT and SECLEVEL.OLD trade places; refused backups change
// nothing.

#include "e2e/command_line_boards.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e::cli;

TEST(Undo, TwiceGivesTheBoardBackAsItWas) {
    e2e::TestBoard board(Mixed, e2e::BoardNamed(BoardName));
    Age(board.Path);
    const std::string sorted = board.Records(MixedSorted);
    ASSERT_TRUE(DoneLine(Lvlorder(Here(board, {"--sort"})), "/SECLEVEL.DAT"));
    const std::vector<std::string> files = {"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"};

    Ending first = Lvlorder(Here(board, {"--undo"}));
    EXPECT_TRUE(DoneLine(first, "/SECLEVEL.DAT"));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Original));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), sorted));
    EXPECT_EQ(Entries(board.Path), files);

    Ending second = Lvlorder(Here(board, {"--undo"}));
    EXPECT_TRUE(DoneLine(second, "/SECLEVEL.DAT"));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), sorted));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
    EXPECT_EQ(Entries(board.Path), files);
    EXPECT_EQ(board.Read("MAKEWILD.DAT"), board.Makewild);
}

// SECLEVEL.OLD of SECLEVEL.DAT's own bytes, as [Q] and [M] leave it: there
// is nothing to go back to, and nothing is touched.
TEST(Undo, AnOldOfTheSameBytesIsNothingToDo) {
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "--dry-run" : "--undo");
        e2e::TestBoard board(std::vector<std::string>{"Twit", "Sysop", "Guest"}, e2e::BoardNamed(BoardName));
        board.Write("SECLEVEL.OLD", board.Original);
        Age(board.Path);
        const Tree before = Snapshot(board.Path);
        std::vector<std::string> args = {"--undo"};
        if (dryRun) args.push_back("--dry-run");
        const Ending e = Lvlorder(Here(board, args));
        EXPECT_TRUE(DoneLine(e, "/SECLEVEL.DAT"));
        EXPECT_NE(e.Out.find("hold the same bytes: nothing to do, nothing changed"), std::string::npos) << e;
        EXPECT_TRUE(Unchanged(board.Path, before));
    }
}

struct BadOld {
    const char* Label;
    void (*Make)(const e2e::TestBoard& board);
};

void PrintTo(const BadOld& c, std::ostream* os) { *os << c.Label; }

class UndoRefused : public ::testing::TestWithParam<BadOld> {};

TEST_P(UndoRefused, ChangesNothing) {
    e2e::TestBoard board(std::vector<std::string>{"Twit", "Sysop", "Guest"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    GetParam().Make(board);
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    Ending e = Lvlorder(Here(board, {"--undo"}));
    EXPECT_TRUE(Refused(e));
    EXPECT_TRUE(Unchanged(board.Path, before));
}

INSTANTIATE_TEST_SUITE_P(
    Olds, UndoRefused,
    ::testing::Values(BadOld{"NoOld", [](const e2e::TestBoard&) {}},
                      BadOld{"OldOneByteShort",
                             [](const e2e::TestBoard& b) {
                                 b.Write("SECLEVEL.OLD", b.Records({2, 1, 0}).substr(1));
                             }},
                      BadOld{"OldHalfARecordLong",
                             [](const e2e::TestBoard& b) {
                                 b.Write("SECLEVEL.OLD", b.Records({2, 1}) + std::string(205, 'x'));
                             }},
                      BadOld{
                          "OldADirectory",
                          [](const e2e::TestBoard& b) { std::filesystem::create_directory(b.File("SECLEVEL.OLD")); }},
                      BadOld{"OldASymbolicLink",
                             [](const e2e::TestBoard& b) {
                                 b.Write("elsewhere.dat", b.Records({2, 1, 0}));
                                 std::filesystem::create_symlink(b.File("elsewhere.dat"), b.File("SECLEVEL.OLD"));
                             }},
                      BadOld{"NoLevelFile",
                             [](const e2e::TestBoard& b) {
                                 b.Write("SECLEVEL.OLD", b.Records({2, 1, 0}));
                                 std::filesystem::remove(b.File("SECLEVEL.DAT"));
                             }}),
    [](const ::testing::TestParamInfo<BadOld>& info) { return std::string(info.param.Label); });

} // namespace
