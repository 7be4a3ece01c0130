#pragma once
// The board's configuration file MAKEWILD.DAT: where it is, what version it
// is, and the size of one security-level record that follows from it.

#include <cstddef>
#include <cstdint>
#include <string>

struct WildcatConfig {
    std::string BoardDirectory; // in: a host directory named on the command line; empty: search as DOS did
    std::int16_t ConfigVersion = 0;
    std::string DataDir;      // e.g. C:\WC\ ; always ends in one backslash
    std::string MakewildPath; // DataDir + MAKEWILD.DAT
    std::string BoardName;
    std::uint16_t MakewildHandle = 0;
    std::int32_t MaxConference = 0;
    std::int32_t MaxFileArea = 0;
    std::int16_t RecordSize = 0;
};
extern WildcatConfig Wildcat;

// Finds and reads MAKEWILD.DAT into Wildcat. A failure is raised with its
// words: "Unable to locate MAKEWILD.DAT in the DOS path." (of kind
// NoConfiguration) unless it has words of its own (two spellings of the file,
// a header the program cannot read).
void ReadWildcatConfig();

// The fields of MAKEWILD.DAT's first 1280 bytes (blank-filled where the file
// is shorter) into config: version, board name, the two highest numbers and,
// for version 4, the record size. False with the failure's text in fault when
// the version is not one the program knows or a count is 0 after the limits.
bool ParseMakewildHeader(const std::string& header, WildcatConfig& config, std::string& fault);

// The counted text whose length byte stands at the 1-based position: empty
// when that byte is 0 or above maximum (or the text would run past the end).
std::string ReadCountedText(const unsigned char* buffer, std::size_t size, int position, int maximum);
std::string ReadCountedText(const std::string& buffer, int position, int maximum);

// Bytes of one security-level record for the two highest numbers.
std::int16_t RecordSizeFor(std::int32_t maxConference, std::int32_t maxFileArea);
