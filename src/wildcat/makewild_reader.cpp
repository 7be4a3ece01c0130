#include "wildcat/makewild_reader.h"

#include "dosservices/path_search.h"
#include "dosservices/record_channels.h"
#include "platform/ascii_case.h"
#include "platform/dosview/dos_platform.h"
#include "platform/result_codes.h"
#include "platform/run_failure.h"

WildcatConfig Wildcat;

namespace {

constexpr const char* MakewildName = "MAKEWILD.DAT";
constexpr std::size_t HeaderBytes = 1280;
constexpr std::size_t DirectoryBufferBytes = 67;

struct Layout {
    int NamePosition; // 1-based position of the board name's length byte
    std::size_t FileAreaOffset;
    std::size_t ConferenceOffset;
    std::int32_t CountLimit;
};
constexpr Layout Version4Layout{100, 1105, 1107, 32760};
constexpr Layout Version3Layout{65, 801, 803, 1000};

std::string WithNul(const std::string& text) { return text + '\0'; }

std::uint16_t Word(const std::string& header, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(header[offset]) |
                                      (static_cast<unsigned char>(header[offset + 1]) << 8));
}

// The text before the buffer's NUL, upper case; nothing at all when the
// buffer came back blank.
bool DirectoryText(std::string buffer, std::string& directory) {
    buffer = UpperCase(buffer);
    std::size_t last = buffer.find_last_not_of(' ');
    if (last == std::string::npos) return false;
    buffer.resize(last + 1);
    directory = buffer.substr(0, buffer.find('\0'));
    return true;
}

bool HasDriveAndRoot(const std::string& directory) {
    return directory.size() >= 3 && directory[1] == ':' && directory[2] == '\\';
}

std::string DriveRoot(std::uint16_t drive) { return std::string(1, static_cast<char>((drive & 0xFF) + 64)) + ":\\"; }

// A directory as it stood in PATH, made into the full directory it names:
// "\WC" is on the current drive, "WC", "C:" and "C:WC" are below the current
// directory.
std::string FullDirectory(const std::string& entry, std::uint16_t drive, const std::string& current) {
    if (HasDriveAndRoot(entry)) return entry;
    if (!entry.empty() && entry[0] == '\\') return DriveRoot(drive).substr(0, 2) + entry;
    std::string rest = entry;
    std::string root = DriveRoot(drive);
    if (entry.size() >= 2 && entry[1] == ':') {
        root = std::string(1, entry[0]) + ":\\";
        rest = entry.substr(2);
    }
    std::string full = root + current;
    if (!rest.empty()) {
        if (!current.empty()) full += '\\';
        full += rest;
    }
    return full;
}

// The record-size rule: each count contributes floor(count / 2.666667), with
// the divisor held in single precision.
std::int32_t RecordBytesFor(std::int32_t count) {
    const double divisor = static_cast<double>(2.666667f);
    const double quotient = static_cast<double>(count) / divisor;
    // floor, without the maths library: truncation, one less below zero.
    auto whole = static_cast<std::int32_t>(quotient);
    if (whole > quotient) --whole;
    return whole;
}

} // namespace

std::string ReadCountedText(const unsigned char* buffer, std::size_t size, int position, int maximum) {
    if (position < 1 || static_cast<std::size_t>(position) > size) return {};
    const int length = buffer[position - 1];
    if (length == 0 || length > maximum) return {};
    if (static_cast<std::size_t>(position) + static_cast<std::size_t>(length) > size) return {};
    return std::string(reinterpret_cast<const char*>(buffer) + position, static_cast<std::size_t>(length));
}

std::string ReadCountedText(const std::string& buffer, int position, int maximum) {
    return ReadCountedText(reinterpret_cast<const unsigned char*>(buffer.data()), buffer.size(), position, maximum);
}

std::int16_t RecordSizeFor(std::int32_t maxConference, std::int32_t maxFileArea) {
    return static_cast<std::int16_t>(RecordBytesFor(maxConference) + 281 + RecordBytesFor(maxFileArea));
}

