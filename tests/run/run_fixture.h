#pragma once
// A board in a temporary directory and a whole run of the program over it, on
// the fake console.

#include <gtest/gtest.h>

#include "fakes/same_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "board_files.h"
#include "fakes/fake_console.h"
#include "fakes/faulty_host_calls.h"
#include "fakes/program_run.h"
#include "fakes/test_support.h"

// The new SECLEVEL.DAT is built under this name and takes the board file's
// name when it is finished.
constexpr const char* NewFile = "SECLEVEL.$$$";

// The call that puts the new file in SECLEVEL.DAT's place: a trade of the two
// names in one step, or, with the portable host calls, a rename over it.
#ifdef LVLORDER_FALLBACKS
constexpr HostCall IntoPlaceCall = HostCall::RenameReplace;
#else
constexpr HostCall IntoPlaceCall = HostCall::Exchange;
#endif

// A fault that fails the nth call of a kind whose path holds pathPart.
inline HostFault FailCall(HostCall call, std::string pathPart, int nth, int error = EIO) {
    HostFault fault;
    fault.Call = call;
    fault.PathPart = std::move(pathPart);
    fault.Nth = nth;
    fault.Errno = error;
    return fault;
}

// The names in a directory, sorted.
// A run killed at a host call: the call never runs, and the run ends there
// (KillAt's fault throws Killed out of the run), its files as that moment
// left them, unsynced data included: a kill, not a power cut.
struct Killed {};
inline HostFault KillAt(HostCall call, std::string pathPart, int nth = 1) {
    HostFault kill = FailCall(call, std::move(pathPart), nth);
    kill.Before = [] { throw Killed{}; };
    return kill;
}

inline std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BoardRun : public ::testing::Test {
protected:
    static constexpr int RecordSize = 411; // 250 conferences, 100 file areas

    void SetUp() override {
        FakeConsoleReset();
        HostCallsReset();
        MakewildFields fields;
        fields.BoardName = "Test Board";
        Board.Write("MAKEWILD.DAT", AsText(MakewildFile(fields)));
    }
    // Nothing a run left open outlives the test.
    void TearDown() override {
        HostCallsReset();
        ResetProgramState();
    }

    // A fresh SECLEVEL.DAT of these levels, with no SECLEVEL.OLD or SECLEVEL.LST beside it.
    void Levels(const std::vector<std::string>& names) {
        Original = AsText(LevelFile(names, RecordSize));
        Board.Write("SECLEVEL.DAT", Original);
        std::remove(Board.File("SECLEVEL.OLD").c_str());
        std::remove(Board.File("SECLEVEL.LST").c_str());
    }
    // Runs the program in the board's directory with the keys typed ahead.
    int Run(const std::string& keys) {
        FakeConsoleReset();
        FakeTypeKeys(keys);
        ChangeDir here(Board.Path);
        return RunProgram();
    }
    // A run of the program with these arguments (a mode without a screen), in
    // the board's directory.
    int Mode(const std::vector<std::string>& args) {
        FakeConsoleReset();
        ChangeDir here(Board.Path);
        return RunProgramWith(args);
    }
    // The original records in this order.
    std::string Records(const std::vector<int>& order) const {
        std::string file;
        for (int n : order) file += Original.substr(static_cast<std::size_t>(n) * RecordSize, RecordSize);
        return file;
    }
    // The records of the file, by the names stored in them.
    std::vector<std::string> NamesIn(const std::string& file) const {
        std::string bytes = Board.Read(file);
        std::vector<std::string> names;
        Bytes b(bytes.begin(), bytes.end());
        for (std::size_t n = 0; n * RecordSize < b.size(); ++n)
            names.push_back(RecordName(b, RecordSize, static_cast<int>(n)));
        return names;
    }
    // The record numbers (in the original file) of the records of SECLEVEL.DAT.
    std::vector<int> OrderOfRecords() const {
        std::string now = Board.Read("SECLEVEL.DAT");
        std::vector<int> order;
        for (std::size_t at = 0; at + RecordSize <= now.size(); at += RecordSize) {
            std::string record = now.substr(at, RecordSize);
            int found = -1;
            for (std::size_t n = 0; n * RecordSize < Original.size(); ++n)
                if (Original.compare(n * RecordSize, RecordSize, record) == 0) found = static_cast<int>(n);
            order.push_back(found);
        }
        return order;
    }
    // A row as the run showed it: the exit's closing line end has scrolled the
    // screen up by one row since.
    static std::string Shown(int row) { return FakeRowText(row - 1, 2, 78); }
    static bool ScreenHas(const std::string& text) {
        for (int row = 1; row <= Fake.Rows; ++row)
            if (FakeRowText(row).find(text) != std::string::npos) return true;
        return false;
    }

    TempDir Board;
    SetEnv NoPath{"PATH", "", true};
    std::string Original;
};

// The list the program writes for names in record order.
inline std::string ListFor(const std::vector<std::string>& names, const std::string& board = "Test Board") {
    return LevelList(board, "12-23-2026 at 14:05:09", names); // the fake clock's date and time
}
