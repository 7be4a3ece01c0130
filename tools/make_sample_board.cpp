// Makes a small sample board in a directory: MAKEWILD.DAT and SECLEVEL.DAT,
// written from their layouts. No file of any real board is used.
//
//   make_sample_board [--conferences N] [--file-areas N] DIR [NAME ...]
//   make_sample_board --names DIR/SECLEVEL.DAT
//
// Without names, a dozen levels in no particular order are written. The board
// has 250 conferences and 100 file areas unless the options say otherwise;
// the counts set the record size. With --names, the level names a
// SECLEVEL.DAT holds are printed, one a line, with the record size taken from
// the MAKEWILD.DAT beside it.

#include "board_files.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int PrintNames(const std::string& levelFile) {
    std::string dir = levelFile.substr(0, levelFile.find_last_of('/') + 1);
    Bytes makewild, levels;
    if (!ReadBytes(dir + "MAKEWILD.DAT", makewild) || makewild.size() < 1109 || !ReadBytes(levelFile, levels)) {
        std::fprintf(stderr, "make_sample_board: cannot read %sMAKEWILD.DAT and %s\n", dir.c_str(), levelFile.c_str());
        return 1;
    }
    unsigned areas = makewild[1105] | (makewild[1106] << 8);
    unsigned conferences = makewild[1107] | (makewild[1108] << 8);
    int recordSize = LevelRecordSize(conferences, areas);
    for (std::size_t n = 0; (n + 1) * static_cast<std::size_t>(recordSize) <= levels.size(); ++n)
        std::printf("%2zu  %s\n", n + 1, RecordName(levels, recordSize, static_cast<int>(n)).c_str());
    return 0;
}

// A count for MAKEWILD.DAT's 16-bit fields, or -1.
long CountArgument(const char* text) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535) return -1;
    return value;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--names") return PrintNames(argv[2]);
    MakewildFields fields;
    fields.BoardName = "Lvlorder Sample Board";
    fields.MaxConference = 250;
    fields.MaxFileArea = 100;
    int arg = 1;
    for (; arg + 1 < argc; arg += 2) {
        std::string option = argv[arg];
        if (option != "--conferences" && option != "--file-areas") break;
        long count = CountArgument(argv[arg + 1]);
        if (count < 0) {
            std::fprintf(stderr, "make_sample_board: %s takes a number from 0 to 65535\n", option.c_str());
            return 2;
        }
        (option == "--conferences" ? fields.MaxConference : fields.MaxFileArea) = static_cast<unsigned>(count);
    }
    if (arg >= argc || std::string(argv[arg]).rfind("--", 0) == 0) {
        std::fprintf(stderr, "usage: make_sample_board [--conferences N] [--file-areas N] DIR [LEVEL-NAME ...]\n");
        return 2;
    }
    std::string dir = argv[arg];
    std::vector<std::string> names;
    for (int i = arg + 1; i < argc; ++i) names.emplace_back(argv[i]);
    if (names.empty())
        names = {"Sysop",   "New User", "Normal",  "Guest",  "Twit",  "Validated",
                 "CoSysop", "Premium",  "Visitor", "Author", "sysop", "Expired"};

    int recordSize = LevelRecordSize(fields.MaxConference, fields.MaxFileArea);
    if (!WriteBytes(dir + "/MAKEWILD.DAT", MakewildFile(fields)) ||
        !WriteBytes(dir + "/SECLEVEL.DAT", LevelFile(names, recordSize))) {
        std::fprintf(stderr, "make_sample_board: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
