#pragma once

#include "platform/failure.h"

// Whether the load writes a fresh SECLEVEL.LST (header and one line a level).
enum class FreshList { Written, NotWritten };

// The records of SECLEVEL.DAT (OldChannel, checked as LevelFacts) into the key
// table in their order, one key a record (the name and the record number),
// and, where list is Written, a fresh SECLEVEL.LST in the current directory.
// SECLEVEL.DAT found changed since the check ends the run (WarnChanged); a
// size that is not a whole number of records is the size-mismatch screen.
void LoadLevels(FreshList list);

// The fresh list, written whole, takes its name: what it holds back written
// and synced, then renamed over SECLEVEL.LST. Until then it stands under
// ListWorkName, which the exit takes away: a list that could not be written
// whole is never left as SECLEVEL.LST.
void PutListInPlace();

// A failure of an operation on the order list (none: nothing happens): the
// run-time error, and on the failure screen (row 20) the list named with the
// reason, as a run without a screen says them.
void CheckListOperation(const platform::Failure& why);
