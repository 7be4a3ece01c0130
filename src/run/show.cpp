// --show: the board's state at a glance, for a person and (--json) for
// scripts. Nothing is changed: every file is only read, no lock is taken.

#include <algorithm>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "console/screen.h"
#include "dosservices/record_channels.h"
#include "platform/console_platform.h"
#include "platform/dos_platform.h"
#include "run/board_steps.h"
#include "run/level_key.h"
#include "run/modes.h"
#include "run/reorder.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

namespace {

constexpr long long MaxLevels = 1000;

std::string HostPath(const std::string& dosPath) {
    std::string host;
    return platform::ResolveDosPath(dosPath, host) == 0 ? host : dosPath;
}

void Print(const std::string& line) { platform::PrintText(line + "\n", false); }

std::string Padded(const std::string& name) {
    return (name + std::string(LevelNameLength, ' ')).substr(0, LevelNameLength);
}

// What stands at one of the board's other level files.
struct LevelFileState {
    bool Present = false;
    bool Readable = false; // a regular file, read
    std::string Kind;      // what it is when it is no regular file
    long long Bytes = 0;
    bool Whole = false; // a whole number of records, at most 1000
    std::vector<std::string> Records;
};

LevelFileState StateOf(const std::string& path) {
    LevelFileState state;
    platform::FileFacts facts;
    if (platform::InspectFile(path, facts) != 0 || !facts.Exists) return state;
    state.Present = true;
    state.Bytes = facts.Bytes;
    if (facts.SymbolicLink || !facts.Regular) {
        state.Kind = facts.SymbolicLink ? "a symbolic link" : facts.Kind;
        return state;
    }
    state.Readable = true;
    state.Whole = facts.Bytes % Wildcat.RecordSize == 0 && facts.Bytes / Wildcat.RecordSize <= MaxLevels;
    state.Records = RecordsOf(path);
    return state;
}

std::string NameOf(const std::string& record) { return ReadCountedText(record, 1, LevelNameLength); }

bool SameLevels(std::vector<std::string> a, std::vector<std::string> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

void ShowBoard(bool json) {
    FindBoard(false);
    LoadFromLevelFile();
    std::vector<std::string> now;
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry) now.push_back(LevelName(entry));

    const bool listThere = FileIsPresent(ListFileName);
    bool listAccepted = false;
    std::vector<std::int32_t> sources;
    if (listThere) listAccepted = ReadAndMatchList(sources);

    SortLevelKeys();
    std::vector<std::int32_t> sorted;
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry) sorted.push_back(KeyRecordNumber(GetLevelKey(entry)));
    std::uint16_t eCode = 0;
    CloseChannel(Run.OldChannel, eCode);

    // The records themselves, for the names as stored and the other files.
    const std::vector<std::string> records = RecordsOf(Run.DatPath);
    const LevelFileState old = StateOf(Run.OldPath);
    const LevelFileState leftover = StateOf(Run.NewPath);
    const bool oldSame = old.Readable && old.Whole && SameLevels(old.Records, records);
    const bool oldInOrder = oldSame && old.Records == records;

    // The list's order: SECLEVEL.DAT's own, or SECLEVEL.OLD's (the order before the last run).
    std::optional<std::string> listMatches;
    if (listAccepted) {
        bool asNow = true;
        std::vector<std::string> listed;
        for (std::size_t place = 0; place < sources.size(); ++place) {
            asNow = asNow && sources[place] == std::int32_t(place);
            listed.push_back(Padded(NameOf(records[static_cast<std::size_t>(sources[place])])));
        }
        std::vector<std::string> oldNames;
        if (old.Readable && old.Whole)
            for (const std::string& record : old.Records) oldNames.push_back(Padded(NameOf(record)));
        if (asNow)
            listMatches = "now";
        else if (!oldNames.empty() && oldNames == listed)
            listMatches = "old";
    }
    std::optional<std::string> leftoverHolds, leftoverCopy;
    if (leftover.Readable && leftover.Whole) {
        if (leftover.Records == records)
            leftoverCopy = "now";
        else if (old.Readable && leftover.Records == old.Records)
            leftoverCopy = "old";
        if (SameLevels(leftover.Records, records))
            leftoverHolds = "now";
        else if (old.Readable && SameLevels(leftover.Records, old.Records))
            leftoverHolds = "old";
    }

