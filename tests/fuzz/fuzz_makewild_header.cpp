// MAKEWILD.DAT's first 1280 bytes, whatever they hold, through
// ParseMakewildHeader, against a model written from the byte layout: counted
// version text at byte 0, counted board name at byte 99 (64 for version 3),
// highest file area at 1105 and highest conference at 1107 (801 and 803),
// words low byte first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_inputs.h"
#include "wildcat/makewild_reader.h"

namespace {

constexpr std::size_t HeaderBytes = 1280;
const std::string UnsupportedVersion = "Unsupported MAKEWILD version: ";
const std::string NoConference = "Unable to determine maximum conference number.";
const std::string NoFileArea = "Unable to determine maximum file areas number.";

// What one count adds to a record: 3/8 of a byte for each, rounded down, one
// less where that comes out even.
std::int32_t CountBytes(std::int32_t count) { return 3 * count / 8 - (count > 0 && count % 8 == 0 ? 1 : 0); }

std::int32_t RecordBytes(std::int32_t conferences, std::int32_t fileAreas) {
    return CountBytes(conferences) + 281 + CountBytes(fileAreas);
}

// The counted text whose length byte stands at index at: 1 to maximum bytes
// that all lie inside the buffer, else nothing.
std::string Counted(const std::string& bytes, std::size_t at, std::size_t maximum) {
    if (at >= bytes.size()) return {};
    std::size_t length = static_cast<unsigned char>(bytes[at]);
    if (length == 0 || length > maximum || at + 1 + length > bytes.size()) return {};
    return bytes.substr(at + 1, length);
}

std::int32_t WordAt(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

struct Expected {
    bool Ok = false;
    std::string Fault;
    int Version = 0;
    std::string BoardName;
    std::int32_t MaxConference = 0;
    std::int32_t MaxFileArea = 0;
};

Expected Model(const std::string& header) {
    Expected e;
    std::string version = Counted(header, 0, 5);
    if (!version.empty() && version[0] == '4')
        e.Version = 4;
    else if (version.find("3.") != std::string::npos)
        e.Version = 3;
    if (e.Version == 0 || header.size() < HeaderBytes) {
        e.Fault = UnsupportedVersion + version;
        return e;
    }
    const bool v4 = e.Version == 4;
    const std::int32_t limit = v4 ? 32760 : 1000;
    e.BoardName = Counted(header, v4 ? 99 : 64, 30);
    e.MaxFileArea = WordAt(header, v4 ? 1105 : 801);
    e.MaxConference = WordAt(header, v4 ? 1107 : 803);
    if (e.MaxConference > limit) e.MaxConference = 0;
    if (e.MaxFileArea > limit) e.MaxFileArea = 0;
    if (e.MaxConference == 0)
        e.Fault = NoConference;
    else if (e.MaxFileArea == 0)
        e.Fault = NoFileArea;
    else
        e.Ok = true;
    return e;
}

std::string Describe(const WildcatConfig& c, bool ok, const std::string& fault) {
    return std::string(ok ? "accepted" : "refused (" + fault + ")") + ": version " + std::to_string(c.ConfigVersion) +
           ", board name of " + std::to_string(c.BoardName.size()) + " bytes, conferences " +
           std::to_string(c.MaxConference) + ", file areas " + std::to_string(c.MaxFileArea) + ", record size " +
           std::to_string(c.RecordSize);
}

constexpr std::int16_t Untouched = -7; // a record size the parse does not give

void CheckParse(const std::string& header) {
    WildcatConfig config;
    config.RecordSize = Untouched;
    std::string fault;
    const bool ok = ParseMakewildHeader(header, config, fault);
    const Expected e = Model(header);
    const std::string told = Describe(config, ok, fault);

    Require(ok == e.Ok, "the header is accepted exactly when the model accepts it", told);
    if (!ok) {
        Require(fault == NoConference || fault == NoFileArea || fault.rfind(UnsupportedVersion, 0) == 0,
                "a refusal gives one of the known texts", fault);
        Require(fault == e.Fault, "the refusal gives the model's text", fault + " / " + e.Fault);
        return;
    }
    Require(config.ConfigVersion == 3 || config.ConfigVersion == 4, "version 3 or 4", told);
    Require(config.ConfigVersion == e.Version, "the model's version", told);
    const std::int32_t limit = config.ConfigVersion == 4 ? 32760 : 1000;
    Require(config.MaxConference >= 1 && config.MaxConference <= limit, "conferences within the limit", told);
    Require(config.MaxFileArea >= 1 && config.MaxFileArea <= limit, "file areas within the limit", told);
    Require(config.MaxConference == e.MaxConference && config.MaxFileArea == e.MaxFileArea,
            "the counts stored at the layout's places", told);
    Require(config.BoardName.size() <= 30, "a board name of at most 30 bytes", told);
    Require(config.BoardName == e.BoardName, "the board name stored at the layout's place", told);
    if (config.ConfigVersion == 4) {
        Require(config.RecordSize == RecordSizeFor(config.MaxConference, config.MaxFileArea),
                "version 4: the record size by RecordSizeFor", told);
        Require(config.RecordSize == RecordBytes(config.MaxConference, config.MaxFileArea),
                "version 4: the record size by the integer rule", told);
    } else {
        Require(config.RecordSize == Untouched, "version 3: no record size", told);
    }
}

// ReadCountedText over a buffer of exactly the input's size, so that the
// sanitizer sees any byte read past it.
void CheckCountedText(const std::string& bytes, int position, int maximum) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes.size() + (bytes.empty() ? 1 : 0)]);
    for (std::size_t i = 0; i < bytes.size(); ++i) buffer[i] = static_cast<unsigned char>(bytes[i]);
    std::string text = ReadCountedText(buffer.get(), bytes.size(), position, maximum);
    std::string want = position < 1 || maximum < 1
                           ? std::string()
                           : Counted(bytes, static_cast<std::size_t>(position - 1), static_cast<std::size_t>(maximum));
    Require(text == want, "ReadCountedText gives the counted text at the position",
            "position " + std::to_string(position) + ", maximum " + std::to_string(maximum));
}

} // namespace

