#pragma once
// The steps that take the board's level files through a run. SECLEVEL.DAT is
// whole at every instant: it is not touched until the new file, built under
// its own name, takes its place in one rename (CloseRecordChannels).

#include <cstdint>
#include <string>

#include "platform/dos_platform.h"

// The presence test: an entry of that name (with no NUL of its own) exists.
bool FileIsPresent(const std::string& path);

// The three-tone warning, the text on row 12, a 2-second pause, the exit.
// Without a screen: a refusal (RefuseBoardFile).
[[noreturn]] void WarnAndExit(const std::string& text);

// The failure screen with a text of its own (ErrorText), for a board file
// the run cannot work on. Nothing has been changed by then.
[[noreturn]] void RefuseBoardFile(const std::string& text);

// DatPath, OldPath and NewPath behind DataDir.
void SetBoardPaths();

// One lvlorder at a time on a board: the lock of the board's directory, held
// to the exit; a second run changes nothing.
void LockBoard();

// SECLEVEL.DAT must be a regular file of one name; the files the run makes
// take its spelling. Returns what was found of SECLEVEL.DAT.
platform::FileFacts CheckLevelFile();

// SECLEVEL.OLD gets the original records, whole from the moment it exists.
void KeepOriginal();

// A record channel on path, opened with action (OpenForReading, CreateTruncating,
// OpenForUpdate) in the sharing mode of ShareFlag; a failure goes to the trap.
void OpenBoardChannel(std::uint16_t action, const std::string& path, std::uint16_t& channel);

// OldChannel on SECLEVEL.OLD, then CreateNewFile.
void OpenRecordChannels();

// DatChannel on a new file under NewPath, with SECLEVEL.DAT's owner, group
// and mode.
void CreateNewFile();
