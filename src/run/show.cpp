// --show: the board's state at a glance, for a person and (--json) for
// scripts. Nothing is changed: every file is only read, no lock is taken.

#include <algorithm>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "console/screen.h"
#include "dosservices/record_channels.h"
#include "platform/terminal/console_charsets.h"
#include "platform/terminal/console_streams.h"
#include "platform/dosview/dos_platform.h"
#include "platform/visible_text.h"
#include "run/board_steps.h"
#include "run/level_key.h"
#include "run/modes.h"
#include "run/reorder.h"
#include "run/startup.h"
#include "run/board_job.h"
#include "wildcat/makewild_reader.h"

namespace {

// What stands at one of the board's other level files.
struct LevelFileState {
    bool Present = false;
    bool Readable = false; // a regular file, read
    std::string Kind;      // what it is when it is no regular file
    long long Bytes = 0;
    long long WholeRecords = 0;       // the whole records it holds, however many
    bool Whole = false;               // a whole number of records, at most 1000
    std::vector<std::string> Records; // read where it is Whole
};

LevelFileState StateOf(const std::string& path) {
    LevelFileState state;
    platform::FileFacts facts;
    if (platform::InspectFile(path, facts) || !facts.Exists) return state;
    state.Present = true;
    state.Bytes = facts.Bytes;
    if (facts.SymbolicLink || !facts.Regular) {
        state.Kind = facts.SymbolicLink ? "a symbolic link" : facts.Kind;
        return state;
    }
    state.Readable = true;
    state.WholeRecords = facts.Bytes / Wildcat.RecordSize;
    state.Whole = facts.Bytes % Wildcat.RecordSize == 0 && state.WholeRecords <= MaxLevels;
    if (state.Whole) state.Records = RecordsOf(path);
    return state;
}

std::string NameOf(const std::string& record) { return ReadCountedText(record, 1, LevelNameLength); }

bool SameLevels(std::vector<std::string> a, std::vector<std::string> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

} // namespace

namespace {

// What --show tells, gathered before anything is printed.
struct BoardFacts {
    std::vector<std::string> Now;     // the loaded names, padded, in SECLEVEL.DAT's order
    std::vector<std::string> Records; // SECLEVEL.DAT's records
    std::vector<std::int32_t> Sorted; // the record numbers in the order after a sort
    bool ListThere = false, ListAccepted = false;
    std::vector<std::int32_t> Sources;      // the record numbers in the list's order, when accepted
    std::optional<std::string> ListMatches; // "now" or "old"
    LevelFileState Old, Leftover, Kept, Out;
    bool KeptIsLevelFile = false; // SECLEVEL.OL$ is a second name of SECLEVEL.DAT itself
    bool OldSame = false, OldInOrder = false;
    std::optional<std::string> LeftoverHolds, LeftoverCopy; // "now" or "old"
};

// The list's order: SECLEVEL.DAT's own, or SECLEVEL.OLD's (the order before the last run).
std::optional<std::string> ListOrderMatch(const BoardFacts& f) {
    bool asNow = true;
    std::vector<std::string> listed;
    for (std::size_t place = 0; place < f.Sources.size(); ++place) {
        asNow = asNow && f.Sources[place] == std::int32_t(place);
        listed.push_back(PaddedName(NameOf(f.Records[static_cast<std::size_t>(f.Sources[place])])));
    }
    if (asNow) return "now";
    std::vector<std::string> oldNames;
    if (f.Old.Readable && f.Old.Whole)
        for (const std::string& record : f.Old.Records) oldNames.push_back(PaddedName(NameOf(record)));
    if (!oldNames.empty() && oldNames == listed) return "old";
    return std::nullopt;
}

// Which of the two files a set of records is: the same records in the same
// order (exact), or in any order.
std::optional<std::string> WhichFile(const BoardFacts& f, const std::vector<std::string>& records, bool exact) {
    auto same = [&](const std::vector<std::string>& other) {
        return exact ? records == other : SameLevels(records, other);
    };
    if (same(f.Records)) return "now";
    if (f.Old.Readable && same(f.Old.Records)) return "old";
    return std::nullopt;
}

BoardFacts GatherFacts() {
    BoardFacts f;
    FindBoard(BoardUse::HeldForReading);
    LoadFromLevelFile();
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry) f.Now.push_back(LevelName(entry));
    f.ListThere = FileIsPresent(ListFileName);
    if (f.ListThere) f.ListAccepted = ReadAndMatchList(ListFileName, ListSource::LevelList, f.Sources);
    SortLevelKeys();
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry)
        f.Sorted.push_back(KeyRecordNumber(GetLevelKey(entry)));

