#pragma once
// The host's files, directories and environment, seen the way DOS shows them.
//
// Drive C: is the host file system, its root the host's "/"; the current drive
// is always C: (number 3) and every other drive letter names a drive that does
// not exist. A DOS path C:\A\B names the host path /A/B; each component is
// matched against its directory's entries: the exact spelling if there is one,
// else the first entry (in byte order) equal to it ignoring ASCII case. A last
// component that does not exist keeps the spelling given, so new files are made
// as named. A path without a drive is taken from the current directory, one that
// begins with a backslash from the root; "C:" alone and "C:NAME" are relative to
// the current directory as well.
//
// Result words come in two kinds, as on DOS:
//  - service words (the ECode convention): 0 done; 1-15 a device error code
//    (12, general failure, for a host I/O error); 256 + n when DOS would refuse
//    the call with error code n: 258 file not found, 259 path not found, 260 too
//    many open files, 261 access denied, 262 invalid handle, 268 invalid access
//    code, 271 invalid drive;
//  - run-time error numbers (0 done) for the text files, renames and deletes:
//    53 file not found, 76 path not found, 70 permission denied, 58 file already
//    exists, 74 rename across disks, 61 disk full, 57 device I/O error, 67 too
//    many files, 64 bad file name, 62 input past end, 75 anything else.
// Interrupted system calls are retried. No call throws.

#include <string>

namespace platform {

// The version of DOS being run, major * 100 + minor: 500 here.
int DosVersion();

// The current drive counted from 1 (1 = A): always 3 here.
int CurrentDrive();

// The host path named by a DOS path, by the matching rules above. Service word.
int ResolveDosPath(const std::string& dosPath, std::string& hostPath);

// --- Handles (service words). A handle is never 0 and never one of 1-4.

// Creates the file, or truncates an existing one to length 0; open for reading
// and writing, position 0. attributes 0 is an ordinary file. On failure the
// handle is left as it was.
int CreateFile(const std::string& dosPath, int attributes, int& handle);

// Opens an existing file. openMode's low three bits are the access code
// (0 read, 1 write, 2 read and write; anything else 268); the sharing bits
// above them have no host equivalent and are accepted as given.
int OpenFile(const std::string& dosPath, int openMode, int& handle);

// Closes a handle (262 when it is not open).
int CloseFile(int handle);

// Moves the file position: method 0 from the start, 1 from the current
// position, 2 from the end. position receives the new position.
int SeekFile(int handle, long long distance, int method, long long& position);

// Reads or writes up to count bytes at the current position; count receives
// the number moved. Reading at the end gives count 0 and 0. On failure count
// keeps its value.
int ReadFile(int handle, unsigned char* buffer, unsigned& count);
int WriteFile(int handle, const unsigned char* buffer, unsigned& count);

// Makes what was written to the handle durable (fsync).
int SyncFile(int handle);

// Gives the open file the permission bits of the file named by modelDosPath.
int CopyPermissions(const std::string& modelDosPath, int handle);

// --- Directories and environment.

// Number of entries of a directory that match a name or a pattern (DOS
// wildcards * and ?, ignoring case), of every type; "." and ".." are not
// counted. Any trouble (no such directory, bad drive) counts as 0.
int CountEntries(const std::string& dosPattern);

// 0 when a regular file of that name exists, else a service word (258 when the
// file is not there, 259 when the directory is not, 271 for a bad drive).
int FindFile(const std::string& dosPath);

// The host's working directory in DOS form, without drive and without leading
// backslash ("srv\bbs\wc"; empty at the root). Service word.
int CurrentDirectory(std::string& directory);

// The PATH variable as DOS would hold it: a host value holding a ';' as it
// stands; otherwise split at ':', empty entries dropped, "/x/y" written
// "C:\x\y" (case kept, a trailing "/" kept as a trailing "\"), a relative entry
// with its "/" turned to "\", joined with ';'. False when PATH is not set.
bool GetPathVariable(std::string& value);

// --- Run-time file operations (run-time error numbers).

// Renames a file; 58 when the new name exists already.
int RenameFile(const std::string& fromDosPath, const std::string& toDosPath);

// Deletes a file; 53 when it is not there.
int DeleteFile(const std::string& dosPath);

// Makes the directory entries of the directory holding the file durable.
int SyncDirectory(const std::string& dosPathInIt);

// Sequential text files, as the BASIC run-time kept them. A channel is a small
// number of this layer's own.
int CreateTextFile(const std::string& dosPath, int& channel);
int OpenTextFile(const std::string& dosPath, int& channel);
// Writes the bytes of line followed by CR LF.
int WriteTextLine(int channel, const std::string& line);
// Reads the next line without its end: CR LF, LF or CR ends a line, and a
// Ctrl-Z ends the file. 62 when no line is left.
int ReadTextLine(int channel, std::string& line);
// True when no line is left to read.
bool TextFileAtEnd(int channel);
int CloseTextFile(int channel);
// Closes every text file still open; never fails.
void CloseAllTextFiles();

// A short description of the most recent host failure ("No space left on
// device, writing /srv/bbs/wc/SECLEVEL.DAT"), for the failure screen.
std::string LastFailureText();

} // namespace platform
