// A job stopped midway (a run killed at a host call: the call never runs, and
// nothing after it), and what the next run makes of what it left, by the job
// note SECLEVEL.JOB; another program at work on SECLEVEL.DAT or SECLEVEL.OLD
// at the moment the new file is put in place or --undo trades.

#include "run/run_fixture.h"

#include "run/job_note.h"
#include "platform/dosview/dos_platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class StoppedJob : public BoardRun {
protected:
    std::string Previous = AsText(LevelFile({"Before", "The", "Last", "Run"}, RecordSize));
};

// The file system cannot give a file a second name (FAT): the kept original
// is a copy.
HostFault NoHardLinks() { return FailCall(HostCall::Link, "", 1, EPERM); }

struct KillPoint {
    const char* Label;
    HostCall Call;
    const char* PathPart;
    int Nth;
};

// Kills before the job stood, each with and without hard links: the next
// run drops what the killed one kept, the previous SECLEVEL.OLD untouched,
// and refuses for it (no --replace-old), or replaces it (--replace-old).
TEST_F(StoppedJob, AKillBeforeTheJobStoodLeavesThePreviousBackup) {
    const KillPoint kills[] = {
        {"WritingTheNote", HostCall::Write, "SECLEVEL.JOB", 1},
        {"SyncingTheCopy", HostCall::Fsync, "SECLEVEL.$$$", 1},
        {"WritingTheNewFile", HostCall::Write, NewFile, 1},
        {"SyncingTheNewFile", HostCall::Fsync, NewFile, 1},
        {"NamingTheNewFile", HostCall::Write, "SECLEVEL.JOB", 2},
        {"PuttingItInPlace", IntoPlaceCall, NewFile, 1},
    };
    int reached = 0;
    for (bool links : {true, false}) {
        for (const KillPoint& kill : kills) {
            for (bool replaceOld : {false, true}) {
                SCOPED_TRACE(std::string(kill.Label) + (links ? "" : ", no hard links") +
                             (replaceOld ? ", then --replace-old" : ""));
                Levels({"Twit", "Sysop", "Guest"});
                Board.Write("SECLEVEL.OLD", Previous);
                HostCallsReset();
                if (!links) HostFaults.push_back(NoHardLinks());
                HostFaults.push_back(KillAt(kill.Call, kill.PathPart, kill.Nth));
                bool killed = false;
                try {
                    Mode({"--sort", "--replace-old"});
                } catch (const Killed&) {
                    killed = true;
                }
                HostCallsReset();
                if (!killed) continue; // a point this job never reaches (the copy, with hard links)
                ++reached;
                ASSERT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
                ASSERT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Previous));
                if (replaceOld) {
                    EXPECT_EQ(Mode({"--sort", "--replace-old"}), 0) << Fake.PrintedErrors;
                    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
                    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
                } else {
                    EXPECT_EQ(Mode({"--sort"}), 1);
                    EXPECT_NE(Fake.PrintedErrors.find("SECLEVEL.OLD already exists"), std::string::npos)
                        << Fake.PrintedErrors;
                    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
                    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Previous));
                }
                EXPECT_EQ(Entries(Board.Path),
                          (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
            }
        }
    }
    EXPECT_EQ(reached, 2 * 2 * 6)
        << "every point reached (with hard links the first sync of SECLEVEL.$$$ is the new file's)";
}

// A kill after the job stood (the directory synced, the original not yet
// SECLEVEL.OLD), with and without hard links: the next run, even one with
// nothing to do, finishes the move the note's way.
TEST_F(StoppedJob, AKillAfterTheJobStoodIsFinishedAsTheNoteSays) {
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "no hard links");
        Levels({"Twit", "Sysop", "Guest"});
        Board.Write("SECLEVEL.OLD", Previous);
        HostCallsReset();
        if (!links) HostFaults.push_back(NoHardLinks());
        HostFaults.push_back(KillAt(HostCall::RenameReplace, "SECLEVEL.OL$ -> "));
        EXPECT_THROW(Mode({"--sort", "--replace-old"}), Killed);
        HostCallsReset();
        ASSERT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
        ASSERT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Previous));
        EXPECT_EQ(Mode({"--sort"}), 0) << Fake.PrintedErrors;
        EXPECT_NE(Fake.Printed.find("nothing to do"), std::string::npos) << Fake.Printed;
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
        EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
    }
}