    // The records themselves, for the names as stored and the other files.
    f.Records = RecordsOf(Board.DatPath);
    f.Old = StateOf(Board.OldPath);
    f.Leftover = StateOf(Board.NewPath);
    f.Kept = StateOf(Board.KeepPath);
    f.Out = StateOf(Board.OutPath);
    // SECLEVEL.DAT's facts are the check's.
    if (f.Kept.Present) f.KeptIsLevelFile = SameFile(InspectBoardFile(Board.KeepPath), Board.LevelFacts);
    f.OldSame = f.Old.Readable && f.Old.Whole && SameLevels(f.Old.Records, f.Records);
    f.OldInOrder = f.OldSame && f.Old.Records == f.Records;
    if (f.ListAccepted) f.ListMatches = ListOrderMatch(f);
    if (f.Leftover.Readable && f.Leftover.Whole) {
        f.LeftoverCopy = WhichFile(f, f.Leftover.Records, true);
        f.LeftoverHolds = WhichFile(f, f.Leftover.Records, false);
    }
    return f;
}

// The JSON document, held as a tree of its own: a value is its text (a
// scalar, written already) or an array or an object of values, the members
// kept in the order of their names. Taken apart it only gives memory back:
// the JSON library's own arrays and objects need memory to be taken apart,
// which a run that has run out of it does not have, and an exception cannot
// leave a destructor. The library writes every string.
struct JsonValue {
    enum class Form { Scalar, Array, Object };
    Form Is = Form::Scalar;
    std::string Text = "null";
    std::vector<JsonValue> Items;   // an array's; an object's, beside their names
    std::vector<std::string> Names; // an object's, in order
};

// Every character outside ASCII as a JSON escape, and bytes that are no
// UTF-8 (a directory's name may hold any) replaced: the document is valid
// JSON and holds no byte a terminal would take as a control.
JsonValue JsonText(const std::string& text) {
    JsonValue value;
    value.Text = nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return value;
}

JsonValue JsonNumber(long long number) {
    JsonValue value;
    value.Text = std::to_string(number);
    return value;
}

JsonValue JsonFlag(bool flag) {
    JsonValue value;
    value.Text = flag ? "true" : "false";
    return value;
}

JsonValue JsonNull() { return JsonValue{}; }

JsonValue JsonArray() {
    JsonValue value;
    value.Is = JsonValue::Form::Array;
    return value;
}

JsonValue JsonObject() {
    JsonValue value;
    value.Is = JsonValue::Form::Object;
    return value;
}

// The member of that name set, where the order of the names puts it.
void SetMember(JsonValue& object, const std::string& name, JsonValue value) {
    const auto at = std::lower_bound(object.Names.begin(), object.Names.end(), name);
    const auto place = at - object.Names.begin();
    if (at != object.Names.end() && *at == name) {
        object.Items[static_cast<std::size_t>(place)] = std::move(value);
        return;
    }
    object.Items.insert(object.Items.begin() + place, std::move(value));
    object.Names.insert(at, name);
}

// Written as a JSON pretty-printer lays it out: two blanks an indent, an
// empty array or object on one line.
void WriteJson(const JsonValue& value, std::size_t depth, std::string& out) {
    const std::size_t count = value.Items.size();
    if (value.Is == JsonValue::Form::Scalar) {
        out += value.Text;
        return;
    }
    const bool array = value.Is == JsonValue::Form::Array;
    if (count == 0) {
        out += array ? "[]" : "{}";
        return;
    }
    out += array ? "[\n" : "{\n";
    for (std::size_t n = 0; n < count; ++n) {
        out.append(2 * (depth + 1), ' ');
        if (!array) {
            out += JsonText(value.Names[n]).Text;
            out += ": ";
        }
        WriteJson(value.Items[n], depth + 1, out);
        out += n + 1 < count ? ",\n" : "\n";
    }
    out.append(2 * depth, ' ');
    out += array ? ']' : '}';
}

