#pragma once
// The host's files, directories and environment, seen the way DOS shows them.
//
// On a POSIX host drive C: is the host file system, its root the host's "/";
// the current drive is always C: (number 3) and every other drive letter names
// a drive that does not exist. On Windows every drive is the host's drive of
// that letter and the current drive is the working directory's.
// A DOS path C:\A\B names the host path /A/B (on Windows C:/A/B); each component is
// matched against its directory's entries: the exact spelling if there is one,
// else the one entry equal to it ignoring ASCII case; where two or more are and
// none is exact, the path is refused (a failure of kind TwoSpellings, its
// words naming both). A last component that does not exist keeps the
// spelling given, so new files are made as named. A path without a drive is taken from the current
// directory, one that begins with a backslash from the root; "C:" alone and
// "C:NAME" are relative to the current directory as well.
//
// A DOS path that has named a file (found, created, renamed to) names that same
// host file for the rest of the run, even once it is gone; the current
// directory and a directory found along PATH name the host directory found,
// whatever other spellings of it stand beside it.
//
// Only regular files are opened: a directory, FIFO, device or socket at a name
// is refused at once (opens never block), and a file is created or written
// only where no symbolic link stands at its name and it has no second name.
//
// Every call that can fail returns a platform::Failure (platform/failure.h):
// none when it is done, else what failed, with the host's words for it. The
// DOS services above make their service words of it (WordOf); the error
// trap its run-time number (RunTimeNumberOf). Each call below names the
// kinds a caller tells apart.
// Interrupted system calls are retried. No call throws.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace platform {

// The version of DOS being run, major * 100 + minor: 500 here.
int DosVersion();

// The current drive counted from 1 (1 = A): 3 on a POSIX host.
int CurrentDrive();

// The host path named by a DOS path, by the matching rules above.
Failure ResolveDosPath(const std::string& dosPath, std::string& hostPath);

// --- Handles. A handle is never 0 and never one of 1-4.

// Creates the file, or truncates an existing one to length 0; open for reading
// and writing, position 0. attributes 0 is an ordinary file. On failure the
// handle is left as it was.
Failure CreateFile(const std::string& dosPath, int attributes, int& handle);

// Opens an existing file. openMode's low three bits are the access code
// (0 read, 1 write, 2 read and write; anything else BadAccess); the sharing bits
// above them have no host equivalent and are accepted as given.
Failure OpenFile(const std::string& dosPath, int openMode, int& handle);

// Closes a handle (BadDescriptor when it is not open).
Failure CloseFile(int handle);

// Moves the file position: method 0 from the start, 1 from the current
// position, 2 from the end. position receives the new position.
Failure SeekFile(int handle, long long distance, int method, long long& position);

// Reads or writes up to count bytes at the current position; count receives
// the number moved, and the position moves past them. Reading at the end
// gives count 0 and 0; a full disk shows as a smaller count; writing 0 bytes
// cuts the file at the position. On failure count keeps its value.
Failure ReadFile(int handle, unsigned char* buffer, unsigned& count);
Failure WriteFile(int handle, const unsigned char* buffer, unsigned& count);

// The same at a position from the start: a move there and a read or write, in
// one call.
Failure ReadFileAt(int handle, long long position, unsigned char* buffer, unsigned& count);

// A SHA-256 digest taken a part at a time, by the host's own library: begun,
// given the bytes in any parts, ended with its 64 lower-case hexadecimal
// digits (or the failure of the host's library, which should never be).
using host::DigestRoom;
void BeginDigest(DigestRoom& room);
void AddToDigest(DigestRoom& room, const unsigned char* bytes, std::size_t count);
Failure EndDigest(DigestRoom& room, std::string& digest);
Failure WriteFileAt(int handle, long long position, const unsigned char* buffer, unsigned& count);

