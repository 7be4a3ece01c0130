#pragma once
// The parts of the DOS view of the host's files that its files share: a
// short write's failure, the DOS path parts and the names bound for
// the run, the regular-file opens, and the tables of handles and text files.
// Internal to the platform's DOS file layer (dos_files*.cpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dosview/dos_platform.h"
#include "platform/failure.h"
#include "platform/host/host_calls.h"

namespace platform::dosfiles {

constexpr int DosMajor = 5, DosMinor = 0;
constexpr int DriveC = 3;
constexpr int FirstHandle = 5;
constexpr int LastHandle = 65535; // a handle word is 16 bits
constexpr unsigned char CtrlZ = 0x1A;

using host::ErrorKind;
// The kind of the last host call's failure.
inline ErrorKind LastKind() { return host::LastError().Kind; }

struct DosPathParts {
    char Drive = 0;   // the drive letter the path names (upper case), else 0
    std::string Root; // the host path of that drive's root
    bool Rooted = false;
    bool EndsInSeparator = false; // names a directory, never a file or a pattern
    std::vector<std::string> Parts;
};

// Every transfer is made at the handle's own position (pread, pwrite), so that
// a move is no system call of its own. Copies made with gathering go into a
// pipe of the handle's, as references to the source's pages (splice), and are
// held there, for the places from HeldAt on, until a copy comes that does not
// follow them or the pipe is full, or the handle is used otherwise.
struct OpenHandle {
    host::Handle File;
    std::string Path;
    long long Pos = 0;
    host::Handle Gather[2] = {}; // the pipe, made at the first gathered copy
    long long HeldBytes = 0;
    long long HeldAt = 0;
    bool NoGather = false;    // no pipe to be had, or no splicing: copies go straight through
    bool NoCopyRange = false; // the file system has refused copy_file_range into this file
};

struct TextFile {
    host::Handle File;
    bool Writing = false;
    std::string Path;
    std::string Buffer; // bytes read ahead, or written and not yet on the disk
    std::size_t Pos = 0;
    bool Ended = false; // the host file or a Ctrl-Z has ended it
};

// The handle whose file is this one (the same device and index), or nullptr.
OpenHandle* HandleHolding(const host::FileFacts& file);

// A write the host took only in part, written of wanted bytes with the
// file reaching reached: why, in the host's words where it has them — a
// file-size limit reached, or what it answers when writeRest offers the rest
// once more (a full disk, a quota) —; a full disk where the host gives no
// reason, or no failure when it took the rest after all (dos_files.cpp).
Failure ShortWrite(long long written, long long wanted, const std::string& path, long long reached,
                   const std::function<long long()>& writeRest);
// DOS paths and the names bound for the run (dos_files_paths.cpp).
Failure SplitDosPath(const std::string& dosPath, DosPathParts& out);
std::string JoinHost(const std::string& base, const std::string& name);
std::string HostDirOf(const std::string& path); // the directory that holds a host path
// The host's working directory, however long its name is.
Failure WorkingDirectory(std::string& path);
std::string DirForListing(const std::string& base);
void BindParts(const DosPathParts& dos, std::size_t count, const std::string& hostPath);
void ForgetBindings(); // every name bound for the run forgotten
Failure Resolve(const std::string& dosPath, std::string& host, const char* doing);
void BindDos(const std::string& dosPath, const std::string& hostPath);
// The directories held open (dos_files_directories.cpp), each opened once,
// at the first look, and known by the host paths that name it.
// HeldDirectoryOf: Held, with dir the directory held; NotHeld; or HoldFailed
// where that first look failed (host::LastError why), so that no other look
// is taken.
enum class Holding { NotHeld, Held, HoldFailed };
Holding HeldDirectoryOf(const std::string& hostDir, host::Handle& dir);
// Its identity, as it was opened; false where it is not held.
bool HeldIdentity(const std::string& hostDir, std::uint64_t& device, std::uint64_t& index);
// Opens the directory at openAs (a path the host takes, relative to the
// working directory or whole; a link followed) and holds it under hostDir:
// its handle, or the one held already; NoHandle (host::LastError) where it
// cannot be opened, and with keepFailure that failure stands for it from
// then on.
host::Handle HoldHostDirectory(const std::string& openAs, const std::string& hostDir, bool keepFailure);
// The held directory hostDir is named by otherPath too.
void AlsoNamed(const std::string& hostDir, const std::string& otherPath);
// A directory held for a look that found nothing is closed (never the board's).
void LetGoOfDirectory(const std::string& hostDir);
void ForgetHeldDirectories();
// The directory for a call on a host path, with the name inside it, where
// the path is an entry of a held directory; else host::WorkingDir and the
// path.
host::Handle DirectoryOf(const std::string& path, std::string& name);
void FillFacts(const host::FileFacts& host, FileFacts& facts);
// The names each directory holds, listed once a run (dos_files_listing.cpp).
// ListingOf gives a directory's names ("." and ".." left out; "" is the
// current directory), or nullptr (host::LastError) when it cannot be listed; the
// layer notes each entry it makes (a create, a link, a rename's new name) and
// each it takes away (a removal, a rename's old name) by its host path.
struct DirectoryListing {
    std::string Names; // each name with its NUL, in the host's order; a removed one's bytes all NUL
    std::unordered_multimap<std::string, std::uint32_t>
        ByFoldedName;                       // where each name begins in Names, by its small letters
    std::string Path;                       // the path it was listed by
    std::int64_t Modified = 0, Changed = 0; // the directory's times just before it was listed
};
const DirectoryListing* ListingOf(const std::string& dir);
// Calls each with every name of the listing equal to name ignoring ASCII
// case (NUL-terminated, and where it begins in Names), in no set order,
// until it returns false.
void SpellingsOf(const DirectoryListing& listing, const std::string& name,
                 const std::function<bool(const char* spelling, std::uint32_t at)>& each);
// Calls each(name, length) with every name of the listing, in the host's
// order, until it returns false.
template <class Each>
void EachName(const DirectoryListing& listing, Each each) {
    const char* names = listing.Names.data();
    for (std::size_t at = 0; at < listing.Names.size();) {
        const std::size_t length = std::char_traits<char>::length(names + at);
        if (length > 0 && !each(names + at, length)) return;
        at += length + 1;
    }
}
void NoteEntryMade(const std::string& hostPath);
void NoteEntryGone(const std::string& hostPath);
void NoteEntryMoved(const std::string& fromHostPath, const std::string& toHostPath); // a rename
void ForgetListings();
// Once the board's lock is held: each listing taken before it whose
// directory has changed since, by its times (or is no longer there), is
// forgotten, to be taken again, under the lock, at the next lookup.
void RecheckListings();
// Regular files, handles and copies (dos_files_handles.cpp).
const char* KindOf(host::FileKind kind);
// A handle's entry (nullptr: no such handle; NoSuchHandle tells of it);
// HandleInUse also writes the copies it holds back (why: no such handle, or
// that write's failure).
OpenHandle* HandleOf(int handle);
Failure NoSuchHandle(int handle);
OpenHandle* HandleInUse(int handle, Failure& why);
Failure WriteHeld(OpenHandle& open);
// Transfers at a position (dos_files_handles.cpp).
Failure ReadAt(OpenHandle& open, long long position, unsigned char* buffer, unsigned& count);
Failure WriteAt(OpenHandle& open, long long position, const unsigned char* buffer, unsigned& count);

} // namespace platform::dosfiles
