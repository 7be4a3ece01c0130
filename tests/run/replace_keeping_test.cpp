// The new SECLEVEL.DAT put in place on a host that trades no two names in one
// step (Windows): a replace that keeps what SECLEVEL.DAT held under
// SECLEVEL.DA$ (ReplaceFileW with a backup name), what came out checked
// against the original the run loaded; another program's save at that
// moment kept and the run refused; and what a run stopped around that
// replace leaves, proven by the job note and dropped or put back, or refused.

#include "run/run_fixture.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* TakenOut = "SECLEVEL.DA$";

class ReplaceKeeping : public BoardRun {
protected:
    std::string Previous = AsText(LevelFile({"Before", "The", "Last", "Run"}, RecordSize));
    std::string Saved = AsText(LevelFile({"Saved", "Elsewhere"}, RecordSize));

    // A fresh board, and the host's renames as Windows has them (with or
    // without hard links), from here to the next reset of the host calls.
    void Start(bool links) {
        for (const char* left : {TakenOut, "SECLEVEL.OL$", "SECLEVEL.JOB", NewFile})
            std::remove(Board.File(left).c_str());
        Levels({"Twit", "Sysop", "Guest"});
        Board.Write("SECLEVEL.OLD", Previous);
        HostCallsReset();
        HostHasWindowsRenames = true;
        if (!links) HostFaults.push_back(FailCall(HostCall::Link, "", 1, EPERM));
    }
    // Another program saves SECLEVEL.DAT: a new file renamed over it, or its
    // bytes appended in place.
    void SaveElsewhere(bool inPlace) {
        if (inPlace) {
            std::FILE* f = std::fopen(Board.File("SECLEVEL.DAT").c_str(), "ab");
            std::fwrite(Saved.data(), 1, Saved.size(), f);
            std::fclose(f);
        } else {
            Board.Write("t", Saved);
            std::rename(Board.File("t").c_str(), Board.File("SECLEVEL.DAT").c_str());
        }
    }
    // What the board's directory holds: every name, and a regular file's bytes.
    std::vector<std::pair<std::string, std::string>> Contents() const {
        std::vector<std::pair<std::string, std::string>> all;
        for (const std::string& name : Entries(Board.Path))
            all.emplace_back(name, std::filesystem::is_regular_file(Board.File(name)) ? Board.Read(name) : "");
        return all;
    }
    std::vector<std::string> CleanBoard() const { return {"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}; }
};

// The calls that put the new file in place, in the order made.
std::vector<std::string> IntoPlace() {
    std::vector<std::string> calls;
    for (const HostLogEntry& e : HostLog)
        if ((e.Call == HostCall::ReplaceKeeping || e.Call == HostCall::RenameReplace || e.Call == HostCall::Exchange) &&
            e.Path.find("SECLEVEL.DAT") != std::string::npos)
            calls.push_back(std::string(HostCallName(e.Call)) + (e.Failed ? " (failed)" : ""));
    return calls;
}

// The whole job, with hard links and with the kept original a copy: the
// replace keeps what it took out, that is the original, and its name goes.
TEST_F(ReplaceKeeping, TheJobKeepsWhatCameOutAndDropsItOnceChecked) {
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "no hard links");
        Start(links);
        EXPECT_EQ(Mode({"--sort", "--replace-old"}), 0) << Fake.PrintedErrors;
        EXPECT_EQ(IntoPlace(), (std::vector<std::string>{"Exchange (failed)", "ReplaceKeeping"}));
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
        EXPECT_EQ(Entries(Board.Path), CleanBoard());
    }
}

