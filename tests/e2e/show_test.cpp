// --show and --show --json on a board with history: a stale list (the order
// before the last run), a SECLEVEL.OLD and a SECLEVEL.$$$ left by a stopped
// run. The JSON is parsed here, as a script would.

#include "e2e/level_files.h"
#include "e2e/mode_run.h"
#include "e2e/pty_screen.h"
#include "e2e/test_board.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board_files.h"

namespace {

using e2e::Ending;
using e2e::Invocation;
using nlohmann::json;

constexpr int RecordSize = e2e::TestBoard::RecordSize;

// The levels were Twit, Sysop, Guest, "Caf\x82" and were sorted: SECLEVEL.OLD
// holds the order before, the list the program wrote then still lists it,
// and a stopped run left a copy of SECLEVEL.DAT cut in the middle.
const std::vector<std::string> Before = {"Twit", "Sysop", "Guest", "Caf\x82"};

struct HistoryBoard : e2e::TestBoard {
    HistoryBoard()
        : TestBoard(e2e::Records(AsText(LevelFile(Before, RecordSize)), {3, 2, 1, 0}, RecordSize),
                    e2e::BoardNamed("History Board")) {
        Write("SECLEVEL.OLD", AsText(LevelFile(Before, RecordSize)));
        Write("SECLEVEL.$$$", Original.substr(0, RecordSize * 2 + 100));
        Write("SECLEVEL.LST", LevelList("History Board", "12-23-2026 at 14:05:09", Before));
        e2e::Age(Path);
    }
    Ending Show(std::vector<std::string> more = {}) const {
        Invocation how;
        how.Args = {"--show"};
        how.Args.insert(how.Args.end(), more.begin(), more.end());
        how.Cwd = Path;
        return e2e::Lvlorder(how);
    }
};

TEST(ShowState, SaysWhatTheBackupTheListAndTheLeftoverHold) {
    HistoryBoard board;
    const e2e::Tree before = e2e::Snapshot(board.Path);
    Ending e = board.Show();
    ASSERT_EQ(e.Status, 0) << e;
    EXPECT_NE(e.Out.find("List:         SECLEVEL.LST in the current directory would be accepted\n"
                         "              its order is SECLEVEL.OLD's, the order before the last run: following it "
                         "would undo that run\n"
                         "Backup:       SECLEVEL.OLD holds the same levels in another order: --undo would bring it "
                         "back\n"
                         "Leftover:     SECLEVEL.$$$ from a stopped run: 922 bytes, not a whole number of records\n"),
              std::string::npos)
        << e.Out;
    EXPECT_EQ(e2e::Differences(before, e2e::Snapshot(board.Path)), "");
}

TEST(ShowState, TheJsonDocumentHoldsTheSameFacts) {
    HistoryBoard board;
    const e2e::Tree before = e2e::Snapshot(board.Path);
    Ending e = board.Show({"--json"});
    ASSERT_EQ(e.Status, 0) << e;
    const json doc = json::parse(e.Out);
    EXPECT_EQ(doc["format"], 1) << "the document's form is named";
    EXPECT_EQ(doc["board"], "History Board");
    EXPECT_EQ(doc["directory"], board.Path);
    EXPECT_EQ(doc["record_size"], RecordSize);
    ASSERT_EQ(doc["levels"].size(), 4u);
    EXPECT_EQ(doc["levels"][0]["place"], 1);
    EXPECT_EQ(doc["levels"][0]["name"], "Caf\u00E9");
    EXPECT_EQ(doc["levels"][0]["record"], 0);
    EXPECT_EQ(doc["after_sort"], json({"Caf\u00E9", "Guest", "Sysop", "Twit"}));
    EXPECT_EQ(doc["list"]["present"], true);
    EXPECT_EQ(doc["list"]["accepted"], true);
    EXPECT_EQ(doc["list"]["faults"], json::array());
    EXPECT_EQ(doc["list"]["order"], json({"Twit", "Sysop", "Guest", "Caf\u00E9"}));
    EXPECT_EQ(doc["list"]["matches"], "old");
    EXPECT_EQ(doc["old"]["present"], true);
    EXPECT_EQ(doc["old"]["same_levels"], true);
    EXPECT_EQ(doc["old"]["matches"], false);
    ASSERT_TRUE(doc["leftover"].is_object());
    EXPECT_EQ(doc["leftover"]["bytes"], 922);
    EXPECT_EQ(doc["leftover"]["records"], 2);
    EXPECT_EQ(doc["leftover"]["whole"], false);
    EXPECT_EQ(e2e::Differences(before, e2e::Snapshot(board.Path)), "");
}

// The document is ASCII alone: every character past it is written \uXXXX,
// so that no byte of a name goes out raw (U+009B, CSI, as C2 9B is a
// control to a terminal that takes C1 in UTF-8).
TEST(ShowState, TheJsonDocumentIsAsciiWhateverTheNames) {
    e2e::TestBoard board(std::vector<std::string>{"Caf\x82", "Sysop"}, e2e::BoardNamed("Caf\x82 Board"),
                         "b\xc2\x9b"
                         "2J");
    Invocation how;
    how.Args = {"--show", "--json"};
    how.Cwd = board.Path;
    Ending e = e2e::Lvlorder(how);
    ASSERT_EQ(e.Status, 0) << e;
    for (unsigned char byte : e.Out) ASSERT_LT(byte, 0x80) << e.Out;
    EXPECT_NE(e.Out.find("b\\u009b2J"), std::string::npos) << e.Out;
    EXPECT_NE(e.Out.find("\"Caf\\u00e9\""), std::string::npos) << e.Out;
    const json doc = json::parse(e.Out);
    EXPECT_EQ(doc["directory"], board.Path);
    EXPECT_EQ(doc["board"], "Caf\u00E9 Board");
}

TEST(ShowState, ARefusedListGivesEveryFaultAndNoLeftoverIsNull) {
    HistoryBoard board;
    std::remove(board.File("SECLEVEL.$$$").c_str());
    e2e::WriteFile(board.File("SECLEVEL.LST"),
                   LevelList("History Board", "12-23-2026 at 14:05:09", {"Twit", "Twit", "Nobody", "Guest"}));
    Ending e = board.Show({"--json"});
    EXPECT_EQ(e.Status, 1) << e;
    const json doc = json::parse(e.Out);
    EXPECT_EQ(doc["list"]["accepted"], false);
    EXPECT_EQ(doc["list"]["order"], nullptr);
    EXPECT_EQ(doc["list"]["matches"], nullptr);
    EXPECT_EQ(doc["list"]["faults"],
              json::parse(R"([{"line": 13, "text": "\"Twit\" lists a level that line 12 lists already"},
                              {"line": 14, "text": "\"Nobody\" names no level"},
                              {"line": null, "text": "level \"Caf\u00e9\" is not in the list"},
                              {"line": null, "text": "level \"Sysop\" is not in the list"}])"));
    EXPECT_EQ(doc["leftover"], nullptr);
    Ending text = board.Show();
    EXPECT_NE(text.Out.find("              and SECLEVEL.LST:14: \"Nobody\" names no level\n"), std::string::npos)
        << text.Out;
}

