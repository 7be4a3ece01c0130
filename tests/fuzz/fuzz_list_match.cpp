// An edited SECLEVEL.LST against a table of level names, read the way the
// run reads it: the file through the DOS text-file layer (11 header lines,
// then name lines until the end of the file), each line through the matcher.
// The lines are checked against a reader of our own that splits the bytes by
// the text-file rules, and what the match decides against its promises.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board_files.h"
#include "fakes/faulty_host_calls.h"
#include "fakes/test_support.h"
#include "fuzz_inputs.h"
#include "platform/dos_platform.h"
#include "run/list_match.h"

namespace {

constexpr std::size_t NameLimit = 10;
constexpr int InputPastEnd = 62;

std::string ListPath;    // host path of the list the inputs are written to
std::string ListDosPath; // its DOS form

// The text-file rules: CR LF, LF or CR ends a line, a Ctrl-Z ends the file; a
// line longer than the limit comes back as its first limit + 1 bytes, the
// rest left for the next read.
struct ModelReader {
    const std::string& Bytes;
    std::size_t Pos = 0;
    bool AtEnd() const { return Pos >= Bytes.size() || Bytes[Pos] == '\x1A'; }
    bool Line(std::size_t limit, std::string& line) {
        if (AtEnd()) return false;
        line.clear();
        while (!AtEnd()) {
            char c = Bytes[Pos];
            if (c == '\n') {
                ++Pos;
                break;
            }
            if (c == '\r') {
                ++Pos;
                if (!AtEnd() && Bytes[Pos] == '\n') ++Pos;
                break;
            }
            if (line.size() > limit) break;
            line += c;
            ++Pos;
        }
        return true;
    }
};

std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            const char* digits = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ListPath = ScratchDirectory() + "/SECLEVEL.LST";
    ListDosPath = DosFormOf(ListPath);
    std::atexit([] {
        ::unlink(ListPath.c_str());
        ::rmdir(ListPath.substr(0, ListPath.rfind('/')).c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ListInput input = DecodeListInput(data, size);
    HostCallsReset(); // the log of host calls would grow with every input
    platform::ForgetRun();
    Require(WriteBytes(ListPath, Bytes(input.File.begin(), input.File.end())), "the list file can be written");

    std::vector<std::int32_t> records;
    for (std::size_t r = 0; r < input.Names.size(); ++r) records.push_back(static_cast<std::int32_t>(r));
    ListMatch match = StartListMatch(input.Names, records);
    ModelReader model{input.File};

    int channel = 0;
    Require(platform::OpenTextFile(ListDosPath, channel) == 0, "the list opens", platform::LastFailureText());
    std::string line, want;
    bool whole = true;
    bool pastEnd = false; // the run stops with run-time error 62 there
    for (std::size_t n = 1; n <= ListHeaderLines && whole; ++n) {
        const bool atEnd = platform::TextFileAtEnd(channel);
        Require(atEnd == model.AtEnd(), "the end of the file where the bytes end", "header line " + std::to_string(n));
        const int rc = platform::ReadTextLine(channel, line, ListHeaderLimit);
        if (atEnd) {
            Require(rc == InputPastEnd, "a header line past the end is input past end", std::to_string(rc));
            pastEnd = true;
            break;
        }
        Require(rc == 0, "a header line reads", std::to_string(rc));
        Require(line.size() <= ListHeaderLimit + 1, "a header line is at most its limit + 1 bytes",
                std::to_string(line.size()));
        model.Line(ListHeaderLimit, want);
        Require(line == want, "the header line the bytes hold", Printable(line) + " / " + Printable(want));
        whole = MatchListHeader(match, n, line);
        if (!whole)
            Require(match.Fault.rfind("Line " + std::to_string(n) + " ", 0) == 0, "a header fault names its line",
                    match.Fault);
    }
    std::vector<std::string> nameLines;
    for (std::size_t n = ListHeaderLines + 1; whole && !pastEnd && !platform::TextFileAtEnd(channel); ++n) {
        Require(!model.AtEnd(), "no line past the end of the bytes");
        const int rc = platform::ReadTextLine(channel, line, NameLimit);
        Require(rc == 0, "a name line reads", std::to_string(rc));
        Require(line.size() <= NameLimit + 1, "a name line is at most 11 bytes", std::to_string(line.size()));
        model.Line(NameLimit, want);
        Require(line == want, "the name line the bytes hold", Printable(line) + " / " + Printable(want));
        nameLines.push_back(line);
        Require(nameLines.size() <= input.Names.size() + 1, "no more name lines taken in than levels + 1");
        whole = MatchListLine(match, n, line);
        if (whole) continue;
        Require(match.Fault.rfind("Line " + std::to_string(n) + " of SECLEVEL.LST", 0) == 0,
                "a name fault names its line", match.Fault);
        // A line that takes no level: none reads as it does, or every one that
        // does is listed already.
        std::size_t alike = 0, alikeTaken = 0;
        for (std::size_t e = 0; e < input.Names.size(); ++e) {
            if (WantedName(input.Names[e]) != WantedName(line)) continue;
            ++alike;
            if (match.Taken[e]) ++alikeTaken;
        }
        if (match.Fault.ends_with(", names no level"))
            Require(alike == 0, "a line said to name no level names none", Printable(line));
        else if (match.Fault.ends_with(", lists a level a second time"))
            Require(alike > 0 && alike == alikeTaken, "a line said to list a level again names only listed ones",
                    Printable(line));
        else
            Require(line.empty() || line.size() > NameLimit, "only an empty or long line is refused for itself",
                    match.Fault);
    }
    if (whole && !pastEnd) Require(model.AtEnd(), "the whole list is read");
    Require(platform::CloseTextFile(channel) == 0, "the list closes");
    if (pastEnd) return 0;

    const bool accepted = whole && ListComplete(match);
    if (!accepted) {
        Require(match.Fault.rfind("Line ", 0) == 0 || match.Fault.rfind("Level ", 0) == 0,
                "a refusal says which line or level", match.Fault);
        Require(match.Sources.size() < input.Names.size() || !whole, "a refused list is short or broken");
        return 0;
    }
    Require(match.Fault.empty(), "an accepted list has no fault", match.Fault);
    std::vector<std::int32_t> sorted = match.Sources;
    std::sort(sorted.begin(), sorted.end());
    Require(sorted == records, "an accepted list takes every record exactly once");
    Require(nameLines.size() == input.Names.size(), "one name line for each level");
    // Every line took a level whose name reads as the line does.
    for (std::size_t i = 0; i < nameLines.size(); ++i) {
        const std::string& name = input.Names[static_cast<std::size_t>(match.Sources[i])];
        Require(WantedName(name) == WantedName(nameLines[i]), "each line takes a level it names",
                Printable(nameLines[i]) + " took " + Printable(name));
    }
    return 0;
}