// Another program saves SECLEVEL.DAT (a new file renamed over it) or writes
// into it at the very moment the new file replaces it: the replace keeps
// what it took out, that is not the original, and it takes SECLEVEL.DAT's
// name back; the new file goes, SECLEVEL.OLD stays the previous one.
TEST_F(ReplaceKeeping, AnotherProgramsSaveAtTheReplaceIsKeptAndTheRunRefused) {
    for (bool links : {true, false}) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(links ? "hard links" : "no hard links") +
                         (inPlace ? ", written in place" : ", saved as a new file"));
            Start(links);
            HostFault save = FailCall(HostCall::ReplaceKeeping, NewFile, 1);
            save.Before = [&] { SaveElsewhere(inPlace); };
            HostFaults.push_back(save);
            EXPECT_EQ(Mode({"--sort", "--replace-old"}), 1);
            ASSERT_TRUE(HostFaults.back().Fired);
            EXPECT_EQ(Fake.PrintedErrors,
                      "lvlorder: SECLEVEL.DAT was changed by another program during this run -- nothing done.\n");
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), inPlace ? Original + Saved : Saved));
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Previous));
            EXPECT_EQ(Entries(Board.Path), CleanBoard());
        }
    }
}

// The replace fails halfway, SECLEVEL.DAT's file already taken out under
// SECLEVEL.DA$: where another program's save has taken SECLEVEL.DAT's name
// in that moment, the save stands, the run refuses as for any change, and
// the original taken out goes; where the name is free, the original gets it
// back and the failure ends the run. Nothing is left beside the board.
TEST_F(ReplaceKeeping, AReplaceStoppedHalfwayLeavesSecLevelDatWhole) {
    for (bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "another program's save in between" : "the name left free");
        Start(true);
        HostFault halfway = FailCall(HostCall::ReplaceKeeping, NewFile, 1);
        halfway.Before = [&] {
            ASSERT_EQ(std::rename(Board.File("SECLEVEL.DAT").c_str(), Board.File(TakenOut).c_str()), 0);
            if (saved) SaveElsewhere(false);
        };
        HostFaults.push_back(halfway);
        EXPECT_EQ(Mode({"--sort", "--replace-old"}), 1);
        ASSERT_TRUE(HostFaults.back().Fired);
        if (saved)
            EXPECT_EQ(Fake.PrintedErrors,
                      "lvlorder: SECLEVEL.DAT was changed by another program during this run -- nothing done.\n");
        else
            EXPECT_NE(Fake.PrintedErrors.find("SECLEVEL.DAT"), std::string::npos) << Fake.PrintedErrors;
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), saved ? Saved : Original));
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Previous));
        EXPECT_EQ(Entries(Board.Path), CleanBoard());
    }
}