// The list of the current directory is read as the screen run reads it: a
// FIFO there is refused at once, never waited on.
TEST(ShowState, AListThatIsAFifoIsRefusedAtOnce) {
    HistoryBoard board;
    std::remove(board.File("SECLEVEL.LST").c_str());
    ASSERT_EQ(mkfifo(board.File("SECLEVEL.LST").c_str(), 0600), 0);
    Ending e = board.Show();
    EXPECT_TRUE(e.Exited) << e;
    EXPECT_EQ(e.Status, 1) << e;
    EXPECT_NE(e.Err.find("FIFO"), std::string::npos) << e;
}

// SECLEVEL.OL$, the original a killed run kept for SECLEVEL.OLD: a second
// name of SECLEVEL.DAT (stopped before its job stood: the next run drops it),
// or a file no job note proves to be a stopped run's (the next run refuses
// it; a sparse one of more than 4 GiB counted in full). --show says which, in
// text and JSON, and changes nothing. (The levels before a run stopped just
// after its job stood, which the note proves: StoppedRun.*.)
TEST(ShowState, SaysWhatAKeptOriginalIsAndWhatTheNextRunDoesWithIt) {
    struct Case {
        const char* What;
        bool SecondName;
        long long Bytes; // of a file with no note (0: the levels before)
        const char* Line;
        const char* NextRun;
        long long Records;
    } cases[] = {
        {"a second name", true, 0, "SECLEVEL.OL$, a second name of SECLEVEL.DAT left by a run stopped before its job",
         "drops it", 4},
        {"the levels before, with no note", false, 0,
         "SECLEVEL.OL$, 1644 bytes (4 whole records), not proven a stopped run's by SECLEVEL.JOB: the next run that "
         "writes refuses it",
         "refuses", 4},
        {"a sparse file of more than 4 GiB", false, 4294972228LL,
         "SECLEVEL.OL$, 4294972228 bytes (10450054 whole records), not proven a stopped run's by SECLEVEL.JOB: the "
         "next run that writes refuses it",
         "refuses", 10450054},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        HistoryBoard board;
        if (c.SecondName)
            ASSERT_EQ(link(board.File("SECLEVEL.DAT").c_str(), board.File("SECLEVEL.OL$").c_str()), 0);
        else
            board.Write("SECLEVEL.OL$", AsText(LevelFile(Before, RecordSize)));
        if (c.Bytes > 0) {
            ASSERT_EQ(truncate(board.File("SECLEVEL.OL$").c_str(), c.Bytes), 0);
        }
        e2e::Age(board.Path);
        // (The directory's state reads every file: of the sparse one's
        // gigabytes, only what stat tells.)
        const e2e::Tree before = c.Bytes > 0 ? e2e::Tree{} : e2e::Snapshot(board.Path);
        struct stat kept {};
        ASSERT_EQ(lstat(board.File("SECLEVEL.OL$").c_str(), &kept), 0);
        Ending e = board.Show();
        ASSERT_EQ(e.Status, 0) << e;
        EXPECT_NE(e.Out.find(std::string("Kept:         ") + c.Line), std::string::npos) << e.Out;
        Ending j = board.Show({"--json"});
        ASSERT_EQ(j.Status, 0) << j;
        const json doc = json::parse(j.Out);
        ASSERT_TRUE(doc["kept"].is_object()) << j.Out;
        EXPECT_EQ(doc["kept"]["second_name_of_seclevel_dat"], c.SecondName);
        EXPECT_EQ(doc["kept"]["next_run"], c.NextRun);
        EXPECT_EQ(doc["kept"]["records"], c.Records);
        struct stat after {};
        ASSERT_EQ(lstat(board.File("SECLEVEL.OL$").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, kept.st_ino);
        EXPECT_EQ(after.st_size, kept.st_size);
        EXPECT_EQ(after.st_mtim.tv_sec, kept.st_mtim.tv_sec);
        if (c.Bytes == 0) {
            EXPECT_EQ(e2e::Differences(before, e2e::Snapshot(board.Path)), "");
        }
    }
    // Without one, the text has no such line and the JSON says null.
    HistoryBoard board;
    EXPECT_EQ(board.Show().Out.find("Kept:"), std::string::npos);
    EXPECT_TRUE(json::parse(board.Show({"--json"}).Out)["kept"].is_null());
}

// A SECLEVEL.$$$ with neither SECLEVEL.OLD nor SECLEVEL.OL$ beside it (the
// copy of a trade cut short, which a run that writes refuses to throw away)
// is what --show is for: told as the leftover, never refused.
TEST(ShowState, ALoneLeftoverIsToldNotRefused) {
    HistoryBoard board;
    std::remove(board.File("SECLEVEL.OLD").c_str());
    board.Write("SECLEVEL.$$$", AsText(LevelFile(Before, RecordSize)));
    Ending e = board.Show();
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_NE(e.Out.find("Leftover:     SECLEVEL.$$$ from a stopped run: 1644 bytes, 4 whole records, the levels of "
                         "SECLEVEL.DAT in another order\n"),
              std::string::npos)
        << e.Out;
    Ending j = board.Show({"--json"});
    EXPECT_EQ(j.Status, 0) << j;
    const json doc = json::parse(j.Out);
    ASSERT_TRUE(doc["leftover"].is_object()) << j.Out;
    EXPECT_EQ(doc["leftover"]["records"], 4);
    EXPECT_EQ(doc["leftover"]["same_levels_as"], "now");
}

} // namespace
