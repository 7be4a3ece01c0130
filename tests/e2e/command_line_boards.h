#pragma once
// What the command-line tests of each mode share above the runner
// (e2e/mode_run.h): their boards, lists and cases, and what --show prints.

#include "e2e/mode_run.h"
#include "e2e/level_files.h"
#include "e2e/pty_screen.h"
#include "e2e/screen_checks.h"
#include "e2e/test_board.h"

#include <gtest/gtest.h>

#include "fakes/same_bytes.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_files.h"

namespace e2e::cli {

using e2e::Age;
using e2e::AsRoot;
using e2e::Differences;
using e2e::DoneLine;
using e2e::Ending;
using e2e::EndsWithStatus0;
using e2e::Entries;
using e2e::EntryState;
using e2e::Exists;
using e2e::Invocation;
using e2e::Lvlorder;
using e2e::ManyNames;
using e2e::Millis;
using e2e::NameOrder;
using e2e::Nobody;
using e2e::Ns;
using e2e::PtyOptions;
using e2e::PtyScreen;
using e2e::ReadFile;
using e2e::Refused;
using e2e::Snapshot;
using e2e::StateOf;
using e2e::Tree;
using e2e::Unchanged;
using e2e::WriteFile;
using Child = e2e::Child;
using e2e::Clock;

inline constexpr int RecordSize = 411; // 250 conferences and 100 file areas
inline const std::string TryHelp = "Try 'lvlorder --help'.\n";

inline std::string Padded(const std::string& name) { return (name + std::string(10, ' ')).substr(0, 10); }

// --- Boards ------------------------------------------------------------------

// The boards of these tests are e2e::TestBoard, named so unless a test names it
// otherwise, with every entry aged (Age) once made.
inline const std::string BoardName = "Command Line Board";
// The names stored in the records of a level file.
inline std::vector<std::string> NamesIn(const std::string& file) {
    Bytes bytes(file.begin(), file.end());
    std::vector<std::string> names;
    for (std::size_t n = 0; (n + 1) * RecordSize <= bytes.size(); ++n)
        names.push_back(RecordName(bytes, RecordSize, static_cast<int>(n)));
    return names;
}
// A run of the program in the board's directory, finding it there.
inline Invocation Here(const e2e::TestBoard& board, std::vector<std::string> args) {
    Invocation how;
    how.Args = std::move(args);
    how.Cwd = board.Path;
    return how;
}
// The screen run in the board's directory, the keys piped.
inline PtyOptions ScreenRun(const e2e::TestBoard& board, const std::string& keys) {
    PtyOptions o = board.Program();
    o.PipedInput = keys;
    return o;
}

// A place with no board, e.g. a current directory apart from the board.
struct Place {
    e2e::TempDir Dir;
    std::string Path = Dir.Path();
    std::string File(const std::string& name) const { return Path + "/" + name; }
};

// The list the program writes for these names, line 9 with any date.
inline std::string ListFor(const std::vector<std::string>& names, const std::string& boardName = "Command Line Board") {
    return LevelList(boardName, "12-23-2026 at 14:05:09", names);
}

// A list with these name lines (CRLF) under the program's header.
inline std::string ListWith(const std::string& lines) { return ListFor({}) + lines; }

// One key a pause: the menu or question takes the first, each pause one more.
inline const std::string Spaces(12, ' ');

struct ModeCase {
    const char* Label;
    std::vector<std::string> Args; // "LIST": a list file in the current directory
};

inline void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.Label; }

// The mode's arguments, with my.lst for "LIST".
inline std::vector<std::string> ArgsOf(const ModeCase& c) {
    std::vector<std::string> args;
    for (const std::string& a : c.Args) args.push_back(a == "LIST" ? "my.lst" : a);
    return args;
}

// A name as --show prints it in a UTF-8 locale: the code page 437 glyph of
// each byte (only the bytes these tests use).
inline std::string Glyphs(const std::string& cp437) {
    std::string out;
    for (unsigned char c : cp437) {
        switch (c) {
        case 0x07:
            out += "\u2022";
            break; // •
        case 0x0A:
            out += "\u25D9";
            break; // ◙
        case 0x1B:
            out += "\u2190";
            break; // ←
        case 0x84:
            out += "\u00E4";
            break; // ä
        default:
            out += static_cast<char>(c);
        }
    }
    return out;
}

// One row of the table: the place, then each name padded to 10.
inline std::string ShowRow(int place, const std::vector<std::string>& names) {
    char number[16];
    std::snprintf(number, sizeof number, "%5d", place);
    std::string row = number;
    for (const std::string& name : names) row += "  " + Glyphs(Padded(name));
    return row + "\n";
}

inline std::string ShowHead(const std::string& boardName, const std::string& dir, std::size_t levels,
                            const std::string& listLine) {
    return "Board:        " + boardName + "\n" + "Directory:    " + dir + "\n" + "Record size:  411 bytes\n" +
           "Levels:       " + std::to_string(levels) + "\n" + "List:         " + listLine + "\n" +
           "Backup:       no SECLEVEL.OLD\nLeftover:     no SECLEVEL.$$$\n\n";
}

inline std::string ShowTable(const std::vector<std::string>& now, const std::vector<std::string>& sorted,
                             const std::vector<std::string>& listed = {}) {
    std::string table =
        listed.empty() ? "Place  Now         After [A]\n" : "Place  Now         After [A]   After the list\n";
    for (std::size_t n = 0; n < now.size(); ++n) {
        std::vector<std::string> row = {now[n], sorted[n]};
        if (!listed.empty()) row.push_back(listed[n]);
        table += ShowRow(static_cast<int>(n + 1), row);
    }
    return table;
}

inline const std::vector<std::string> Mixed = {"Sysop",  "sysop",    "SYSOP", "Guest",
                                               "Normal", "New User", "Twit",  "Sysop"};
inline const std::vector<int> MixedSorted = {3, 5, 4, 2, 0, 7, 6, 1};

inline std::vector<std::string> NamesOf(const std::vector<std::string>& names, const std::vector<int>& order) {
    std::vector<std::string> out;
    for (int n : order) out.push_back(names[static_cast<std::size_t>(n)]);
    return out;
}
} // namespace e2e::cli
