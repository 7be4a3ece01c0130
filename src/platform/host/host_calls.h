#pragma once
// The system calls under the DOS file layer, one function each, in the
// program's own terms: its own file facts, open flags, permission bits and
// error kinds, 64-bit sizes and offsets. A call that fails returns -1 (one
// that opens, NoHandle) and leaves why in LastError() (read it before the
// next host call); calls that a signal can interrupt are retried. The
// program links the POSIX set (host_calls_posix.cpp) or, built for Windows,
// the Win32 one (host_calls_windows.cpp); tests link a set that can fail on
// demand and records what was opened, read, written, linked, renamed and
// removed.
//
// The calls that only Linux has are named below; where the build chooses
// their portable forms (LVLORDER_FALLBACKS: on macOS and the BSDs, or forced
// with LVLORDER_FORCE_FALLBACKS), each keeps its contract by reporting the
// "cannot here" its caller already takes (see host_posix_calls.h).
//
// An open file, directory or pipe is a Handle: the host's own (a descriptor
// on POSIX, a HANDLE on Windows), opaque above the host: a caller tells only
// whether it is one (NoHandle is none), compares it, and hands it back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// --- Errors.

// What went wrong, as far as the DOS file layer tells the cases apart.
enum class ErrorKind {
    None,
    NotFound,       // no such file or directory
    Exists,         // the name is taken
    NotADirectory,  // a part of the path is no directory
    IsADirectory,   // a directory where a file was wanted
    AccessDenied,   // the permissions refuse it
    NotPermitted,   // the operation is not allowed here (an owner change, a hard link the system refuses)
    ReadOnly,       // a read-only file system
    NoSpace,        // the disk is full
    Quota,          // the user's quota is used up
    FileTooLarge,   // past the largest file the host or the process may have
    NameTooLong,    // a name or path too long for the host
    TooManyOpen,    // the process or the system has too many files open
    TooManyLinks,   // the file has too many names (or a second one where one is wanted)
    SymbolicLink,   // a symbolic link where none may be followed, or too many of them
    WouldBlock,     // held by another (a lock); or nothing to move without waiting
    InUse,          // a file in use by the system (a program being run)
    NotSupported,   // the host or the file system cannot (no such call, no locks, no attributes...)
    CrossDevice,    // the two names are on different file systems
    Invalid,        // an argument the call cannot take here
    BadDescriptor,  // no such open file
    Interrupted,    // a signal came first
    NoMemory,       // the host is out of memory
    NoMedium,       // no disk in the drive
    NoDevice,       // no such device (a device file whose device is gone)
    BufferTooSmall, // the answer does not fit the room given
    InputOutput,    // the device failed
    Other,          // anything else
    // The DOS file layer's own kinds, which no host call reports: a failure
    // of one of them always has words of the program's own
    // (platform::Failure::Why).
    NotRegular,       // something that is not a regular file (a FIFO, a device) where one was wanted
    LinkAtName,       // a symbolic link at a name where none may stand
    TwoSpellings,     // a name two entries match ignoring case, neither exactly
    BadDrive,         // a drive that does not exist
    BadAccess,        // an access code that is neither read, write nor both
    BadFileNumber,    // a text-file channel that is not open
    BadFileMode,      // a text file used against the way it was opened
    InputPastEnd,     // a line read where none is left
    OutOfRange,       // an argument out of range (a cursor row outside the window)
    HeldByAnother,    // the board's directory, or a file, is locked by another program
    ChangedByAnother, // another file has taken a name the layer was working on
};

// An error: its kind, with the host's own code (errno, or a Win32 error) for
// its text.
struct Error {
    ErrorKind Kind = ErrorKind::None;
    int Code = 0;
};

// Why the last host call that failed failed.
Error LastError();
// Sets what LastError() gives (for a layer that hands a failure on after
// calls of its own, or finds one itself).
void SetLastError(Error error);
// The host's own error of a kind the layer finds for itself (a directory
// where a file was wanted, a full disk the host gave no word for).
Error ErrorOf(ErrorKind kind);
// The host's text for an error ("No space left on device").
std::string ErrorText(Error error);

// --- Files.

enum class FileKind { Regular, Directory, SymbolicLink, Fifo, CharacterDevice, BlockDevice, Socket, Other };

// The permission bits, the program's own (the traditional octal values).
namespace Permission {
constexpr unsigned SetUser = 04000, SetGroup = 02000, Sticky = 01000;
constexpr unsigned OwnerRead = 0400, OwnerWrite = 0200, OwnerRun = 0100;
constexpr unsigned AnyWrite = 0222;
constexpr unsigned All = 07777;
} // namespace Permission

