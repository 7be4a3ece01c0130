// An edited SECLEVEL.LST against a table of level names, read the way the
// run reads it: the whole file through the DOS text-file layer
// (ReadTextLines: 11 header lines, then name lines), then every line through
// the matcher at once. The lines are checked against a reader of our own
// that splits the bytes by the text-file rules, and what the match decides
// against its promises: every fault where it is, each line taking a level it
// names, an exact spelling never robbed by a line that only reads alike.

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
#include "platform/dosview/dos_platform.h"
#include "run/list_match.h"

namespace {

constexpr std::size_t NameLimit = 10;

std::string ListPath;    // host path of the list the inputs are written to
std::string ListDosPath; // its DOS form

// The text-file rules: CR LF, LF or CR ends a line, a Ctrl-Z ends the file; a
// line longer than the limit comes back as its first limit + 1 bytes and
// ends the reading; at most most lines are taken (more: something is left).
std::vector<std::string> ModelLines(const std::string& bytes, std::size_t limit, std::size_t most, bool& more) {
    std::vector<std::string> lines;
    more = false;
    std::size_t pos = 0;
    auto atEnd = [&] { return pos >= bytes.size() || bytes[pos] == '\x1A'; };
    while (!atEnd()) {
        if (lines.size() >= most) {
            more = true;
            break;
        }
        std::string line;
        bool cut = false;
        while (!atEnd()) {
            char c = bytes[pos];
            if (c == '\n' || c == '\r') {
                ++pos;
                if (c == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
                break;
            }
            line += c;
            ++pos;
            if (line.size() > limit) {
                cut = true;
                break;
            }
        }
        lines.push_back(line);
        if (cut) {
            more = true;
            break;
        }
    }
    return lines;
}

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

    const std::size_t most = ListHeaderLines + input.Names.size() + 100;
    std::vector<std::string> lines;
    bool more = false;
    const platform::Failure read = platform::ReadTextLines(ListDosPath, true, ListHeaderLimit, most, lines, more);
    Require(!read, "the list reads", read.Text());
    bool modelMore = false;
    const std::vector<std::string> want = ModelLines(input.File, ListHeaderLimit, most, modelMore);
    Require(lines == want, "the lines the bytes hold",
            std::to_string(lines.size()) + " / " + std::to_string(want.size()));
    Require(more == modelMore, "more left where the bytes go on");

    if (lines.size() < ListHeaderLines) {
        ListEndsInHeader(match, lines.size());
        Require(!ListComplete(match) && match.Faults.size() == 1, "a short list is one fault");
        return 0;
    }
    bool whole = true;
    for (std::size_t n = 1; n <= ListHeaderLines && whole; ++n) {
        whole = MatchListHeader(match, n, lines[n - 1]);
        if (!whole)
            Require(match.Fault.rfind("Line " + std::to_string(n) + " ", 0) == 0, "a header fault names its line",
                    match.Fault);
    }
    for (std::size_t n = ListHeaderLines + 1; whole && n <= lines.size(); ++n) MatchListLine(match, n, lines[n - 1]);
    const bool accepted = ListComplete(match);
    Require(accepted == match.Faults.empty(), "accepted exactly when there is no fault");
    if (!whole) {
        Require(!accepted && match.Faults.size() == 1, "a header fault is the only one");
        return 0;
    }
    if (!accepted) {
        Require(match.Fault == match.Faults.front().Screen, "the screen's line is the first fault");
        Require(match.Sources.empty(), "a refused list takes nothing");
        for (std::size_t f = 1; f < match.Faults.size(); ++f) {
            const std::size_t a = match.Faults[f - 1].Line, b = match.Faults[f].Line;
            Require(b == 0 || (a != 0 && a <= b), "the faults in line order, the levels left out last");
        }
        for (const ListFault& fault : match.Faults) {
            if (fault.Line == 0) continue;
            Require(fault.Line > ListHeaderLines && fault.Line <= lines.size(), "a fault names a line of the list",
                    std::to_string(fault.Line));
            const std::string& line = lines[fault.Line - 1];
            Require(fault.Screen.rfind("Line " + std::to_string(fault.Line) + " of SECLEVEL.LST", 0) == 0,
                    "the screen's words name the line", fault.Screen);
            std::size_t alike = 0, alikeTaken = 0;
            for (std::size_t e = 0; e < input.Names.size(); ++e) {
                if (WantedName(input.Names[e]) != WantedName(line)) continue;
                ++alike;
                if (match.Taken[e]) ++alikeTaken;
            }
            if (fault.Text.ends_with(" names no level"))
                Require(alike == 0, "a line said to name no level names none", Printable(line));
            else if (fault.Text.find(" lists a level that line ") != std::string::npos)
                Require(alike > 0 && alike == alikeTaken, "a line said to list a level again names only listed ones",
                        Printable(line));
            else
                Require(line.empty() || line.size() > NameLimit || fault.Text.find("more lines") != std::string::npos,
                        "only an empty or long line is refused for itself", fault.Text);
        }
        return 0;
    }
    std::vector<std::int32_t> sorted = match.Sources;
    std::sort(sorted.begin(), sorted.end());
    Require(sorted == records, "an accepted list takes every record exactly once");
    Require(lines.size() == ListHeaderLines + input.Names.size(), "one name line for each level");
    auto padded = [](const std::string& text) { return (text + std::string(NameLimit, ' ')).substr(0, NameLimit); };
    for (std::size_t i = 0; i < match.Lines.size(); ++i) {
        const ListLine& line = match.Lines[i];
        const std::string& name = input.Names[static_cast<std::size_t>(line.Level)];
        Require(WantedName(name) == WantedName(line.Text), "each line takes a level it names",
                Printable(line.Text) + " took " + Printable(name));
        // A level stored as the line is written went to this line or to
        // another written the same.
        if (padded(name) == padded(line.Text)) continue;
        for (std::size_t e = 0; e < input.Names.size(); ++e) {
            if (padded(input.Names[e]) != padded(line.Text)) continue;
            for (const ListLine& other : match.Lines)
                if (other.Level == static_cast<long>(e))
                    Require(padded(other.Text) == padded(line.Text), "an exact spelling is bound first",
                            Printable(line.Text) + " lost to " + Printable(other.Text));
        }
    }
    return 0;
}
