#pragma once
// Whether the load writes a fresh SECLEVEL.LST (header and one line a level).
enum class FreshList { Written, NotWritten };

// The records of SECLEVEL.DAT (OldChannel, checked as LevelFacts) into the key
// table in their order, one key a record (the name and the record number),
// and, where list is Written, a fresh SECLEVEL.LST in the current directory.
// SECLEVEL.DAT found changed since the check ends the run (WarnChanged); a
// size that is not a whole number of records is the size-mismatch screen.
void LoadLevels(FreshList list);