// What the note does not prove is refused, SECLEVEL.OL$ named and nothing
// touched, by the screen run too (its failure screen names it).
TEST_F(StoppedJob, TheScreenRunRefusesAKeptOriginalNothingProves) {
    Levels({"Twit", "Sysop", "Guest"});
    Board.Write("SECLEVEL.OLD", Previous);
    Board.Write("SECLEVEL.OL$", "junk\n");
    EXPECT_EQ(Run("YA      "), 1);
    EXPECT_TRUE(ScreenHas("SECLEVEL.OL$ is not proven")) << Shown(20) << Shown(21);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Previous));
    EXPECT_EQ(Board.Read("SECLEVEL.OL$"), "junk\n");
}

// A note whose second line the power cut in the middle of (its bytes never
// all reached the disk) is the note of a job that never put its new file in
// place: its first line alone proves the kept original, which is dropped.
// One whose first line is cut proves nothing.
TEST_F(StoppedJob, ANoteCutShortProvesOnlyWhatIsWhole) {
    for (bool firstCut : {false, true}) {
        SCOPED_TRACE(firstCut ? "the first line cut" : "the second line cut");
        Levels({"Twit", "Sysop", "Guest"});
        Board.Write("SECLEVEL.OLD", Previous);
        HostCallsReset();
        HostFaults = {NoHardLinks(), KillAt(IntoPlaceCall, NewFile)};
        EXPECT_THROW(Mode({"--sort", "--replace-old"}), Killed);
        HostCallsReset();
        std::string note = Board.Read("SECLEVEL.JOB");
        const std::size_t second = note.find("\nnew ");
        ASSERT_NE(second, std::string::npos) << note;
        Board.Write("SECLEVEL.JOB", firstCut ? note.substr(0, 40) : note.substr(0, second + 30));
        const int status = Mode({"--sort", "--replace-old"});
        if (firstCut) {
            EXPECT_EQ(status, 1);
            EXPECT_NE(Fake.PrintedErrors.find("SECLEVEL.OL$ is not proven"), std::string::npos) << Fake.PrintedErrors;
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Previous));
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OL$"), Original)) << "the copy is left as it is";
        } else {
            EXPECT_EQ(status, 0) << Fake.PrintedErrors;
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
            EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
        }
    }
}

// Another program saves SECLEVEL.DAT (a new file renamed over it) or writes
// into it at the very moment the new file is put in place: the trade takes
// it out, it is not the file the run loaded, and it is traded back.
TEST_F(StoppedJob, AnotherProgramsSaveAtThePutInPlaceIsTradedBack) {
#ifdef LVLORDER_FALLBACKS
    GTEST_SKIP() << "the portable host calls put the new file in place by a rename";
#endif
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "written in place" : "saved as a new file");
        Levels({"Twit", "Sysop", "Guest"});
        Board.Write("SECLEVEL.OLD", Previous);
        const std::string saved = AsText(LevelFile({"Saved", "Elsewhere"}, RecordSize));
        HostFault save = FailCall(HostCall::Exchange, NewFile, 1);
        save.Before = [&] {
            if (inPlace) {
                std::FILE* f = std::fopen(Board.File("SECLEVEL.DAT").c_str(), "ab");
                std::fwrite(saved.data(), 1, saved.size(), f);
                std::fclose(f);
            } else {
                Board.Write("t", saved);
                std::rename(Board.File("t").c_str(), Board.File("SECLEVEL.DAT").c_str());
            }
        };
        HostCallsReset();
        HostFaults = {save};
        EXPECT_EQ(Mode({"--sort", "--replace-old"}), 1);
        ASSERT_TRUE(HostFaults[0].Fired);
        EXPECT_EQ(Fake.PrintedErrors,
                  "lvlorder: SECLEVEL.DAT was changed by another program during this run -- nothing done.\n");
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), inPlace ? Original + saved : saved));
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Previous));
        EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
    }
}

