#pragma once
// The numbers the program's steps answer with, all in one place: the service
// words of the file and directory services, the run-time error numbers, and
// the key table's result codes. Every room above refers to them by name. A
// failure of the host's files gives its service word and its run-time number
// by its kind alone (platform/failure.h: WordOf, RunTimeNumberOf); the
// outcomes a caller tells apart beside them (a lock held by another, a name
// another file has taken) are kinds of their own, not numbers.

#include <cstdint>

// Service words (the ECode convention): 0 done; 1-15 a device error code;
// 256 + n where DOS would refuse the call with error code n.
namespace ServiceWord {
constexpr int Done = 0;
constexpr int DriveNotReady = 2;
constexpr int GeneralFailure = 12; // a host I/O error
constexpr int DosRefusal = 256;    // + the DOS error code
constexpr int InvalidFunction = DosRefusal + 1;
constexpr int FileNotFound = DosRefusal + 2;   // 258
constexpr int PathNotFound = DosRefusal + 3;   // 259
constexpr int TooManyOpen = DosRefusal + 4;    // 260
constexpr int AccessDenied = DosRefusal + 5;   // 261
constexpr int InvalidHandle = DosRefusal + 6;  // 262
constexpr int InvalidAccess = DosRefusal + 12; // 268
constexpr int InvalidDrive = DosRefusal + 15;  // 271
constexpr int DiskFull = DosRefusal + 39;      // 295
constexpr int FileExists = DosRefusal + 80;    // 336
constexpr int TwoSpellings = DosRefusal + 100; // 356: a name two entries match ignoring case, neither exactly
} // namespace ServiceWord

// Run-time error numbers, as the error trap shows them.
namespace RunError {
constexpr int IllegalFunction = 5; // an argument out of range
constexpr int OutOfMemory = 7;
constexpr int BadFileNumber = 52;
constexpr int FileNotFound = 53;
constexpr int BadFileMode = 54;
constexpr int DeviceIo = 57;
constexpr int FileExists = 58;
constexpr int DiskFull = 61;
constexpr int InputPastEnd = 62;
constexpr int BadFileName = 64;
constexpr int TooManyFiles = 67;
constexpr int PermissionDenied = 70; // the first of the disk errors, each with a text of its own
constexpr int DiskNotReady = 71;
constexpr int DiskMediaError = 72;
constexpr int RenameAcrossDisks = 74;
constexpr int PathFileAccessError = 75;
constexpr int PathNotFound = 76;
} // namespace RunError

// The key table's result codes (ECode of ManageTable, PutEntry, GetEntry,
// SortEntries).
namespace TableCode {
constexpr std::uint16_t Done = 0;
constexpr std::uint16_t NoMemory = 1;
constexpr std::uint16_t TableInUse = 2;
constexpr std::uint16_t BadTable = 3;
constexpr std::uint16_t ReleaseRefused = 5;
constexpr std::uint16_t NoBudget = 6;
constexpr std::uint16_t BadCapacity = 7;
constexpr std::uint16_t BadEntry = 8;
constexpr std::uint16_t NoRoom = 10;
constexpr std::uint16_t BadAction = 65535;
} // namespace TableCode
