// Makes a small sample board in a directory: MAKEWILD.DAT and SECLEVEL.DAT,
// written from their layouts. No file of any real board is used.
//
//   make_sample_board DIR [NAME ...]
//
// Without names, a dozen levels in no particular order are written.

#include "board_files.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_sample_board DIR [LEVEL-NAME ...]\n");
        return 2;
    }
    std::string dir = argv[1];
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) names.emplace_back(argv[i]);
    if (names.empty())
        names = {"Sysop", "New User", "Normal", "Guest", "Twit", "Validated",
                 "CoSysop", "Premium", "Visitor", "Author", "sysop", "Expired"};

    MakewildFields fields;
    fields.BoardName = "Harbour Light Sample BBS";
    fields.MaxConference = 250;
    fields.MaxFileArea = 100;
    int recordSize = LevelRecordSize(fields.MaxConference, fields.MaxFileArea);
    if (!WriteBytes(dir + "/MAKEWILD.DAT", MakewildFile(fields)) ||
        !WriteBytes(dir + "/SECLEVEL.DAT", LevelFile(names, recordSize))) {
        std::fprintf(stderr, "make_sample_board: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