// --undo holds SECLEVEL.OLD open from its check to the trade: one replaced or
// cut short at the moment of the trade is traded back, by the exchange of
// names and by the copy where names cannot be exchanged.
TEST_F(StoppedJob, UndoTradesBackASecLevelOldChangedAtTheTrade) {
    for (bool exchange : {true, false}) {
        for (bool cut : {false, true}) {
            SCOPED_TRACE(std::string(exchange ? "exchanged" : "by a copy") + (cut ? ", cut short" : ", replaced"));
            Levels({"Twit", "Sysop", "Guest"});
            const std::string other = Records({2, 1, 0});
            Board.Write("SECLEVEL.OLD", other);
            HostFault change = exchange ? FailCall(HostCall::Exchange, "SECLEVEL.OLD", 1)
                                        : FailCall(HostCall::RenameReplace, "SECLEVEL.OLD -> ", 1);
            change.Before = [&] {
                if (cut) {
                    ASSERT_EQ(truncate(Board.File("SECLEVEL.OLD").c_str(), RecordSize), 0);
                } else {
                    Board.Write("x", "junk\n");
                    std::rename(Board.File("x").c_str(), Board.File("SECLEVEL.OLD").c_str());
                }
            };
            HostCallsReset();
            HostFaults = {change};
            if (!exchange) HostFaults.push_back(FailCall(HostCall::Exchange, "", 1, EINVAL));
#ifdef LVLORDER_FALLBACKS
            if (exchange) continue; // no exchange of names here
#endif
            EXPECT_EQ(Mode({"--undo"}), 1);
            ASSERT_TRUE(HostFaults[0].Fired);
            EXPECT_EQ(Fake.PrintedErrors,
                      "lvlorder: SECLEVEL.OLD was changed by another program during this run -- nothing done.\n");
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
            EXPECT_EQ(Board.Read("SECLEVEL.OLD"), cut ? other.substr(0, RecordSize) : std::string("junk\n"));
            EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
        }
    }
}

// A stop that comes at one of the last steps (the new file's sync, the put
// in place, the directory's sync, the move of the original): the job runs to
// its end, and the run ends with the stop's status and the line that says
// the finished result stands.
TEST_F(StoppedJob, AStopAtTheLastStepsGivesItsStatusAndTheLine) {
    const KillPoint points[] = {
        {"SyncingTheNewFile", HostCall::Fsync, NewFile, 1},
        {"PuttingItInPlace", IntoPlaceCall, NewFile, 1},
        {"MovingTheOriginal", HostCall::RenameReplace, "SECLEVEL.OL$ -> ", 1},
    };
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.Label);
        Levels({"Twit", "Sysop", "Guest"});
        HostFault stop = FailCall(point.Call, point.PathPart, point.Nth);
        stop.Before = [] { Fake.PendingStop = FakeStop(platform::StopKind::Terminate); };
        HostCallsReset();
        HostFaults = {stop};
        EXPECT_EQ(Mode({"--sort"}), 128 + 15);
        ASSERT_TRUE(HostFaults[0].Fired);
        EXPECT_NE(Fake.PrintedErrors.find(": SECLEVEL.DAT is the finished result\n"), std::string::npos)
            << Fake.PrintedErrors;
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    }
}

// The digest the note names files by: SHA-256, as its published examples
// give it (the empty text, "abc", and a text across two blocks).
TEST(JobNoteDigest, IsSha256) {
    struct Case {
        std::string Text, Digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Given whole, and in parts that end inside and across the digest's
    // 64-byte blocks.
    for (const Case& c : cases)
        for (const std::size_t part : {c.Text.size() + 1, std::size_t{1}, std::size_t{63}, std::size_t{65537}}) {
            platform::DigestRoom room;
            platform::BeginDigest(room);
            const auto* bytes = reinterpret_cast<const unsigned char*>(c.Text.data());
            for (std::size_t at = 0; at < c.Text.size(); at += part)
                platform::AddToDigest(room, bytes + at, std::min(part, c.Text.size() - at));
            std::string digest;
            EXPECT_FALSE(platform::EndDigest(room, digest));
            EXPECT_EQ(digest, c.Digest) << c.Text.size() << " bytes in parts of " << part;
        }
}

} // namespace