JsonValue Json(const std::optional<std::string>& value) { return value ? JsonText(*value) : JsonNull(); }

std::string Utf8(const std::string& cp437) { return platform::Cp437ToUtf8(cp437); }

JsonValue NamesJson(const BoardFacts& f, const std::vector<std::int32_t>& order) {
    JsonValue names = JsonArray();
    for (std::int32_t source : order)
        names.Items.push_back(JsonText(Utf8(NameOf(f.Records[static_cast<std::size_t>(source)]))));
    return names;
}

JsonValue ListJson(const BoardFacts& f) {
    JsonValue list = JsonObject();
    SetMember(list, "present", JsonFlag(f.ListThere));
    SetMember(list, "accepted", JsonFlag(f.ListAccepted));
    JsonValue faults = JsonArray();
    if (f.ListThere && !f.ListAccepted)
        for (const ListFault& fault : Run.ListFaults) {
            JsonValue entry = JsonObject();
            SetMember(entry, "line", fault.Line > 0 ? JsonNumber(static_cast<long long>(fault.Line)) : JsonNull());
            SetMember(entry, "text", JsonText(Utf8(fault.Text)));
            faults.Items.push_back(std::move(entry));
        }
    SetMember(list, "faults", std::move(faults));
    SetMember(list, "order", f.ListAccepted ? NamesJson(f, f.Sources) : JsonNull());
    SetMember(list, "matches", Json(f.ListMatches));
    return list;
}

// What stands at one of the board's other level-file names: its size, what
// it is, and its whole records where it is a regular file.
JsonValue FileStateJson(const LevelFileState& state) {
    JsonValue file = JsonObject();
    SetMember(file, "bytes", JsonNumber(state.Bytes));
    SetMember(file, "kind", JsonText(state.Readable ? "a regular file" : state.Kind));
    SetMember(file, "records", state.Readable ? JsonNumber(state.WholeRecords) : JsonNull());
    return file;
}

JsonValue LeftoverJson(const BoardFacts& f) {
    if (!f.Leftover.Present) return JsonNull();
    JsonValue left = FileStateJson(f.Leftover);
    SetMember(left, "whole", JsonFlag(f.Leftover.Whole));
    SetMember(left, "same_levels_as", Json(f.LeftoverHolds));
    SetMember(left, "copy_of", Json(f.LeftoverCopy));
    JsonValue names = JsonArray();
    for (const std::string& record : f.Leftover.Records) names.Items.push_back(JsonText(Utf8(NameOf(record))));
    SetMember(left, "names", std::move(names));
    return left;
}

// SECLEVEL.OL$, the original a run keeps under that name until its new
// SECLEVEL.DAT stands and it can take SECLEVEL.OLD's: null, or what it is
// and what the next run that writes does with it.
JsonValue KeptJson(const BoardFacts& f) {
    if (!f.Kept.Present) return JsonNull();
    JsonValue kept = FileStateJson(f.Kept);
    SetMember(kept, "second_name_of_seclevel_dat", JsonFlag(f.KeptIsLevelFile));
    SetMember(kept, "next_run",
              JsonText(Board.Kept == KeptOriginal::Finished   ? "makes it SECLEVEL.OLD"
                       : Board.Kept == KeptOriginal::Unproven ? "refuses"
                                                              : "drops it"));
    return kept;
}

// SECLEVEL.DA$, what SECLEVEL.DAT held when a replace that keeps it put a
// new file in its place (where names are not traded in one step), left by a
// run stopped before it was checked: null, or what it is and what the next
// run that writes does with it.
JsonValue TakenOutJson(const BoardFacts& f) {
    if (!f.Out.Present) return JsonNull();
    JsonValue out = FileStateJson(f.Out);
    SetMember(out, "next_run", JsonText(Board.Out == TakenOut::Original ? "drops it" : "refuses"));
    return out;
}

