#pragma once
// Board files made from their byte layouts, for sample boards and tests.

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// The bytes as a string, as files are read and compared in the tests.
inline std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct MakewildFields {
    std::string VersionText = "4.10";
    std::string BoardName = "Sample Board";
    unsigned MaxConference = 250; // written as unsigned 16-bit, low byte first
    unsigned MaxFileArea = 100;
    int Layout = 4;               // 4 or 3: where the fields stand
    std::size_t FileBytes = 1280; // length of the file made
    int VersionLengthByte = -1;   // >= 0: written instead of the version text's length
    int NameLengthByte = -1;      // >= 0: written instead of the board name's length
};

// A MAKEWILD.DAT: counted version text at 0, counted board name at 99 (64 for
// layout 3), highest file area at 1105 and highest conference at 1107 (801 and
// 803 for layout 3). Other bytes are a fixed filler pattern.
Bytes MakewildFile(const MakewildFields& fields);

// Bytes of one record for the two highest numbers (the board's own rule).
int LevelRecordSize(unsigned maxConference, unsigned maxFileArea);

// One security-level record: counted name of at most 10 characters at 0
// (lengthByte >= 0 overrides the length byte), then bytes that depend on the
// record number, so that every record of a file differs from the others.
Bytes LevelRecord(const std::string& name, int recordSize, int recordNumber, int lengthByte = -1);

// A SECLEVEL.DAT of one record per name.
Bytes LevelFile(const std::vector<std::string>& names, int recordSize);

// A SECLEVEL.LST as the program writes it: 11 header lines, the 9th naming
// the board and the time stamp ("12-23-2026 at 14:05:09"), the 11th the rule
// of '=', then the names one a line, blank-filled to 10. Every line ends in
// lineEnd.
std::string LevelList(const std::string& boardName, const std::string& stamp, const std::vector<std::string>& names,
                      const std::string& lineEnd = "\r\n");

// The level name stored in a record (its counted text), or "" when the
// length byte is 0 or above 10.
std::string RecordName(const Bytes& file, int recordSize, int recordNumber);

bool WriteBytes(const std::string& path, const Bytes& bytes);
bool ReadBytes(const std::string& path, Bytes& bytes);
