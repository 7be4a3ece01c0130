// Writes the seed corpora of the fuzz targets: make_seeds DIR gives
// DIR/<target>/<seed> for each target, made from the board layouts and the
// targets' input formats (fuzz_inputs.h).

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_files.h"
#include "fuzz_inputs.h"

namespace {

std::string Root;
int Written = 0;

void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
    std::string dir = Root + "/" + target;
    ::mkdir(Root.c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    if (!WriteBytes(dir + "/" + name, Bytes(bytes.begin(), bytes.end()))) {
        std::fprintf(stderr, "make_seeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
        std::exit(1);
    }
    ++Written;
}

void MakewildSeeds() {
    struct Case {
        const char* Name;
        MakewildFields Fields;
    };
    auto fields = [](auto change) {
        MakewildFields f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"v4-sample", MakewildFields{}},
        {"v3", fields([](MakewildFields& f) {
             f.Layout = 3;
             f.VersionText = "3.30";
             f.MaxConference = 100;
             f.MaxFileArea = 50;
         })},
        {"v3-over-limit", fields([](MakewildFields& f) {
             f.Layout = 3;
             f.VersionText = "3.0";
             f.MaxConference = 1000;
             f.MaxFileArea = 1001;
         })},
        {"v4-at-limit", fields([](MakewildFields& f) {
             f.MaxConference = 32760;
             f.MaxFileArea = 32760;
         })},
        {"v4-over-limit", fields([](MakewildFields& f) {
             f.MaxConference = 32761;
             f.MaxFileArea = 1;
         })},
        {"v4-no-file-areas", fields([](MakewildFields& f) { f.MaxFileArea = 0; })},
        {"v4-multiples-of-8", fields([](MakewildFields& f) {
             f.MaxConference = 8;
             f.MaxFileArea = 16;
         })},
        {"v5", fields([](MakewildFields& f) { f.VersionText = "5.0"; })},
        {"version-too-long", fields([](MakewildFields& f) { f.VersionText = "4.1000"; })},
        {"version-length-0", fields([](MakewildFields& f) { f.VersionLengthByte = 0; })},
        {"name-30", fields([](MakewildFields& f) { f.BoardName = std::string(30, 'N'); })},
        {"name-31", fields([](MakewildFields& f) { f.BoardName = std::string(31, 'N'); })},
        {"short-200", fields([](MakewildFields& f) { f.FileBytes = 200; })},
        {"short-1106", fields([](MakewildFields& f) { f.FileBytes = 1106; })},
        {"long-1300", fields([](MakewildFields& f) { f.FileBytes = 1300; })},
    };
    for (const Case& c : cases) Seed("fuzz_makewild_header", c.Name, AsText(MakewildFile(c.Fields)));
}

const std::vector<std::string> Mixed = {"Sysop", "sysop", "SYSOP", "Guest", "Normal", "New User", "Twit", "Sysop"};

// The list as the program writes it, before the names.
std::string ListHeader(const std::string& end = "\r\n") {
    return LevelList("Fuzz Board", "12-23-2026 at 14:05:09", {}, end);
}

std::string Lines(const std::vector<std::string>& names, const std::string& end = "\r\n", bool padded = true) {
    std::string text;
    for (const std::string& name : names) text += (padded ? (name + std::string(10, ' ')).substr(0, 10) : name) + end;
    return text;
}

void ListSeeds() {
    const std::string header = ListHeader();
    std::vector<std::string> many;
    for (int n = 0; n < 40; ++n) many.push_back("Level " + std::to_string(n));
    struct Case {
        const char* Name;
        std::vector<std::string> Names;
        std::string File;
    };
    const Case cases[] = {
        {"as-written", Mixed, header + Lines(Mixed)},
        {"reordered", Mixed,
         header + Lines({"Twit", "Guest", "SYSOP", "New User", "Sysop", "sysop", "Normal", "Sysop"})},
        {"trimmed-lf", Mixed, ListHeader("\n") + Lines(Mixed, "\n", false)},
        {"cr-only", Mixed, ListHeader("\r") + Lines(Mixed, "\r", false)},
        {"lower-case-blanks", {"Guest", "Sysop", "New User"}, header + "  guest\r\nSYSOP\r\n new user\r\n"},
        {"ctrl-z", {"Guest", "Sysop"}, header + "Sysop\r\nGuest\x1A" + "Twit\r\n"},
        {"missing-level", Mixed, header + Lines({"Sysop", "sysop", "SYSOP", "Guest"})},
        {"listed-twice", {"Guest", "Sysop"}, header + Lines({"Guest", "guest"})},
        {"names-none", {"Guest", "Sysop"}, header + Lines({"Guest", "Nobody"})},
        {"empty-line", {"Guest", "Sysop"}, header + "Guest\r\n\r\nSysop\r\n"},
        {"long-line", {"Guest", "Sysop"}, header + "Guest\r\nSysop      x\r\n"},
        {"no-rule", {"Guest"}, ListHeader().substr(0, header.rfind('|')) + "| ---\r\nGuest\r\n"},
        {"short-header", {"Guest"}, "| one\r\n| two\r\n|===\r\n"},
        {"long-header-line", {"Guest"}, std::string(5000, '|') + "\r\n" + header + Lines({"Guest"})},
        {"no-levels", {}, header},
        {"forty-levels", many, header + Lines(many)},
    };
    for (const Case& c : cases) Seed("fuzz_list_match", c.Name, EncodeListInput(ListInput{c.Names, c.File}));
}

void KeyTableSeeds() {
    using namespace KeyOps;
    std::string sortNames = CreateOp(0, 3, 0, 0, 1000);
    const std::vector<std::string> names = {"Sysop",    "sysop", "SYSOP", "Guest", "Normal",
                                            "New User", "Twit",  "Same",  "Same"};
    for (std::size_t n = 0; n < names.size(); ++n) {
        std::string key = (names[n] + std::string(10, ' ')).substr(0, 10);
        key += static_cast<char>(n);
        key += '\0';
        sortNames += PutOp(0, static_cast<std::uint16_t>(n + 1), key);
    }
    sortNames += SortOp(0, static_cast<std::uint16_t>(names.size()), 1, 10);
    for (std::uint16_t n = 0; n <= names.size() + 1; ++n) sortNames += GetOp(0, n, 12);
    sortNames += ReleaseOp(0);
    Seed("fuzz_key_table", "program-keys", sortNames);

    Seed("fuzz_key_table", "fill-sort-1000",
         CreateOp(1, 3, 0, 0, 1000) + FillOp(1, 1, 250, 12, 'A') + FillOp(1, 251, 250, 12, 'a') +
             FillOp(1, 501, 250, 12, '0') + FillOp(1, 751, 250, 12, ' ') + SortOp(1, 1000, 1, 10) + GetOp(1, 1000, 0) +
             ReleaseOp(1));
    Seed("fuzz_key_table", "no-room-and-compaction",
         CreateOp(2, 0, 600, 0, 10) + FillOp(2, 0, 11, 40, 'x') + PutOp(2, 3, "") + PutOp(2, 4, std::string(60, 'y')) +
             PutOp(2, 5, std::string(200, 'z')) + PutOp(2, 11, "past") + SortOp(2, 10, 3, 4) + SortOp(2, 10, 20, 0));
    Seed("fuzz_key_table", "several-heap-blocks",
         CreateOp(3, 1, 200000, 0, 1099) + FillOp(3, 0, 255, 254, 1) + FillOp(3, 255, 255, 254, 2) +
             FillOp(3, 510, 255, 254, 3) + FillOp(3, 0, 255, 200, 4) + PutOp(3, 7, std::string(3000, 'q')) +
             SortOp(3, 1000, 2, 0));
    Seed("fuzz_key_table", "refusals",
         CreateOp(0, 0, 0, 0, 10) + CreateOp(4, 0, 1000, 0, 10) + CreateOp(0, 3, 0, 0, 100, 100) +
             CreateOp(0, 2, 0xFFFFFFFFu, 0, 10) + CreateOp(0, 1, 1048560, 2, 9) + CreateOp(0, 0, 600, 0, 10) +
             CreateOp(0, 0, 600, 0, 10) + CreateOp(1, 0, 300, 0, 9) + PutOp(1, 1, "none") + ReleaseOp(1) +
             CreateOp(1, 0, 65535, 2, 9) + CreateOp(2, 3, 0, 2, 10) + CreateOp(3, 3, 0, 3, 65535) + PutOp(4, 1, "x") +
             SortOp(0, 11, 1, 1) + GetOp(0, 0x8000, 5));
}

void LevelSeeds() {
    auto file = [](const std::vector<std::string>& names, std::uint8_t shape) {
        const BoardShape& s = BoardShapes[shape];
        return AsText(LevelFile(names, LevelRecordSize(s.MaxConference, s.MaxFileArea)));
    };
    const std::vector<std::string> edges = {"TenLetters", "", "a", "A", " lead", "Same", "Same", "\xff\x01"};
    Seed("fuzz_level_load", "sample-board", EncodeLevelInput(2, 0, 0, file(Mixed, 2)));
    Seed("fuzz_level_load", "small-records", EncodeLevelInput(0, 0, 0, file(Mixed, 0)));
    Seed("fuzz_level_load", "edge-names", EncodeLevelInput(1, 0, 0, file(edges, 1)));
    Bytes odd = LevelRecord("Odd", LevelRecordSize(3, 5), 0, 11);
    Bytes none = LevelRecord("None", LevelRecordSize(3, 5), 1, 0);
    odd.insert(odd.end(), none.begin(), none.end());
    Seed("fuzz_level_load", "bad-length-bytes", EncodeLevelInput(3, 0, 0, AsText(odd)));
    Seed("fuzz_level_load", "size-mismatch", EncodeLevelInput(0, 0, 0, file(Mixed, 0) + "12345"));
    Seed("fuzz_level_load", "cut-to-whole", EncodeLevelInput(0, WholeRecords, 0, file(Mixed, 0) + "12345"));
    Seed("fuzz_level_load", "empty", EncodeLevelInput(0, 0, 0, ""));
    Seed("fuzz_level_load", "1000-records", EncodeLevelInput(0, ManyRecords, 0, file({"Zed", "Abe", "Mid"}, 0)));
    Seed("fuzz_level_load", "1001-records", EncodeLevelInput(0, ManyRecords, 1, file({"Zed", "Abe", "Mid"}, 0)));
}

// Key sequences for fuzz_arrange: the count byte, the rows byte, then
// operations (see fuzz_arrange.cpp).
void ArrangeSeeds() {
    Seed("fuzz_arrange", "forty-levels-moved-to-the-top",
         std::string("\x0A\x0F") + std::string(30, '\x01') + std::string(29, '\x04'));
    Seed("fuzz_arrange", "a-thousand-levels-paged", std::string("\xFF\x10") + "\x03\x03\x03\x02\x06\xFF\x05\x05");
    Seed("fuzz_arrange", "searches-and-whole-orders",
         std::string("\x40\x08") + "\x07\x01\x02\x08\x02\x00\x09\x0A\x07\x00");
    Seed("fuzz_arrange", "resizes", std::string("\x20\x18") + "\x06\x80\x0B\x03\x0B\x3F\x0B\x00\x05");
    Seed("fuzz_arrange", "empty-list", std::string("\x00\x05") + "\x00\x01\x02\x03\x04\x05\x07\x01\x09\x0B\x02");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    Root = argv[1];
    MakewildSeeds();
    ListSeeds();
    KeyTableSeeds();
    LevelSeeds();
    ArrangeSeeds();
    std::printf("%d seeds under %s\n", Written, Root.c_str());
    return 0;
}
