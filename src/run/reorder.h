#pragma once
#include <cstdint>
#include <string>
#include <vector>
[[noreturn]] void ChooseReorder();
// The level keys in the table put in name order (each key's first 10 bytes).
void SortLevelKeys();
void SortAndRewrite();
void RewriteFromList();
// Reads the list at Run.ListPath and checks it whole against the table;
// sources gets the record numbers in list order. False (with FormatError and
// FormatFault set) when the list breaks its rules; nothing is written.
bool ReadAndMatchList(std::vector<std::int32_t>& sources);
// Writes the records of SECLEVEL.OLD in that order to the new file.
void RewriteInOrder(const std::vector<std::int32_t>& sources);
// The level name stored in an entry of the table, blank-padded to 10.
std::string LevelName(std::uint16_t entryNumber);
std::string GetLevelKey(std::uint16_t entryNumber);
// With replace: finishes the new file (where no rewrite filled it, with the
// loaded records in their own order), syncs it and puts it in SECLEVEL.DAT's
// place, the original then in SECLEVEL.OLD's. Without, where a SECLEVEL.OLD
// stood: SECLEVEL.DAT stays as it is and the new file goes
// (KeepLevelFileAsItIs); where none stood, as with. Either way only once
// SECLEVEL.DAT is found as the run loaded it.
void CloseRecordChannels(bool replace);