// Copies count bytes from fromPosition of one file to toPosition of another;
// moved receives the bytes copied, fewer than count only where the source
// ends, and each position moves past them. The bytes go from file to file in
// the host (copy_file_range), or through a buffer where the file systems
// cannot. Gathered, the copy may be held back (the source's pages, taken
// at once into a pipe), to go to the disk in one write with the copies to the
// places that follow it: it is written when a copy comes that does not
// follow it or the pipe is full, and before anything else is done with the
// file (a read, a write, a move, a copy from it, a sync, a close). Whichever
// call writes it reports a failure to: a disk that takes it only in part is
// full (NoSpace). On failure moved keeps its value.
enum class CopyMode {
    AtOnce,   // written before the call returns
    Gathered, // may be held back and written with the copies that follow it
};
Failure CopyFileBytes(int fromHandle, long long fromPosition, int toHandle, long long toPosition, long long count,
                      long long& moved, CopyMode mode);

// Makes what was written to the handle durable (fsync).
Failure SyncFile(int handle);

// Gives the open file the owner and group of the file open on modelHandle
// (where the process may: otherwise it keeps its own), its permission bits
// without set-user-ID and set-group-ID, and its extended attributes (the
// ACL among them) that the process may read and set. Where the file system
// keeps no owners, permissions or attributes, the file has what it gives.
Failure CopyOwnership(int modelHandle, int handle);

// Creates a new file, open for reading and writing, readable and writable
// by the process's user alone: Exists when anything stands at the name.
Failure CreateNewFile(const std::string& dosPath, int& handle);

// --- Directories and environment.

// Number of entries of a directory that match a name or a pattern (DOS
// wildcards * and ?, ignoring case), of every type; "." and ".." are not
// counted. Any trouble (no such directory, bad drive) counts as 0, but for a
// directory that cannot be listed for want of descriptors or memory: then 0
// and why says so.
int CountEntries(const std::string& dosPattern, Failure& why);

// None when a regular file of that name exists, else why not (NotFound when
// the file is not there, NotADirectory when the directory is not, BadDrive
// for a bad drive). The directory of a file found is held open from this
// look on (HoldDirectory).
Failure FindFile(const std::string& dosPath);

// The host's working directory in DOS form, without drive and without leading
// backslash ("srv\bbs\wc"; empty at the root), held open from here on, opened
// as ".".
Failure CurrentDirectory(std::string& directory);

// The PATH variable as DOS would hold it: on Windows, or a host value holding
// a ';', as it stands; otherwise split at ':', empty entries dropped, "/x/y" written
// "C:\x\y" (case kept, a trailing "/" kept as a trailing "\"), a relative entry
// with its "/" turned to "\", joined with ';'. False when PATH is not set.
bool GetPathVariable(std::string& value);

// --- Run-time file operations.

// Deletes a file; NotFound when it is not there.
Failure DeleteFile(const std::string& dosPath);

// Makes the directory entries of the directory holding the file durable.
Failure SyncDirectory(const std::string& dosPathInIt);

// Sequential text files, as the BASIC run-time kept them. A channel is a small
// number of this layer's own.
Failure CreateTextFile(const std::string& dosPath, int& channel);
Failure OpenTextFile(const std::string& dosPath, int& channel);
// Writes the bytes of line followed by CR LF. The lines are held back and
// written 4 KiB at a time: a failure to write them is reported by the
// WriteTextLine or the CloseTextFile that writes them.
Failure WriteTextLine(int channel, const std::string& line);
// Reads the next line without its end: CR LF, LF or CR ends a line, and a
// Ctrl-Z ends the file. InputPastEnd when no line is left. A line longer than limit
// comes back as its first limit + 1 bytes, and the rest of it is not read.
Failure ReadTextLine(int channel, std::string& line, std::size_t limit);
// True when no line is left to read.
bool TextFileAtEnd(int channel);
Failure CloseTextFile(int channel);
// Writes what a text file open for writing holds back and makes it durable
// (fsync), so that it can take another file's name whole.
Failure SyncTextFile(int channel);
// Closes every text file still open, with what they hold back; never fails.
void CloseAllTextFiles();

// --- The board's files as a whole.

