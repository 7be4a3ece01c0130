#include "board_files.h"

#include <cstdio>
#include <fstream>

namespace {

void PutCounted(Bytes& file, std::size_t at, const std::string& text, int lengthByte) {
    if (at >= file.size()) return;
    file[at] = static_cast<unsigned char>(lengthByte >= 0 ? lengthByte : static_cast<int>(text.size()));
    for (std::size_t i = 0; i < text.size() && at + 1 + i < file.size(); ++i)
        file[at + 1 + i] = static_cast<unsigned char>(text[i]);
}

void PutWord(Bytes& file, std::size_t at, unsigned value) {
    if (at + 1 >= file.size()) return;
    file[at] = static_cast<unsigned char>(value & 0xFF);
    file[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

} // namespace

Bytes MakewildFile(const MakewildFields& f) {
    Bytes file(f.FileBytes);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<unsigned char>((i * 7 + 3) % 251);
    bool v4 = f.Layout != 3;
    PutCounted(file, 0, f.VersionText, f.VersionLengthByte);
    PutCounted(file, v4 ? 99 : 64, f.BoardName, f.NameLengthByte);
    PutWord(file, v4 ? 1105 : 801, f.MaxFileArea);
    PutWord(file, v4 ? 1107 : 803, f.MaxConference);
    return file;
}

int LevelRecordSize(unsigned maxConference, unsigned maxFileArea) {
    auto part = [](unsigned n) { return static_cast<int>(3 * n / 8) - ((n > 0 && n % 8 == 0) ? 1 : 0); };
    return part(maxConference) + 281 + part(maxFileArea);
}

Bytes LevelRecord(const std::string& name, int recordSize, int recordNumber, int lengthByte) {
    Bytes record(static_cast<std::size_t>(recordSize));
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<unsigned char>((i * 31 + static_cast<std::size_t>(recordNumber) * 17 + 5) % 256);
    std::string stored = name.substr(0, 10);
    PutCounted(record, 0, stored, lengthByte);
    return record;
}

Bytes LevelFile(const std::vector<std::string>& names, int recordSize) {
    Bytes file;
    for (std::size_t n = 0; n < names.size(); ++n) {
        Bytes r = LevelRecord(names[n], recordSize, static_cast<int>(n));
        file.insert(file.end(), r.begin(), r.end());
    }
    return file;
}

std::string RecordName(const Bytes& file, int recordSize, int recordNumber) {
    std::size_t at = static_cast<std::size_t>(recordSize) * static_cast<std::size_t>(recordNumber);
    if (at + 11 > file.size()) return {};
    unsigned length = file[at];
    if (length == 0 || length > 10) return {};
    return std::string(file.begin() + static_cast<long>(at) + 1, file.begin() + static_cast<long>(at) + 1 + length);
}

std::string LevelList(const std::string& boardName, const std::string& stamp, const std::vector<std::string>& names,
                      const std::string& lineEnd) {
    const char* header[] = {"| DO NOT DISTURB THESE HEADER LINES",
                            "| ",
                            "| USE A TEXT EDITOR TO PLACE THE SECURITY LEVELS",
                            "| IN THE ORDER YOU'D LIKE TO HAVE THEM DISPLAYED.",
                            "| ",
                            "| DO NOT REMOVE OR RENAME ANY OF THEM, AND",
                            "| DO NOT ADD ANY NEW SECURITY LEVELS.",
                            "| "};
    std::string list;
    for (const char* line : header) list += line + lineEnd;
    list += "| " + boardName + " SECURITY LEVELS as of " + stamp + lineEnd;
    list += "| " + lineEnd;
    list += "|" + std::string(74, '=') + lineEnd;
    for (const std::string& name : names) list += (name + std::string(10, ' ')).substr(0, 10) + lineEnd;
    return list;
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool ReadBytes(const std::string& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // A block at a time: a byte-by-byte read is slow under the fuzzers' instrumentation.
    bytes.clear();
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) bytes.insert(bytes.end(), block, block + in.gcount());
    return in.eof();
}