namespace {

// MAKEWILD.DAT is not at path: a direct entry without words of its own
// (ReadWildcatConfig gives it its words).
platform::Failure NotFound(const std::string& path) {
    return platform::FailureOf(platform::ErrorKind::NotFound, "finding", path);
}

// The directory that holds MAKEWILD.DAT, with its closing backslash: the
// board's directory where one was named, else the current directory or the
// first directory along PATH that holds it.
std::string ConfigDirectory() {
    std::string buffer(DirectoryBufferBytes, ' ');
    std::uint16_t drive = 0;
    std::uint16_t eCode = 0;
    platform::Failure why;
    GetCurrentDirectory(1, drive, buffer, eCode, why);
    // A working directory the host cannot name (a path longer than it takes,
    // one removed under the run) is said as what it is, not as a board not found.
    if (eCode != 0 && Wildcat.BoardDirectory.empty()) Refuse(why.Text());
    std::string current;
    DirectoryText(buffer, current);

    std::uint16_t count = 0;
    bool inCurrent = false;
    if (Wildcat.BoardDirectory.empty()) {
        CountMatches(WithNul(MakewildName), count);
        inCurrent = count >= 1;
    }
    if (!inCurrent && Wildcat.BoardDirectory.empty()) {
        buffer.assign(DirectoryBufferBytes, ' ');
        PathSearch(WithNul(MakewildName), 0, buffer, eCode, why);
    }

    std::string directory;
    if (!Wildcat.BoardDirectory.empty()) {
        // A board named on the command line: its directory only.
        std::string named;
        CheckResult(platform::DosFormOfDirectory(Wildcat.BoardDirectory, named));
        CountMatches(WithNul(named + (named.back() == '\\' ? "" : "\\") + MakewildName), count);
        if (count < 1) CheckResult(NotFound(named));
        directory = UpperCase(named);
    } else if (!DirectoryText(buffer, directory)) {
        CheckResult(why ? why : NotFound(MakewildName)); // the search's own words, where it ran
    } else if (inCurrent || directory.empty()) {
        // The current directory, as DOS gives it: no drive, no leading backslash.
        directory = current;
        if (!HasDriveAndRoot(directory)) directory = DriveRoot(drive) + directory;
    } else {
        directory = FullDirectory(directory, drive, current);
    }
    if (directory.back() != '\\') directory += '\\';
    return directory;
}

// MAKEWILD.DAT's header, read once through a record channel.
std::string ReadHeader() {
    std::uint16_t count = 0;
    CountMatches(WithNul(Wildcat.MakewildPath), count);
    if (count < 1) CheckResult(NotFound(Wildcat.MakewildPath));

    Wildcat.MakewildHandle = 0;
    std::uint16_t eCode = 0;
    platform::Failure why;
    OpenChannel(OpenForReading, WithNul(Wildcat.MakewildPath),
                static_cast<std::uint16_t>(SharingMode() + OpenForReading), 0, Wildcat.MakewildHandle, eCode, why);
    // Two spellings of the file, neither exact: the failure names both.
    if (why.Kind == platform::ErrorKind::TwoSpellings) Refuse(why.Text());
    CheckResult(eCode, why);
    std::string header(HeaderBytes, ' ');
    std::uint16_t bytes = HeaderBytes;
    TransferBlock(Wildcat.MakewildHandle, ReadBlock, 0, reinterpret_cast<unsigned char*>(header.data()), bytes, eCode,
                  why);
    CheckResult(eCode, why);
    if (Wildcat.MakewildHandle != 0) {
        CloseChannel(Wildcat.MakewildHandle, eCode, why);
        CheckResult(eCode, why);
    }
    return header;
}

void FindAndReadConfig() {
    Wildcat.DataDir = ConfigDirectory();
    Wildcat.MakewildPath = Wildcat.DataDir + MakewildName;
    const std::string header = ReadHeader();
    std::string fault;
    if (!ParseMakewildHeader(header, Wildcat, fault)) Refuse(fault);
}

} // namespace

void ReadWildcatConfig() {
    try {
        FindAndReadConfig();
    } catch (RunTimeError& failure) {
        // Every failure on the way that has no words of its own is this one.
        if (failure.Text.empty()) {
            failure.Text = std::string("Unable to locate ") + MakewildName + " in the DOS path.";
            failure.Kind = FailureKind::NoConfiguration;
        }
        throw;
    }
}

bool ParseMakewildHeader(const std::string& header, WildcatConfig& config, std::string& fault) {
    std::string version = ReadCountedText(header, 1, 5);
    const Layout* layout = nullptr;
    if (!version.empty() && version[0] == '4') {
        config.ConfigVersion = 4;
        layout = &Version4Layout;
    } else if (version.find("3.") != std::string::npos) {
        config.ConfigVersion = 3;
        layout = &Version3Layout;
    } else {
        fault = "Unsupported MAKEWILD version: " + version;
        return false;
    }
    if (header.size() < HeaderBytes) {
        fault = "Unsupported MAKEWILD version: " + version;
        return false;
    }

    config.BoardName = ReadCountedText(header, layout->NamePosition, 30);
    config.MaxFileArea = Word(header, layout->FileAreaOffset);
    config.MaxConference = Word(header, layout->ConferenceOffset);
    if (config.MaxConference > layout->CountLimit) config.MaxConference = 0;
    if (config.MaxFileArea > layout->CountLimit) config.MaxFileArea = 0;
    if (config.ConfigVersion == 4) config.RecordSize = RecordSizeFor(config.MaxConference, config.MaxFileArea);

    if (config.MaxConference == 0) {
        fault = "Unable to determine maximum conference number.";
        return false;
    }
    if (config.MaxFileArea == 0) {
        fault = "Unable to determine maximum file areas number.";
        return false;
    }
    return true;
}