// What stands at a name, the name itself looked at (a symbolic link is not
// followed); a name with nothing there is no failure.
struct FileFacts {
    bool Exists = false;
    bool Regular = false; // a regular file
    bool SymbolicLink = false;
    std::string Kind;        // "a regular file", "a FIFO", "a symbolic link", ...
    std::string LinkTarget;  // where a symbolic link points
    unsigned long Links = 0; // names the file has (hard links)
    unsigned long long Device = 0, Inode = 0;
    long long Bytes = 0;
    unsigned long Owner = 0, Group = 0;
    unsigned Mode = 0;                   // the permission bits
    long long Modified = 0, Changed = 0; // the modification and change times, in nanoseconds
    std::string HostPath;                // the host path the name resolves to
};
Failure InspectFile(const std::string& dosPath, FileFacts& facts);

// The board's directory, the one that holds the file, held open: the one
// the run found the file in (the working directory, opened as ".", a
// directory named by DosFormOfDirectory, a PATH directory FindFile found the
// file in), held since that first look, else opened now (a link named on the
// way is followed then, and only then). Every call on a file of a directory
// held goes through that open directory, whatever becomes of the path that
// named it.
Failure HoldDirectory(const std::string& dosPathInIt);

// HoldDirectory, and the exclusive lock of that directory, for the rest of
// the process: HeldByAnother when another process holds it.
Failure LockDirectory(const std::string& dosPathInIt);

// LockDirectory's lock looked at and not held (a dry run): HoldDirectory,
// then the lock taken and let go at once. None also where this process
// holds it; HeldByAnother where another does.
Failure ProbeDirectoryLock(const std::string& dosPathInIt);

// Whether the process may give a new file the owner of the file (it runs
// as root, or as that owner). Where it may not, ownerName is the owner's
// login name (the number where the user database has none); the user
// database is not read otherwise.
bool MayGiveOwner(const FileFacts& facts, std::string& ownerName);

// Whether a new file the process makes in the board's directory can have the
// group of the file: it runs as root, it is a member of that group, or the
// directory (set-group-ID) gives its new files that group. Where it cannot,
// groupName is the group's name (the number where the group database has
// none).
bool MayGiveGroup(const FileFacts& facts, std::string& groupName);

// How a board file is opened: for reading, or for reading and writing.
enum class LevelFileUse { Reading, Writing };

// Opens a board file once, without following a symbolic link at its name,
// for reading, or for Writing for reading and writing (read only where the
// process may not write it), and tells what it is from the open file.
// Something that is not a regular file is not kept open: handle 0, with
// facts saying what stands there (Exists false: nothing). A name its
// directory holds in two spellings or more, one of them exact, is refused as
// where none is: TwoSpellings, its words naming them.
Failure OpenLevelFile(const std::string& dosPath, LevelFileUse use, int& handle, FileFacts& facts);

// What the open file is now.
Failure HandleFacts(int handle, FileFacts& facts);

// Locks the open file for its whole length, to the end of the process: a
// lock of the open file (a write lock where it is open for writing), and an
// exclusive flock. None also where the file system has no locks;
// HeldByAnother when another program holds a lock on it.
Failure LockLevelFile(int handle);

// LockLevelFile's locks looked at and not held (a dry run): taken and let go
// at once: HeldByAnother where another program holds a lock on it.
Failure ProbeLevelFileLock(int handle);

// Gives the file open on fromHandle, found at fromDosPath, a second name
// toDosPath: a hard link, checked to be that file (else it is taken away
// again: ChangedByAnother); where the file system has none, a copy of the
// open file written under viaDosPath, synced, given the file's owner, group,
// mode and attributes, and renamed to toDosPath (never over an existing
// file). The second name holds the whole file from the moment it exists.
Failure LinkOrCopyFile(int fromHandle, const std::string& fromDosPath, const std::string& toDosPath,
                       const std::string& viaDosPath);

// Renames a file, replacing a file at the new name in one step.
Failure ReplaceFile(const std::string& fromDosPath, const std::string& toDosPath);

// Renames a file where nothing stands at the new name (Exists else).
Failure RenameFile(const std::string& fromDosPath, const std::string& toDosPath);

// Trades the files at two names: in one step where the file system can
// (renameat2 with RENAME_EXCHANGE); elsewhere a synced copy of a is made
// under via, b is renamed over a, and the copy renamed to b, so that a names
// a whole file at every instant.
Failure ExchangeFiles(const std::string& aDosPath, const std::string& bDosPath, const std::string& viaDosPath);