// The record-size rule for every 16-bit count, once.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (std::int32_t count = 0; count <= 65535; ++count)
        Require(RecordSizeFor(count, 0) == RecordBytes(count, 0) && RecordSizeFor(0, count) == RecordBytes(0, count),
                "RecordSizeFor follows the integer rule", "count " + std::to_string(count));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);

    // As the program reads it: the first 1280 bytes, blank-filled.
    std::string header = raw.substr(0, HeaderBytes);
    header.resize(HeaderBytes, ' ');
    CheckParse(header);

    // Handed in as it is: a short header is refused, a longer one reads as its
    // first 1280 bytes.
    if (raw.size() != HeaderBytes) CheckParse(raw);

    // The counted-text reader at positions and limits the input picks, the
    // ends of the buffer included.
    ByteReader pick(data, size);
    const int positions[] = {static_cast<int>(pick.Word() % (size + 3)) - 1, static_cast<int>(size),
                             static_cast<int>(size) + 1};
    // A negative maximum is left out: ReadCountedText takes it as no limit at
    // all, which the program never asks for.
    const int maximum = pick.Byte() % 128;
    for (int position : positions) CheckCountedText(raw, position, maximum);

    // Any two counts within the limit: the rule holds for the pair.
    ByteReader counts(data + (size > 4 ? size - 4 : 0), size > 4 ? 4 : 0);
    const std::int32_t c = counts.Word() % 32761, f = counts.Word() % 32761;
    Require(RecordSizeFor(c, f) == RecordBytes(c, f), "RecordSizeFor follows the integer rule for a pair",
            std::to_string(c) + ", " + std::to_string(f));
    return 0;
}