    if (json) {
        using nlohmann::json;
        auto utf8 = [](const std::string& cp437) { return platform::Cp437ToUtf8(cp437); };
        json doc;
        doc["board"] = utf8(Wildcat.BoardName);
        doc["directory"] = HostPath(Wildcat.DataDir);
        doc["record_size"] = Wildcat.RecordSize;
        json levels = json::array();
        for (std::size_t n = 0; n < records.size(); ++n)
            levels.push_back({{"place", n + 1}, {"name", utf8(NameOf(records[n]))}, {"record", n}});
        doc["levels"] = levels;
        json afterSort = json::array();
        for (std::int32_t source : sorted) afterSort.push_back(utf8(NameOf(records[static_cast<std::size_t>(source)])));
        doc["after_sort"] = afterSort;
        json list;
        list["present"] = listThere;
        list["accepted"] = listAccepted;
        json faults = json::array();
        if (listThere && !listAccepted)
            for (const ListFault& fault : Run.ListFaults)
                faults.push_back(
                    {{"line", fault.Line > 0 ? json(fault.Line) : json(nullptr)}, {"text", utf8(fault.Text)}});
        list["faults"] = faults;
        json order = json::array();
        for (std::int32_t source : sources) order.push_back(utf8(NameOf(records[static_cast<std::size_t>(source)])));
        list["order"] = listAccepted ? order : json(nullptr);
        list["matches"] = listMatches ? json(*listMatches) : json(nullptr);
        doc["list"] = list;
        json oldDoc;
        oldDoc["present"] = old.Present;
        oldDoc["same_levels"] = oldSame;
        oldDoc["matches"] = oldInOrder;
        doc["old"] = oldDoc;
        if (!leftover.Present) {
            doc["leftover"] = nullptr;
        } else {
            json left;
            left["bytes"] = leftover.Bytes;
            left["kind"] = leftover.Readable ? "a regular file" : leftover.Kind;
            left["records"] = leftover.Readable ? json(leftover.Records.size()) : json(nullptr);
            left["whole"] = leftover.Whole;
            left["same_levels_as"] = leftoverHolds ? json(*leftoverHolds) : json(nullptr);
            left["copy_of"] = leftoverCopy ? json(*leftoverCopy) : json(nullptr);
            json names = json::array();
            for (const std::string& record : leftover.Records) names.push_back(utf8(NameOf(record)));
            left["names"] = names;
            doc["leftover"] = left;
        }
        Print(doc.dump(2));
    } else {
        Print("Board:        " + platform::ShownText(Wildcat.BoardName));
        Print("Directory:    " + HostPath(Wildcat.DataDir));
        Print("Record size:  " + std::to_string(Wildcat.RecordSize) + " bytes");
        Print("Levels:       " + std::to_string(Run.KeyCount));
        if (!listThere) {
            Print("List:         no SECLEVEL.LST in the current directory");
        } else if (listAccepted) {
            Print("List:         SECLEVEL.LST in the current directory would be accepted");
            if (listMatches && *listMatches == "now")
                Print("              its order is SECLEVEL.DAT's now: following it changes nothing");
            else if (listMatches)
                Print(
                    "              its order is SECLEVEL.OLD's, the order before the last run: following it "
                    "would undo that run");
        } else {
            Print("List:         SECLEVEL.LST in the current directory would be refused: " + Run.FormatFault);
            for (std::size_t n = 1; n < Run.ListFaults.size(); ++n)
                Print("              and " + ListFaultLine(Run.ListFaults[n]));
        }
        const std::string oldFile = "SECLEVEL.OLD";
        if (!old.Present)
            Print("Backup:       no SECLEVEL.OLD");
        else if (!old.Readable)
            Print("Backup:       SECLEVEL.OLD is " + old.Kind + ", not a regular file");
        else if (!old.Whole)
            Print("Backup:       SECLEVEL.OLD is " + std::to_string(old.Bytes) +
                  " bytes, not a whole number of records");
        else if (oldInOrder)
            Print("Backup:       SECLEVEL.OLD holds the same levels in the same order");
        else if (oldSame)
            Print("Backup:       SECLEVEL.OLD holds the same levels in another order: --undo would bring it back");
        else
            Print("Backup:       SECLEVEL.OLD holds other levels (" + Plural(old.Records.size(), "record", "records") +
                  "): --undo would bring those back");
        if (!leftover.Present)
            Print("Leftover:     no SECLEVEL.$$$");
        else if (!leftover.Readable)
            Print("Leftover:     SECLEVEL.$$$ is " + leftover.Kind);
        else
            Print("Leftover:     SECLEVEL.$$$ from a stopped run: " + std::to_string(leftover.Bytes) + " bytes, " +
                  (leftover.Whole ? Plural(leftover.Records.size(), "whole record", "whole records")
                                  : std::string("not a whole number of records")) +
                  (leftoverCopy && *leftoverCopy == "now"     ? ", a copy of SECLEVEL.DAT"
                   : leftoverCopy && *leftoverCopy == "old"   ? ", a copy of SECLEVEL.OLD"
                   : leftoverHolds && *leftoverHolds == "now" ? ", the levels of SECLEVEL.DAT in another order"
                   : leftoverHolds && *leftoverHolds == "old" ? ", the levels of SECLEVEL.OLD in another order"
                   : leftover.Whole                           ? ", levels found in neither"
                                                              : ""));
        Print("");
        std::string heading = "Place  Now         After [A]";
        if (listAccepted) heading += "   After the list";
        Print(heading);
        for (std::size_t n = 0; n < now.size(); ++n) {
            char place[24];
            std::snprintf(place, sizeof place, "%5zu", n + 1);
            std::string row = std::string(place) + "  " + platform::ShownText(now[n]) + "  " +
                              platform::ShownText(now[static_cast<std::size_t>(sorted[n])]);
            // The list names the records by number; the name is the record's own.
            if (listAccepted) row += "  " + platform::ShownText(now[static_cast<std::size_t>(sources[n])]);
            Print(row);
        }
    }
    if (listThere && !listAccepted) Run.ExitStatus = 1;
}
