#pragma once
// The runs without a screen: the same load, sort, list check and rewrite as
// the screen run, with the console silent (nothing drawn, no pauses, no
// beeps). Each reports one line on standard output when it is done, and a
// failure as one line "lvlorder: ..." on standard error (exit status 1), with
// the board's SECLEVEL.DAT whole.

#include <cstdint>
#include <string>
#include <vector>

#include "run/board_steps.h"
#include "run/list_match.h"

// The host path a DOS path names, for the lines the modes print (the DOS
// path itself where it names none).
std::string HostPath(const std::string& dosPath);

// One line on standard output, with what came from outside made visible.
void Print(const std::string& line);

// A count and its noun: "1 level", "2 levels".
std::string Count(long long n, const char* one, const char* many);

// How many places of an order (the record for each place) hold another
// record than they hold now.
long long Moved(const std::vector<std::int32_t>& sources);

// --show: the board and its levels now, after [A] and after the list in the
// current directory, what SECLEVEL.OLD holds and a SECLEVEL.$$$ left by a
// stopped run; nothing is changed. With json, the same as one JSON document.
// Exit status 1 when the list there would be refused.
void ShowBoard(bool json = false);

// The board found (MAKEWILD.DAT read, version 4, the lock taken when the job
// writes: LockedForWriting) and SECLEVEL.DAT checked: a regular file of one name, a whole
// number of records, at most 1000. Refuses (exit status 1) otherwise.
void FindBoard(BoardUse use);

// The table filled from SECLEVEL.DAT itself, read only.
void LoadFromLevelFile();

// With dryRun the jobs below do every check the real job does, print what
// would change (each level that moves, its place now and after; the files
// made or replaced) and change nothing, the lock included. A job whose
// order is the one SECLEVEL.DAT has says so and touches nothing.

// With json, the plan of the dry run that follows is one JSON document on
// standard output (its job named so), not the text lines.
void PlanInJson(bool json, const char* job);

// --sort: the job of answer A.
void SortWithoutScreen(bool replaceOld, bool dryRun = false);

// --apply FILE: the list-driven rewrite from FILE ("-": standard input); a
// refused list changes nothing.
void ApplyWithoutScreen(const std::string& listFile, bool replaceOld, bool dryRun = false);

// The loaded levels rewritten in this order (the record numbers now, in the
// new order), as --apply does it; from names the order's source.
void ApplyOrder(const std::vector<std::int32_t>& sources, bool replaceOld, bool dryRun, const std::string& from);

// --undo: SECLEVEL.DAT and SECLEVEL.OLD trade places.
void UndoLastRun(bool dryRun = false);

// SECLEVEL.OLD is a regular file of SECLEVEL.DAT's own bytes (or a second
// name of it), once SECLEVEL.DAT is open (FindBoard): replacing it loses
// nothing.
bool OldIsACopyOfTheLevels();

// The whole records of a level file of the board, and their names (blank-padded to 10).
std::vector<std::string> RecordsOf(const std::string& levelFile);
std::vector<std::string> NamesOf(const std::string& levelFile);

// A refused list (ReadAndMatchList false): every fault on standard error,
// "lvlorder: FILE:LINE: why", exit status 1.
[[noreturn]] void RefuseList();
// One fault of the list as the modes name it ("dup.lst:14: ...").
std::string ListFaultLine(const ListFault& fault);

// A failure of a run without a screen: its line on standard error, exit status 1.
void ReportFailureWithoutScreen();