// The screen run refuses the same way, its warning on the screen.
TEST_F(ReplaceKeeping, TheScreenRunRefusesASaveAtTheReplaceToo) {
    Start(true);
    HostFault save = FailCall(HostCall::ReplaceKeeping, NewFile, 1);
    save.Before = [&] { SaveElsewhere(false); };
    HostFaults.push_back(save);
    EXPECT_EQ(Run("YA      "), 1);
    EXPECT_TRUE(ScreenHas("SECLEVEL.DAT was changed by another program during this run -- nothing done."));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Saved));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Previous));
    EXPECT_EQ(Entries(Board.Path),
              (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.LST", "SECLEVEL.OLD"}));
}

// A run killed after the replace, before what came out was checked: the
// next run proves it the original by the job note, and drops it as it
// finishes the job the note's way; with another program's save in it, the
// next run (and a dry run) refuses, naming SECLEVEL.DA$, nothing touched,
// and --show tells what the next run would do.
TEST_F(ReplaceKeeping, WhatAKilledRunTookOutIsDroppedWhereTheNoteProvesItElseRefused) {
    for (bool links : {true, false}) {
        for (bool saved : {false, true}) {
            SCOPED_TRACE(std::string(links ? "hard links" : "no hard links") +
                         (saved ? ", another program's save taken out" : ", the original taken out"));
            Start(links);
            if (saved) {
                HostFault save = FailCall(HostCall::ReplaceKeeping, NewFile, 1);
                save.Before = [&] { SaveElsewhere(false); };
                HostFaults.push_back(save);
            }
            HostFaults.push_back(KillAt(HostCall::Open, TakenOut));
            EXPECT_THROW(Mode({"--sort", "--replace-old"}), Killed);
            HostCallsReset();
            ASSERT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
            ASSERT_TRUE(SameBytes(Board.Read(TakenOut), saved ? Saved : Original));

            EXPECT_EQ(Mode({"--show"}), 0) << Fake.PrintedErrors;
            const std::string line = saved ? "Taken out:    SECLEVEL.DA$, 822 bytes (2 whole records), not proven a "
                                             "stopped run's original by SECLEVEL.JOB: the next run that writes "
                                             "refuses it\n"
                                           : "Taken out:    SECLEVEL.DA$, the original a stopped run took out of "
                                             "SECLEVEL.DAT, kept elsewhere too (3 whole records): the next run that "
                                             "writes drops it\n";
            EXPECT_NE(Fake.Printed.find(line), std::string::npos) << Fake.Printed;
            EXPECT_EQ(Mode({"--show", "--json"}), 0) << Fake.PrintedErrors;
            const nlohmann::json out = nlohmann::json::parse(Fake.Printed).at("taken_out");
            EXPECT_EQ(out, nlohmann::json({{"bytes", saved ? 822 : 1233},
                                           {"kind", "a regular file"},
                                           {"next_run", saved ? "refuses" : "drops it"},
                                           {"records", saved ? 2 : 3}}));

            if (saved) {
                const auto before = Contents();
                for (const std::vector<std::string>& args :
                     {std::vector<std::string>{"--sort", "--dry-run"}, std::vector<std::string>{"--sort"}}) {
                    EXPECT_EQ(Mode(args), 1);
                    EXPECT_NE(Fake.PrintedErrors.find("SECLEVEL.DA$ is not proven"), std::string::npos)
                        << Fake.PrintedErrors;
                    EXPECT_EQ(Contents(), before) << "nothing touched";
                }
                continue;
            }
            EXPECT_EQ(Mode({"--sort"}), 0) << Fake.PrintedErrors;
            EXPECT_NE(Fake.Printed.find("nothing to do"), std::string::npos) << Fake.Printed;
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
            EXPECT_EQ(Entries(Board.Path), CleanBoard());
        }
    }
}

// A run killed inside the replace, between its two steps (SECLEVEL.DAT
// already under SECLEVEL.DA$, the new file still under its own name): what
// it took out is SECLEVEL.DAT's and gets its name back in the next run that
// writes, which then drops what the stopped job made and does its own; a
// run that only looks says so and changes nothing.
TEST_F(ReplaceKeeping, AKillInsideTheReplacePutsSecLevelDatBackFirst) {
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "another program's save taken out" : "the original taken out");
        Start(true);
        HostFault halfway = FailCall(HostCall::ReplaceKeeping, NewFile, 1);
        halfway.Before = [&] {
            if (saved) SaveElsewhere(false);
            ASSERT_EQ(std::rename(Board.File("SECLEVEL.DAT").c_str(), Board.File(TakenOut).c_str()), 0);
            throw Killed{};
        };
        HostFaults.push_back(halfway);
        EXPECT_THROW(Mode({"--sort", "--replace-old"}), Killed);
        HostCallsReset();
        ASSERT_FALSE(Board.Exists("SECLEVEL.DAT"));
        const auto before = Contents();
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--show"}, std::vector<std::string>{"--sort", "--dry-run"}}) {
            EXPECT_EQ(Mode(args), 1);
            EXPECT_EQ(Fake.PrintedErrors,
                      "lvlorder: SECLEVEL.DAT is missing: SECLEVEL.DA$ holds what it held when a run was stopped, "
                      "and a run that writes puts it back -- nothing done.\n");
            EXPECT_EQ(Contents(), before) << "nothing touched";
        }
        if (saved) {
            // The save is SECLEVEL.DAT again; the stopped run's original
            // under SECLEVEL.OL$ is then no longer proven, and is refused.
            EXPECT_EQ(Mode({"--sort", "--replace-old"}), 1);
            EXPECT_NE(Fake.PrintedErrors.find("SECLEVEL.OL$ is not proven"), std::string::npos) << Fake.PrintedErrors;
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Saved));
            EXPECT_FALSE(Board.Exists(TakenOut));
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OL$"), Original));
            continue;
        }
        EXPECT_EQ(Mode({"--sort", "--replace-old"}), 0) << Fake.PrintedErrors;
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
        EXPECT_EQ(Entries(Board.Path), CleanBoard());
    }
}

