// Any bytes as a board's SECLEVEL.DAT (see fuzz_inputs.h for the input's
// layout), and the whole program run over it in this process on the fake
// console, answering "A" (sort by name) and a blank for each pause. Whatever
// the file holds, the run leaves no SECLEVEL.$$$ or SECLEVEL.OL$; a file of
// whole records, 1000 at most, comes out as its records in name order, with
// SECLEVEL.OLD the original, and status 0; any other file is left exactly as
// it was, with status 1.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board_files.h"
#include "fakes/fake_console.h"
#include "fakes/fake_memory.h"
#include "fakes/faulty_host_calls.h"
#include "fakes/program_run.h"
#include "fakes/test_support.h"
#include "fuzz_inputs.h"

namespace {

constexpr std::size_t MaxRecords = 1000;

std::string Board; // the board's directory, host path
const BoardShape* ShapeWritten = nullptr;

std::string ReadOrMissing(const std::string& name, bool& there) {
    Bytes bytes;
    there = ReadBytes(Board + "/" + name, bytes);
    return std::string(bytes.begin(), bytes.end());
}

void WriteBoardFile(const std::string& name, const Bytes& bytes) {
    Require(WriteBytes(Board + "/" + name, bytes), "a board file can be written", name);
}

std::string Bytes10(const std::string& text) { return (text + std::string(10, ' ')).substr(0, 10); }

// The record's name as the run keys it: its counted name, blank-filled to 10.
std::string KeyOf(const std::string& file, int recordSize, std::size_t record) {
    Bytes b(file.begin() + static_cast<long>(record * static_cast<std::size_t>(recordSize)),
            file.begin() + static_cast<long>((record + 1) * static_cast<std::size_t>(recordSize)));
    return Bytes10(RecordName(b, recordSize, 0));
}

std::vector<std::string> RecordsOf(const std::string& file, int recordSize) {
    std::vector<std::string> records;
    for (std::size_t at = 0; at + static_cast<std::size_t>(recordSize) <= file.size();
         at += static_cast<std::size_t>(recordSize))
        records.push_back(file.substr(at, static_cast<std::size_t>(recordSize)));
    return records;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Board = ScratchDirectory();
    std::atexit([] {
        for (const char* name :
             {"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD", "SECLEVEL.LST", "SECLEVEL.$$$", "SECLEVEL.OL$"})
            ::unlink((Board + "/" + name).c_str());
        ::rmdir(Board.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const LevelInput input = DecodeLevelInput(data, size);
    const BoardShape* shape = nullptr;
    for (const BoardShape& s : BoardShapes)
        if (s.MaxConference == input.Shape.MaxConference && s.MaxFileArea == input.Shape.MaxFileArea) shape = &s;
    if (shape != ShapeWritten) {
        MakewildFields fields;
        fields.BoardName = "Fuzz Board";
        fields.MaxConference = shape->MaxConference;
        fields.MaxFileArea = shape->MaxFileArea;
        WriteBoardFile("MAKEWILD.DAT", MakewildFile(fields));
        ShapeWritten = shape;
    }
    for (const char* name : {"SECLEVEL.OLD", "SECLEVEL.LST", "SECLEVEL.$$$", "SECLEVEL.OL$"})
        ::unlink((Board + "/" + name).c_str());
    const std::string original = input.File;
    WriteBoardFile("SECLEVEL.DAT", Bytes(original.begin(), original.end()));

    HostCallsReset(); // the log of host calls would grow with every input
    FakeMemoryReset();
    FakeConsoleReset();
    FakeTypeKeys("A" + std::string(8, ' '));
    int status;
    {
        ChangeDir here(Board);
        SetEnv noPath("PATH", "", true);
        status = RunProgram();
    }

    const int recordSize = input.RecordSize;
    const std::size_t records = original.size() / static_cast<std::size_t>(recordSize);
    const bool whole = original.size() % static_cast<std::size_t>(recordSize) == 0;
    const std::string told = std::to_string(original.size()) + " bytes, records of " + std::to_string(recordSize);

    // A file the run cannot sort is a warning or a refusal: nothing done, status 1.
    const int wanted = !whole || records > MaxRecords ? 1 : 0;
    Require(status == wanted, "the run ends with status 0 for a file it sorts, else 1",
            told + ", status " + std::to_string(status));
    bool there = false;
    ReadOrMissing("SECLEVEL.$$$", there);
    Require(!there, "no SECLEVEL.$$$ is left", told);
    ReadOrMissing("SECLEVEL.OL$", there);
    Require(!there, "no SECLEVEL.OL$ is left", told);
    const std::string after = ReadOrMissing("SECLEVEL.DAT", there);
    Require(there, "SECLEVEL.DAT is there", told);
    bool oldThere = false;
    const std::string old = ReadOrMissing("SECLEVEL.OLD", oldThere);

    if (!whole || records > MaxRecords) {
        Require(after == original, "a file of broken or too many records is left as it was", told);
        Require(!oldThere || old == original, "SECLEVEL.OLD, if made, is the original", told);
        return 0;
    }
    Require(oldThere && old == original, "SECLEVEL.OLD is the original", told);
    Require(after.size() == original.size(), "the sorted file is as long as the original", told);
    std::vector<std::string> was = RecordsOf(original, recordSize), now = RecordsOf(after, recordSize);
    std::vector<std::string> wasSorted = was, nowSorted = now;
    std::sort(wasSorted.begin(), wasSorted.end());
    std::sort(nowSorted.begin(), nowSorted.end());
    Require(wasSorted == nowSorted, "the sorted file holds the original's records", told);
    for (std::size_t r = 1; r < records; ++r)
        Require(KeyOf(after, recordSize, r - 1) <= KeyOf(after, recordSize, r), "the records are in name order",
                told + ", records " + std::to_string(r - 1) + " and " + std::to_string(r));
    return 0;
}
