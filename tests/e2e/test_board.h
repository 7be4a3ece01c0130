#pragma once
// The board the end-to-end tests run the real program on: a temporary
// directory (or a directory in it) with MAKEWILD.DAT and SECLEVEL.DAT made
// from their byte layouts, the program started there with PATH the board's
// directory.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "board_files.h"
#include "e2e/level_files.h"
#include "e2e/pty_screen.h"

namespace e2e {

// MakewildFields that name the board.
inline MakewildFields BoardNamed(const std::string& name) {
    MakewildFields fields;
    fields.BoardName = name;
    return fields;
}

struct TestBoard {
    static constexpr int RecordSize = 411; // 250 conferences and 100 file areas, MakewildFields' own
    TempDir Dir;
    std::string Path;     // the board's directory: Dir, or the directory below it named at the making
    std::string Makewild; // MAKEWILD.DAT as made
    std::string Original; // SECLEVEL.DAT as made

    explicit TestBoard(const std::vector<std::string>& names, const MakewildFields& fields = MakewildFields{},
                       const std::string& below = "")
        : TestBoard(AsText(LevelFile(names, RecordSize)), fields, below) {}
    explicit TestBoard(std::string levelFile, const MakewildFields& fields = MakewildFields{},
                       const std::string& below = "")
        : Path(below.empty() ? Dir.Path() : Dir.Path() + "/" + below),
          Makewild(AsText(MakewildFile(fields))),
          Original(std::move(levelFile)) {
        std::filesystem::create_directories(Path);
        Write("MAKEWILD.DAT", Makewild);
        Write("SECLEVEL.DAT", Original);
    }

    std::string File(const std::string& name) const { return Path + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The permission bits of a file (0 where there is none).
    unsigned Mode(const std::string& name) const {
        struct stat st {};
        return stat(File(name).c_str(), &st) == 0 ? (st.st_mode & 07777u) : 0u;
    }
    // Every entry of the directory by name, sorted; one that is not a regular
    // file says so.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path))
            names.push_back(entry.path().filename().string() + (entry.is_regular_file() ? "" : " (not a file)"));
        std::sort(names.begin(), names.end());
        return names;
    }
    // The original records in this order.
    std::string Records(const std::vector<int>& order) const { return e2e::Records(Original, order, RecordSize); }
    // Which original record stands at each place of a file (-1: none).
    std::vector<int> OrderOf(const std::string& file) const { return e2e::OrderOf(Original, file, RecordSize); }

    // The program with these arguments, in the board's directory.
    PtyOptions Program(std::vector<std::string> args = {}) const {
        PtyOptions o;
        o.Program = LVLORDER_BINARY;
        o.Args = std::move(args);
        o.Cwd = Path;
        o.SetEnv = {{"PATH", Path}};
        return o;
    }
};

} // namespace e2e