// Trades the files at two names of one directory in one step (renameat2
// with RENAME_EXCHANGE), so that what stood at each is still there to be
// looked at: NotSupported where the file system or the host cannot trade
// names (nothing is changed).
Failure TradeFiles(const std::string& aDosPath, const std::string& bDosPath);

// Renames from over to, three names of one directory, keeping the file that
// stood at to under keep (where nothing may stand), in one host call
// (Windows' ReplaceFileW with a backup name), so that what was replaced is
// still there to be looked at: NotSupported where the host has no such call
// (nothing is changed), and on any other failure the names as they were.
Failure ReplaceKeepingFile(const std::string& fromDosPath, const std::string& toDosPath,
                           const std::string& keepDosPath);

// The DOS form ("C:\SRV\BBS") of a host directory, made absolute from the
// working directory; the form names that directory for the rest of the run,
// in whatever case it is written. The directory is opened here, by the path
// as given (a link on the way followed), and every later call on a file in
// it goes through that open directory; where it cannot be opened, such a
// call fails.
Failure DosFormOfDirectory(const std::string& hostDirectory, std::string& dosPath);

// Unless something stands at dosPath already, a file made there is named with
// the letter case of the model's name, letter by letter ("seclevel.dat" gives
// "SECLEVEL.OLD" the spelling "seclevel.old").
Failure SpellLike(const std::string& dosPath, const std::string& modelDosPath);

// Forgets every name bound for the run and lets go of the board lock, as at
// the start of a process.
void ForgetRun();

// Reads a whole list of lines from a file of any kind that can be read, as
// a list given on the command line may be: a regular file, a FIFO, a pipe
// (process substitution) or a terminal; "-" is standard input. With
// regularOnly anything but a regular file is refused, as OpenTextFile
// refuses it (nothing then blocks). Lines end as for ReadTextLine; a line
// longer than limit comes back as its first limit + 1 bytes, and nothing
// after them is read (more is set). At most maxLines lines are taken; with
// more left, more is set. Fails as OpenTextFile does.
Failure ReadTextLines(const std::string& dosPath, bool regularOnly, std::size_t limit, std::size_t maxLines,
                      std::vector<std::string>& lines, bool& more);

// A file for the operator's editor, as crontab -e keeps one: order.txt in a
// directory of its own (mode 0700, made under a name of its own in $TMPDIR,
// else /tmp), the directory held open for the run, so that only the process's
// own user can put anything at the file's name and the file is read back
// through the directory it was made in.
struct PrivateBuffer {
    host::Handle Directory;    // the private directory, open; NoHandle once let go
    std::string DirectoryPath; // its host path
    std::string Path;          // the file's host path, for the editor
    // Whether the buffer is still the run's (not yet removed or kept).
    [[nodiscard]] bool Held() const { return static_cast<bool>(Directory); }
};

// Makes the buffer holding text (mode 0600). Each line of text ends in "\n";
// the file has the host's line ends ("\r\n" on Windows, where editors expect
// them). A $TMPDIR where another account could rename what it holds (see
// host::OthersMayRename) is refused, and named.
Failure CreatePrivateBuffer(const std::string& text, PrivateBuffer& buffer);

// The buffer's file made again at its name, holding text.
Failure RefillPrivateBuffer(PrivateBuffer& buffer, const std::string& text);

// The buffer's lines as ReadTextLines reads a file's: the file opened in the
// private directory, a symbolic link at its name not followed, only a
// regular file taken.
Failure ReadPrivateBuffer(const PrivateBuffer& buffer, std::size_t limit, std::size_t maxLines,
                          std::vector<std::string>& lines, bool& more);

// The buffer's file, whatever else the editor left in the private directory
// (a backup, a swap file), and the directory itself removed; the directory
// let go. Nothing for a buffer let go already.
void RemovePrivateBuffer(PrivateBuffer& buffer);

// The directory let go with the file left where it is, for the operator.
void KeepPrivateBuffer(PrivateBuffer& buffer);

} // namespace platform