void PrintJson(const BoardFacts& f) {
    JsonValue doc = JsonObject();
    // The document's form: raised whenever a member changes its meaning or goes.
    SetMember(doc, "format", JsonNumber(1));
    SetMember(doc, "board", JsonText(Utf8(Wildcat.BoardName)));
    SetMember(doc, "directory", JsonText(HostPath(Wildcat.DataDir)));
    SetMember(doc, "record_size", JsonNumber(Wildcat.RecordSize));
    JsonValue levels = JsonArray();
    for (std::size_t n = 0; n < f.Records.size(); ++n) {
        JsonValue level = JsonObject();
        SetMember(level, "place", JsonNumber(static_cast<long long>(n) + 1));
        SetMember(level, "name", JsonText(Utf8(NameOf(f.Records[n]))));
        SetMember(level, "record", JsonNumber(static_cast<long long>(n)));
        levels.Items.push_back(std::move(level));
    }
    SetMember(doc, "levels", std::move(levels));
    SetMember(doc, "after_sort", NamesJson(f, f.Sorted));
    SetMember(doc, "list", ListJson(f));
    JsonValue old = JsonObject();
    SetMember(old, "present", JsonFlag(f.Old.Present));
    SetMember(old, "same_levels", JsonFlag(f.OldSame));
    SetMember(old, "matches", JsonFlag(f.OldInOrder));
    SetMember(doc, "old", std::move(old));
    SetMember(doc, "leftover", LeftoverJson(f));
    SetMember(doc, "kept", KeptJson(f));
    SetMember(doc, "taken_out", TakenOutJson(f));
    std::string text;
    WriteJson(doc, 0, text);
    platform::PrintOutput(text + "\n");
}

void PrintList(const BoardFacts& f) {
    if (!f.ListThere) return Print("List:         no SECLEVEL.LST in the current directory");
    if (!f.ListAccepted) {
        Print("List:         SECLEVEL.LST in the current directory would be refused: " + Run.FormatFault);
        for (std::size_t n = 1; n < Run.ListFaults.size(); ++n)
            Print("              and " + ListFaultLine(Run.ListFaults[n]));
        return;
    }
    Print("List:         SECLEVEL.LST in the current directory would be accepted");
    if (f.ListMatches && *f.ListMatches == "now")
        Print("              its order is SECLEVEL.DAT's now: following it changes nothing");
    else if (f.ListMatches)
        Print(
            "              its order is SECLEVEL.OLD's, the order before the last run: following it would undo "
            "that run");
}

std::string BackupLine(const BoardFacts& f) {
    const LevelFileState& old = f.Old;
    if (!old.Present) return "no SECLEVEL.OLD";
    if (!old.Readable) return "SECLEVEL.OLD is " + old.Kind + ", not a regular file";
    if (!old.Whole) return "SECLEVEL.OLD is " + std::to_string(old.Bytes) + " bytes, not a whole number of records";
    if (f.OldInOrder) return "SECLEVEL.OLD holds the same levels in the same order";
    if (f.OldSame) return "SECLEVEL.OLD holds the same levels in another order: --undo would bring it back";
    return "SECLEVEL.OLD holds other levels (" +
           Count(static_cast<long long>(old.Records.size()), "record", "records") + "): --undo would bring those back";
}

