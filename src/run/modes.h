#pragma once
// The runs without a screen: the same load, sort, list check and rewrite as
// the screen run, with the console silent (nothing drawn, no pauses, no
// beeps). Each reports one line on standard output when it is done, and a
// failure as one line "lvlorder: ..." on standard error (exit status 1), with
// the board's SECLEVEL.DAT whole.

#include <string>

#include "run/list_match.h"

// --show: the board and its levels now, after [A] and after the list in the
// current directory; nothing is changed. Exit status 1 when the list there
// would be refused.
void ShowBoard();

// --sort: the job of answer A.
void SortWithoutScreen(bool replaceOld);

// --apply FILE: the list-driven rewrite from FILE; a refused list changes nothing.
void ApplyWithoutScreen(const std::string& listFile, bool replaceOld);

// --undo: SECLEVEL.DAT and SECLEVEL.OLD trade places.
void UndoLastRun();

// A refused list (ReadAndMatchList false): every fault on standard error,
// "lvlorder: FILE:LINE: why", exit status 1.
[[noreturn]] void RefuseList();
// One fault of the list as the modes name it ("dup.lst:14: ...").
std::string ListFaultLine(const ListFault& fault);

// A failure of a run without a screen: its line on standard error, exit status 1.
void ReportFailureWithoutScreen();
