#pragma once
// The record moves of a run: the keys sorted or matched with the list, and the
// records of SECLEVEL.DAT copied to the new file in the order chosen.
#include <cstdint>
#include <string>
#include <vector>
// The menu of a run without a list: [A] sorts and rewrites, [M] leaves the
// fresh SECLEVEL.LST to be edited, [Q] cancels; the job is ended either way
// (CloseRecordChannels).
void ChooseReorder();
// The level keys in the table put in name order (each key's first 10 bytes).
void SortLevelKeys();
// The keys sorted, then every record written to the new file in that order,
// each step's status on the screen ("Sorting Security Levels", "Updating
// SECLEVEL.DAT file").
void SortAndRewrite();
// SECLEVEL.LST read and checked whole (ReadAndMatchList), then,
// where it is taken, the records written in its order (RewriteInOrder); a
// refused list leaves FormatError and FormatFault set and nothing written.
void RewriteFromList();
// Where a list may be read from: SECLEVEL.LST as the screen run wrote it (a
// regular file of code page 437 lines), or anywhere that can be read (a pipe,
// "-" standard input), its lines in the terminal's character set (--apply).
enum class ListSource { LevelList, Anywhere };
// Reads the list at listPath and checks it whole against the table; sources
// gets the record numbers in list order. False (with FormatError and
// FormatFault set) when the list breaks its rules; nothing is written.
bool ReadAndMatchList(const std::string& listPath, ListSource from, std::vector<std::int32_t>& sources);
// Writes the records of SECLEVEL.OLD in that order to the new file.
void RewriteInOrder(const std::vector<std::int32_t>& sources);
// The level name stored in an entry of the table, blank-padded to 10.
std::string LevelName(std::uint16_t entryNumber);
// The whole key (name and record number) of an entry of the table.
std::string GetLevelKey(std::uint16_t entryNumber);
// The table's entries 1 to KeyCount, in entry order: each one's padded name
// and the record number it came from, as the list matcher takes them.
struct TableLevels {
    std::vector<std::string> Names;
    std::vector<std::int32_t> Records;
};
TableLevels ReadTableLevels();
// With replace: finishes the new file (where no rewrite filled it, with the
// loaded records in their own order) and commits the job (CommitJob). Without,
// where a SECLEVEL.OLD stood: SECLEVEL.DAT stays as it is and the new file
// goes (KeepLevelFileAsItIs); where none stood, as with.
void CloseRecordChannels(bool replace);