std::string KeptLine(const BoardFacts& f) {
    const LevelFileState& kept = f.Kept;
    if (!kept.Readable) return "SECLEVEL.OL$ is " + kept.Kind + ": the next run that writes refuses it";
    const std::string records = Count(kept.WholeRecords, "whole record", "whole records");
    switch (Board.Kept) {
    case KeptOriginal::SecondName:
        if (f.KeptIsLevelFile)
            return "SECLEVEL.OL$, a second name of SECLEVEL.DAT left by a run stopped before its job stood: the next "
                   "run that writes drops it";
        return "SECLEVEL.OL$, a second name of SECLEVEL.OLD: the next run that writes drops it";
    case KeptOriginal::RolledBack:
        return "SECLEVEL.OL$, the original of a run stopped before its job stood, as SECLEVEL.DAT still is (" +
               records + "): the next run that writes drops it";
    case KeptOriginal::Finished:
        return "SECLEVEL.OL$, the levels before a run stopped just after its job stood (" + records +
               "): the next run that writes makes it SECLEVEL.OLD";
    default:
        return "SECLEVEL.OL$, " + std::to_string(kept.Bytes) + " bytes (" + records +
               "), not proven a stopped run's by SECLEVEL.JOB: the next run that writes refuses it";
    }
}

std::string LeftoverLine(const BoardFacts& f) {
    const LevelFileState& left = f.Leftover;
    if (!left.Present) return "no SECLEVEL.$$$";
    if (!left.Readable) return "SECLEVEL.$$$ is " + left.Kind;
    std::string line = "SECLEVEL.$$$ from a stopped run: " + std::to_string(left.Bytes) + " bytes, ";
    if (!left.Whole) return line + "not a whole number of records";
    line += Count(static_cast<long long>(left.Records.size()), "whole record", "whole records");
    const std::string file = [&] {
        const auto& which = f.LeftoverCopy ? f.LeftoverCopy : f.LeftoverHolds;
        return which ? std::string(*which == "now" ? "SECLEVEL.DAT" : "SECLEVEL.OLD") : std::string();
    }();
    if (f.LeftoverCopy) return line + ", a copy of " + file;
    if (f.LeftoverHolds) return line + ", the levels of " + file + " in another order";
    return line + ", levels found in neither";
}

std::string TakenOutLine(const BoardFacts& f) {
    const LevelFileState& out = f.Out;
    if (!out.Readable) return "SECLEVEL.DA$ is " + out.Kind + ": the next run that writes refuses it";
    const std::string records = Count(out.WholeRecords, "whole record", "whole records");
    if (Board.Out == TakenOut::Original)
        return "SECLEVEL.DA$, the original a stopped run took out of SECLEVEL.DAT, kept elsewhere too (" + records +
               "): the next run that writes drops it";
    return "SECLEVEL.DA$, " + std::to_string(out.Bytes) + " bytes (" + records +
           "), not proven a stopped run's original by SECLEVEL.JOB: the next run that writes refuses it";
}

void PrintAsText(const BoardFacts& f) {
    Print("Board:        " + platform::ShownText(Wildcat.BoardName));
    Print("Directory:    " + HostPath(Wildcat.DataDir));
    Print("Record size:  " + std::to_string(Wildcat.RecordSize) + " bytes");
    Print("Levels:       " + std::to_string(Run.KeyCount));
    PrintList(f);
    Print("Backup:       " + BackupLine(f));
    Print("Leftover:     " + LeftoverLine(f));
    if (f.Kept.Present) Print("Kept:         " + KeptLine(f));
    if (f.Out.Present) Print("Taken out:    " + TakenOutLine(f));
    Print("");
    std::string heading = "Place  Now         After [A]";
    if (f.ListAccepted) heading += "   After the list";
    Print(heading);
    for (std::size_t n = 0; n < f.Now.size(); ++n) {
        char place[24];
        std::snprintf(place, sizeof place, "%5zu", n + 1);
        std::string row = std::string(place) + "  " + platform::ShownText(f.Now[n]) + "  " +
                          platform::ShownText(f.Now[static_cast<std::size_t>(f.Sorted[n])]);
        // The list names the records by number; the name is the record's own.
        if (f.ListAccepted) row += "  " + platform::ShownText(f.Now[static_cast<std::size_t>(f.Sources[n])]);
        Print(row);
    }
}

} // namespace

void ShowBoard(bool json) {
    const BoardFacts facts = GatherFacts();
    if (json)
        PrintJson(facts);
    else
        PrintAsText(facts);
    if (facts.ListThere && !facts.ListAccepted) Run.ExitStatus = 1;
}