// What the host knows of a file.
struct FileFacts {
    FileKind Kind = FileKind::Other;
    std::uint64_t Links = 0;                // the names the file has (hard links)
    std::uint64_t Device = 0, Index = 0;    // its identity: the file system's and the file's within it
    std::int64_t Bytes = 0;                 // its size
    std::uint32_t Owner = 0, Group = 0;     // 0 where the host has no owners
    unsigned Permissions = 0;               // Permission bits
    std::int64_t Modified = 0, Changed = 0; // the modification and change times, in nanoseconds
};

// How a file is opened: one of the three accesses, with any of the rest.
enum OpenFlag : unsigned {
    ReadOnly = 0,
    WriteOnly = 1,
    ReadWrite = 2,
    AccessMask = 3,
    Create = 1u << 2,      // made where it does not exist, with the permissions given
    Exclusive = 1u << 3,   // with Create: fails (Exists) where the name is taken
    Truncate = 1u << 4,    // emptied
    NoFollow = 1u << 5,    // a symbolic link at the name is refused (SymbolicLink)
    Directory = 1u << 6,   // only a directory (NotADirectory else)
    NonBlocking = 1u << 7, // the open (of a FIFO, a device) does not wait
    NoTerminal = 1u << 8,  // a terminal opened does not become the process's
    CloseOnExec = 1u << 9, // not inherited by a program run
};

// --- Handles.

// What the host holds open for the process: Native is the host's own value
// (the descriptor on POSIX, the HANDLE's value on Windows), -1 none on both.
// Nothing but the host's own files looks at Native.
struct Handle {
    std::intptr_t Native = -1;
    // Whether it is a handle at all (an open that failed gives NoHandle).
    constexpr explicit operator bool() const { return Native != -1; }
    friend constexpr bool operator==(Handle, Handle) = default;
};
inline constexpr Handle NoHandle{};

// Calls on an entry of a directory take a directory held open (the name
// taken inside it, whatever has become of the path it was opened by), or
// WorkingDir: no directory held, the name taken as a path (from the working
// directory, or whole). It is no handle any call gives.
inline constexpr Handle WorkingDir{-100};

// The process's standard input, output and error, as it has them now (never
// closed through these calls).
Handle StandardInput();
Handle StandardOutput();
Handle StandardError();

enum class SeekFrom { Start, Current, End };