// A failure while what came out is read (a bad sector, say) ends the run:
// the original takes SECLEVEL.DAT's name back, and what the replace took out
// is left, with the note that proves it, to the next run, which drops it.
TEST_F(ReplaceKeeping, AFailureCheckingWhatCameOutPutsTheOriginalBack) {
    Start(true);
    HostFaults.push_back(FailCall(HostCall::Read, TakenOut, 1));
    EXPECT_EQ(Mode({"--sort", "--replace-old"}), 1);
    EXPECT_NE(Fake.PrintedErrors.find(TakenOut), std::string::npos) << Fake.PrintedErrors;
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Previous));
    EXPECT_TRUE(Board.Exists(TakenOut));
    HostCallsReset();
    EXPECT_EQ(Mode({"--sort", "--replace-old"}), 0) << Fake.PrintedErrors;
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    EXPECT_EQ(Entries(Board.Path), CleanBoard());
}

// A SECLEVEL.DA$ nothing proves (no job note names it), or one that is no
// regular file, is refused by every run that may write, named, nothing
// touched; a second name of SECLEVEL.DAT there loses nothing and goes.
TEST_F(ReplaceKeeping, ASecLevelDaDollarNothingProvesIsRefused) {
    struct Case {
        const char* Label;
        int Status;
        const char* Says;
    } cases[] = {
        {"TheOriginalsBytesWithoutANote", 1, "SECLEVEL.DA$ is not proven"},
        {"OtherLevels", 1, "SECLEVEL.DA$ is not proven"},
        {"ADirectory", 1, "SECLEVEL.DA$ is a directory, not a regular file -- nothing done."},
        {"TwoSpellingsNeitherExact", 1, "two spellings of SECLEVEL.DA$: SecLevel.Da$ and seclevel.da$"},
        {"ASecondNameOfSecLevelDat", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        Start(true);
        const std::string label = c.Label;
        if (label == "TheOriginalsBytesWithoutANote") Board.Write(TakenOut, Original);
        if (label == "OtherLevels") Board.Write(TakenOut, Saved);
        if (label == "ADirectory") {
            ASSERT_EQ(::mkdir(Board.File(TakenOut).c_str(), 0755), 0);
        }
        if (label == "TwoSpellingsNeitherExact") {
            Board.Write("SecLevel.Da$", Original);
            Board.Write("seclevel.da$", Original);
        }
        if (label == "ASecondNameOfSecLevelDat") {
            ASSERT_EQ(::link(Board.File("SECLEVEL.DAT").c_str(), Board.File(TakenOut).c_str()), 0);
        }
        const auto before = Contents();
        EXPECT_EQ(Mode({"--sort", "--replace-old"}), c.Status) << Fake.PrintedErrors;
        if (c.Status == 0) {
            EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
            EXPECT_EQ(Entries(Board.Path), CleanBoard());
            continue;
        }
        EXPECT_NE(Fake.PrintedErrors.find(c.Says), std::string::npos) << Fake.PrintedErrors;
        EXPECT_EQ(Contents(), before) << "nothing touched";
        if (label == "ADirectory") ::rmdir(Board.File(TakenOut).c_str());
        for (const char* spelling : {"SecLevel.Da$", "seclevel.da$"}) std::remove(Board.File(spelling).c_str());
    }
}

} // namespace