Handle Open(const char* path, unsigned flags, unsigned permissions);
std::int64_t Read(Handle file, void* buffer, std::size_t count);
std::int64_t Write(Handle file, const void* buffer, std::size_t count);
// Read or write at a position from the start, the handle's own position
// left where it is (pread, pwrite).
std::int64_t ReadAt(Handle file, void* buffer, std::size_t count, std::int64_t offset);
std::int64_t WriteAt(Handle file, const void* buffer, std::size_t count, std::int64_t offset);
// Copies up to count bytes from *fromOffset of one file to *toOffset of
// another inside the kernel (copy_file_range), moving both offsets on by the
// bytes copied: 0 at the end of the source. Fails with CrossDevice, Invalid
// or NotSupported where the file systems or the kernel cannot (always
// NotSupported with the portable forms and on Windows).
std::int64_t CopyRange(Handle from, std::int64_t* fromOffset, Handle to, std::int64_t* toOffset, std::size_t count);
// A pipe for moving pages of files without copying them: both ends
// close-on-exec and non-blocking (pipe2; with the portable forms pipe and
// fcntl), given room for up to bytes where the host allows (F_SETPIPE_SZ;
// the portable forms leave it as the host makes it and report PIPE_BUF).
// Returns its room in bytes, or -1; ends[0] is the end read, ends[1] the one
// written.
int OpenPipe(Handle ends[2], int bytes);
// Moves up to count bytes between a file and a pipe (splice) without waiting:
// the file's side at *offset, which moves on; the pipe's side with nullptr.
// WouldBlock when the pipe has no room (or, read, nothing) for it; Invalid
// where the file system cannot (always, with the portable forms).
std::int64_t Splice(Handle from, std::int64_t* fromOffset, Handle to, std::int64_t* toOffset, std::size_t count);
std::int64_t Seek(Handle file, std::int64_t offset, SeekFrom from);
// The file's data (or a directory's entries) on the disk: fsync, or on macOS
// F_FULLFSYNC, which also has the disk write its own cache out (fsync where
// the file system refuses it).
int SyncToDisk(Handle file);
int Close(Handle file);
int OpenFileFacts(Handle file, FileFacts& facts);
int PathFacts(const char* path, FileFacts& facts);
// Opens a name in a directory (openat); the flags and permissions as for Open.
Handle OpenEntry(Handle dir, const char* name, unsigned flags, unsigned permissions);
// The facts of the entry itself: a symbolic link is not followed (fstatat
// with AT_SYMLINK_NOFOLLOW).
int EntryFacts(Handle dir, const char* name, FileFacts& facts);
// The same with a symbolic link at the name followed (fstatat without
// AT_SYMLINK_NOFOLLOW), as PathFacts looks at a path.
int EntryFactsFollowing(Handle dir, const char* name, FileFacts& facts);
// Where a symbolic link points (readlinkat); the text is not NUL-terminated.
std::int64_t ReadLinkTarget(Handle dir, const char* name, char* buffer, std::size_t size);
int SetPermissions(Handle file, unsigned permissions);
// KeepOwner for either leaves it as it is.
constexpr std::uint32_t KeepOwner = 0xFFFFFFFFu;
int SetOwners(Handle file, std::uint32_t owner, std::uint32_t group);
int SetFileLength(Handle file, std::int64_t length);
// The size past which the process may not make a file grow (RLIMIT_FSIZE),
// or -1 where there is no such limit.
long long FileSizeLimit();
// Lets reads and writes of an open file wait again (NonBlocking off).
int ClearNonBlocking(Handle file);
// The board's lock, for the run: dir is the board's directory held open,
// configName the name of the board's configuration file in it (MAKEWILD.DAT,
// there for the whole run and never replaced by it). Each host decides what
// carries it: on POSIX the directory itself (flock(LOCK_EX | LOCK_NB) of dir),
// on Windows, whose directories take no lock, a byte far past the end of
// configName's file, held through a handle of it that dir keeps. Without
// waiting: WouldBlock when another holds it. Taken twice through the same
// dir, it is held once. Held until UnlockBoard or until dir is closed, or the
// process ends, however it ends.
int LockBoard(Handle dir, const char* configName);
// Lets go of the lock LockBoard took through dir (for a lock that is only
// looked at: taken and let go at once).
int UnlockBoard(Handle dir);
// A file's exclusive lock (flock(LOCK_EX | LOCK_NB) on POSIX, a byte far past
// any end it will have on Windows): WouldBlock when another holds it.
int LockExclusive(Handle file);
// A lock of the whole file, held by the open file description (fcntl
// F_OFD_SETLK, l_start 0, l_len 0, so whatever length the file comes to
// have), without waiting: a write lock where file is open for writing, else a
// read lock. WouldBlock (or AccessDenied) when another holds a lock that
// conflicts; Invalid or NotSupported where the file system has no locks.
// With the portable forms it is a POSIX record lock (F_SETLK), held by the
// process: the process loses it when it closes any handle of the file, so
// the caller opens no second one while it holds the lock.
int LockRecords(Handle file);
// Lets go of the lock LockExclusive took through file (for a lock that is
// only looked at: taken and let go at once).
int UnlockExclusive(Handle file);
// Whether another holds a lock on the file that LockRecords' write lock
// would meet (a read lock or a write lock), taking none: 0 where none does;
// -1 with WouldBlock where one does, Invalid or NotSupported where the file
// system has no locks.
int TestRecordLock(Handle file);
// A second name for a file (linkat, a symbolic link at from not followed);
// fails where the file system has no hard links (NotPermitted, NotSupported,
// ...).
int Link(Handle fromDir, const char* from, Handle toDir, const char* to);
// Renames without replacing an existing file (Exists then): renameat2
// RENAME_NOREPLACE, else (and with the portable forms) a hard link and an
// unlink, else a check of the new name and a rename.
int RenameNoReplace(Handle fromDir, const char* from, Handle toDir, const char* to);
// Renames, replacing an existing file at the new name in one step (renameat).
// Windows renames nothing over a file that is held open: there a file at to
// held open (shared for its deletion) is replaced by ReplaceFileW, which
// gives the file from to's attributes and DACL (as the DOS file layer's new
// files have them already), and which fails, nothing changed, where the file
// at from is held open too: the caller holds no handle of the file at from
// where the file at to may be held open.
int RenameReplace(Handle fromDir, const char* from, Handle toDir, const char* to);
// Trades two names in one step (renameat2 RENAME_EXCHANGE); Invalid or
// NotSupported where the file system or the kernel cannot (always
// NotSupported with the portable forms).
int RenameExchange(Handle dir, const char* a, const char* b);
// Puts the file at replacement in replaced's place and keeps the file that
// replaced held under backup (where nothing may stand), all three names in
// one directory: that file comes out whole, as it was at the instant of the
// replace, to be looked at. On Windows ReplaceFileW with a backup name (the
// file moved to backup keeps its identity and data; the one at replaced
// takes on its creation time, short name, object identifier and DACL);
// where it fails, the names are as they were. NotSupported on POSIX, where
// RenameExchange is the way to look at what was replaced.
int ReplaceKeeping(Handle dir, const char* replacement, const char* replaced, const char* backup);
int RemoveEntry(Handle dir, const char* name);
// Gives the file open at to every extended attribute of the file open at
// from that the process may read and set there: the POSIX access ACL
// (system.posix_acl_access), user.* and security.* (those the host marks as
// not to be copied left out); where from's file has no access ACL, to's
// is left with none (not one its directory's default ACL gave it). 0 where
// either file system has none; an attribute the process may not set is left
// out. -1 on any other failure.
int CopyAttributes(Handle from, Handle to);
// The effective user of the process.
std::uint32_t EffectiveUser();
// The login name of a user into buffer (NUL-terminated); -1 where the user
// database has none (the caller then shows the number).
int UserName(std::uint32_t user, char* buffer, std::size_t size);
// Whether the process may give a file it owns this group: the group is its
// effective group or one of its supplementary groups.
bool InGroup(std::uint32_t group);
// The name of a group into buffer (NUL-terminated); -1 where the group
// database has none (the caller then shows the number).
int GroupName(std::uint32_t group, char* buffer, std::size_t size);
// The names the directory at name in dir holds (".": the open directory
// itself; WorkingDir: name a path), "." and ".." left out, in the host's
// order, each followed by a NUL, one after the other in names; a listing cut
// short by a failure is none (names empty, -1).
int ListDirectory(Handle dir, const char* name, std::string& names);
// Working directory into buffer; nullptr on failure (BufferTooSmall where it
// does not fit).
char* WorkingDirectoryPath(char* buffer, std::size_t size);
// The host's folder for temporary files: TMPDIR, else /tmp (on Windows
// TMPDIR, TEMP or TMP, else the working directory).
std::string TemporaryFolder();
// Whether an account other than the process's could rename or remove what
// the directory of these facts holds: it belongs to neither the process's
// user nor root, or others than its owner may write it and it is not sticky.
// Never on Windows, where a user's temporary folder is the user's own.
bool OthersMayRename(const FileFacts& directory);
// A new directory of the process's alone (read, write and search for its
// owner only), made exclusively in folder under a name of its own that
// begins "lvlorder-" (mkdtemp): 0 with path its path, or -1.
int MakePrivateDirectory(const std::string& folder, std::string& path);
// Removes an empty directory (unlinkat with AT_REMOVEDIR).
int RemoveEmptyDirectory(Handle dir, const char* name);
// The drives of the DOS view, as the host has them: on a host of one tree
// (POSIX) drive C: is "/" and the only drive; on a host of drive letters
// (Windows) each letter is the host's own drive, a host path may begin with
// it ("D:/BBS"), and PATH is a DOS list already. Each host implements these
// in its own file (host_drives_posix.cpp, host_drives_windows.cpp).
//
// True, with root its host path ("/", "D:/"), where the host has drive letter
// (either case); false, root untouched, where it has none.
bool DriveRoot(char letter, std::string& root);
// The current drive's letter, upper case ('C' on a host of one tree).
char CurrentDrive();
// How much of a host path is its root ("/" 1, "C:/" 3); 0 for a relative path.
std::size_t RootLength(const std::string& hostPath);
// The drive an absolute host path lies on, upper case, with nameLength how
// much of the path names it ("D:/BBS": 'D', 2; a path that names none: the
// current drive, 0).
char DriveOfPath(const std::string& hostPath, std::size_t& nameLength);
// Whether the host's PATH value is a DOS list as it stands: always on a host
// of drive letters; on a host of one tree where the value holds a ';'.
bool PathIsDosList(const std::string& value);
// How a line ends in a text file of the host's own, such as the one given to
// the operator's editor: "\n", or "\r\n" on Windows.
const char* TextLineEnd();

// A SHA-256 digest taken a part at a time, by the host's own cryptographic
// library (nettle on POSIX, which uses the processor's SHA instructions where
// it has them; CNG's bcrypt on Windows). Each host implements these in its
// own file (host_digest_posix.cpp, host_digest_windows.cpp); the room holds
// that library's state, so that a digest needs no memory of its own.
struct DigestRoom {
    alignas(16) unsigned char Bytes[256];
};
void BeginSha256(DigestRoom& room);
void AddToSha256(DigestRoom& room, const unsigned char* bytes, std::size_t count);
// The 32 bytes of the digest; false (and the room ended) where the library
// failed, which a digest of this size never should.
bool EndSha256(DigestRoom& room, unsigned char digest[32]);

} // namespace host
