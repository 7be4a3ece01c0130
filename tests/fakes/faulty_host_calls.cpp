// The host calls for the tests: the real system calls, each one recorded, and
// any of them made to fail (or, for a write, to move fewer bytes) on demand;
// and, on demand, a power cut at a chosen call, with what the disk would
// still hold tracked up to it.

#include "fakes/faulty_host_calls.h"

#include "platform/host/host_calls.h"
#include "platform/host/host_posix_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::vector<HostFault> HostFaults;
std::vector<HostLogEntry> HostLog;
long PlayedUser = -1;
bool HostHasWindowsRenames = false;

namespace {

std::map<int, std::string> FdPaths; // what each open descriptor was opened as
std::set<std::string> FullFiles;    // files a short copy has left the disk full for

std::string PathOfFd(int fd) {
    auto it = FdPaths.find(fd);
    return it == FdPaths.end() ? std::string() : it->second;
}
std::string PathOfFd(host::Handle file) { return PathOfFd(host::posix::Fd(file)); }

// A name inside an open directory, logged as the directory's path and the name.
std::string PathAt(host::Handle dir, const char* name) {
    if (dir == host::WorkingDir) return name;
    return PathOfFd(dir) + "/" + name;
}

// The armed fault that takes this call, counting the call against every fault
// that matches it; nullptr when the call is to run.
HostFault* FaultFor(HostCall call, const std::string& path) {
    HostFault* firing = nullptr;
    for (HostFault& fault : HostFaults) {
        if (fault.Fired || fault.Call != call) continue;
        if (!fault.PathPart.empty() && path.find(fault.PathPart) == std::string::npos) continue;
        if (++fault.Seen == fault.Nth && !firing) {
            fault.Fired = true;
            firing = &fault;
        }
    }
    if (firing && firing->Before) {
        firing->Before();
        return nullptr;
    }
    return firing;
}

void Log(HostCall call, const std::string& path, bool failed) { HostLog.push_back({call, path, failed}); }

// --- The power cut.
//
// Files are known by device and inode. So that an inode number is not given
// to a new file while the tracking still names it, a descriptor of every file
// it names is held open until PowerCutStop.

using FileId = std::pair<dev_t, ino_t>;

struct PowerCutState {
    bool On = false;
    bool Happened = false;
    long CutAt = 0;
    long Calls = 0;
    std::map<FileId, std::string> DurableContent;                   // synced files
    std::map<FileId, std::map<std::string, FileId>> DurableEntries; // synced directories
    std::map<FileId, int> Held;                                     // the descriptors that pin the files
    std::set<int> FdsBefore;                                        // open when the tracking started
};
PowerCutState Power;

bool Tracking() { return Power.On && !Power.Happened; }

// Counts the call; at the chosen number the power goes instead of the call.
void CountCall(const char* name, const std::string& path) {
    if (!Tracking()) return;
    ++Power.Calls;
    if (Power.Calls == Power.CutAt) {
        Power.Happened = true;
        throw PowerCut{Power.Calls, std::string(name) + (path.empty() ? "" : " " + path)};
    }
}

FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

void Hold(const FileId& id, int fd) {
    if (Power.Held.count(id))
        ::close(fd);
    else
        Power.Held[id] = fd;
}

std::string ContentOf(int fd) {
    std::string bytes;
    char block[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, block, sizeof block, at);
        if (n <= 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
        at += n;
    }
    return bytes;
}

// The file behind a descriptor is durable as it stands now.
void FileSynced(int fd, const FileId& id) {
    int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) return;
    Power.DurableContent[id] = ContentOf(reader);
    Hold(id, reader);
}

// The directory open at dirFd has its entries durable as they stand now;
// startingOut makes its regular files durable as well.
void DirectorySynced(int dirFd, const FileId& id, bool startingOut) {
    int listing = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return;
    }
    std::map<std::string, FileId> entries;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries[name] = IdOf(st);
        if (!S_ISREG(st.st_mode)) continue;
        int fd = ::openat(::dirfd(d), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (startingOut) Power.DurableContent[IdOf(st)] = ContentOf(fd);
        Hold(IdOf(st), fd);
    }
    ::closedir(d);
    Power.DurableEntries[id] = entries;
}

void Synced(int fd) {
    if (!Tracking()) return;
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    if (S_ISDIR(st.st_mode))
        DirectorySynced(fd, IdOf(st), false);
    else if (S_ISREG(st.st_mode))
        FileSynced(fd, IdOf(st));
}

// Runs a call that returns -1 (or nullptr) on failure, unless a fault takes it.
template <typename Result, typename Run>
Result Guarded(HostCall call, const std::string& path, Result failure, Run run) {
    CountCall(HostCallName(call), path);
    if (HostFault* fault = FaultFor(call, path)) {
        Log(call, path, true);
        errno = fault->Errno;
        return failure;
    }
    Result result = run();
    Log(call, path, result == failure);
    return result;
}

// Runs a write of count bytes into the file at path, move(bytes) doing it. A
// short-write fault really moves the first half of the bytes and reports that
// many, as a full disk does; the log marks the call as faulted. A file a short
// copy has left full refuses every write with ENOSPC.
template <typename Move>
std::int64_t GuardedWrite(const std::string& path, size_t count, Move move) {
    CountCall("Write", path);
    if (HostFault* fault = FaultFor(HostCall::Write, path)) {
        Log(HostCall::Write, path, true);
        if (fault->ShortWrite) {
            // The disk took half: it is full from then on.
            FullFiles.insert(path);
            return move(count / 2);
        }
        errno = fault->Errno;
        return -1;
    }
    if (FullFiles.count(path)) {
        Log(HostCall::Write, path, true);
        errno = ENOSPC;
        return -1;
    }
    std::int64_t n = move(count);
    Log(HostCall::Write, path, n < 0);
    return n;
}

} // namespace

void HostCallsReset() {
    HostFaults.clear();
    HostLog.clear();
    FullFiles.clear();
    PlayedUser = -1;
    HostHasWindowsRenames = false;
}

std::map<std::pair<dev_t, ino_t>, int> ListingsByDirectory() {
    std::map<std::pair<dev_t, ino_t>, int> listings;
    for (const HostLogEntry& e : HostLog) {
        struct stat st;
        if (e.Call == HostCall::OpenDir && ::stat(e.Path.c_str(), &st) == 0) ++listings[{st.st_dev, st.st_ino}];
    }
    return listings;
}

const char* HostCallName(HostCall call) {
    switch (call) {
    case HostCall::Open:
        return "Open";
    case HostCall::Read:
        return "Read";
    case HostCall::Write:
        return "Write";
    case HostCall::Seek:
        return "Seek";
    case HostCall::Fsync:
        return "Fsync";
    case HostCall::Close:
        return "Close";
    case HostCall::Fstat:
        return "Fstat";
    case HostCall::Stat:
        return "Stat";
    case HostCall::Lstat:
        return "Lstat";
    case HostCall::ReadLink:
        return "ReadLink";
    case HostCall::Fchmod:
        return "Fchmod";
    case HostCall::Fchown:
        return "Fchown";
    case HostCall::Ftruncate:
        return "Ftruncate";
    case HostCall::Lock:
        return "Lock";
    case HostCall::RecordLock:
        return "RecordLock";
    case HostCall::Unlock:
        return "Unlock";
    case HostCall::Link:
        return "Link";
    case HostCall::Rename:
        return "Rename";
    case HostCall::RenameReplace:
        return "RenameReplace";
    case HostCall::Exchange:
        return "Exchange";
    case HostCall::ReplaceKeeping:
        return "ReplaceKeeping";
    case HostCall::Unlink:
        return "Unlink";
    case HostCall::OpenDir:
        return "OpenDir";
    case HostCall::GetCwd:
        return "GetCwd";
    case HostCall::Copy:
        return "Copy";
    case HostCall::Pipe:
        return "Pipe";
    }
    return "?";
}

namespace host {

Error LastError() { return posix::CurrentError(); }
void SetLastError(Error error) { posix::SetCurrentError(error); }
Error ErrorOf(ErrorKind kind) { return posix::ErrorOfKindHere(kind); }
std::string ErrorText(Error error) { return posix::TextOf(error); }

Handle StandardInput() { return Handle{STDIN_FILENO}; }
Handle StandardOutput() { return Handle{STDOUT_FILENO}; }
Handle StandardError() { return Handle{STDERR_FILENO}; }

using posix::DirFd;
using posix::Fd;

Handle Open(const char* path, unsigned flags, unsigned permissions) {
    int fd = Guarded(HostCall::Open, path, -1, [&] {
        int r;
        do r = ::open(path, posix::Flags(flags), posix::Mode(permissions));
        while (r < 0 && errno == EINTR);
        return r;
    });
    // The working directory opened as "." goes by its path, so that the
    // calls on names in it are logged by theirs.
    char cwd[4096];
    if (fd >= 0) FdPaths[fd] = std::strcmp(path, ".") == 0 && ::getcwd(cwd, sizeof cwd) ? cwd : path;
    return posix::HandleOf(fd);
}

std::int64_t Read(Handle file, void* buffer, std::size_t count) {
    return Guarded(HostCall::Read, PathOfFd(file), std::int64_t(-1), [&] {
        ssize_t n;
        do n = ::read(Fd(file), buffer, count);
        while (n < 0 && errno == EINTR);
        return std::int64_t(n);
    });
}

std::int64_t Write(Handle file, const void* buffer, std::size_t count) {
    return GuardedWrite(PathOfFd(file), count, [&](size_t bytes) {
        ssize_t n;
        do n = ::write(Fd(file), buffer, bytes);
        while (n < 0 && errno == EINTR);
        return std::int64_t(n);
    });
}

std::int64_t ReadAt(Handle file, void* buffer, std::size_t count, std::int64_t offset) {
    return Guarded(HostCall::Read, PathOfFd(file), std::int64_t(-1), [&] {
        ssize_t n;
        do n = ::pread(Fd(file), buffer, count, static_cast<off_t>(offset));
        while (n < 0 && errno == EINTR);
        return std::int64_t(n);
    });
}

std::int64_t WriteAt(Handle file, const void* buffer, std::size_t count, std::int64_t offset) {
    return GuardedWrite(PathOfFd(file), count, [&](size_t bytes) {
        ssize_t n;
        do n = ::pwrite(Fd(file), buffer, bytes, static_cast<off_t>(offset));
        while (n < 0 && errno == EINTR);
        return std::int64_t(n);
    });
}

// Counted as a Copy, a Read of the source and a Write of the destination; the
// first fault to come due takes the call.
std::int64_t CopyRange(Handle fromFile, std::int64_t* fromOffset, Handle toFile, std::int64_t* toOffset,
                       std::size_t count) {
    std::string from = PathOfFd(fromFile), to = PathOfFd(toFile), both = from + " -> " + to;
    CountCall("Copy", both);
    HostFault* fault = FaultFor(HostCall::Copy, both);
    HostFault* reading = FaultFor(HostCall::Read, from);
    HostFault* writing = FaultFor(HostCall::Write, to);
    if (!fault) fault = reading ? reading : writing;
    auto copy = [&](size_t bytes) {
        return posix::WithOffsets(fromOffset, toOffset, [&](off_t* in, off_t* out) {
            return posix::CopyFileRange(Fd(fromFile), in, Fd(toFile), out, bytes);
        });
    };
    if (fault && fault->ShortWrite) {
        Log(HostCall::Copy, both, true);
        FullFiles.insert(to);
        return copy(count / 2);
    }
    if (fault && fault->Errno == 0) { // a file system that gives up on the copy at once
        Log(HostCall::Copy, both, true);
        return 0;
    }
    if (fault || FullFiles.count(to)) {
        Log(HostCall::Copy, both, true);
        errno = fault ? fault->Errno : ENOSPC;
        return -1;
    }
    std::int64_t n = copy(count);
    Log(HostCall::Copy, both, n < 0);
    return n;
}

int OpenPipe(Handle ends[2], int bytes) {
    int fds[2];
    int room = Guarded(HostCall::Pipe, "", -1, [&] { return posix::OpenPipe(fds, bytes); });
    if (room >= 0) {
        FdPaths[fds[0]] = FdPaths[fds[1]] = "pipe";
        ends[0] = Handle{fds[0]};
        ends[1] = Handle{fds[1]};
    }
    return room;
}

// From a file into a pipe it is a Read of the file; from a pipe into a file a
// write into it.
std::int64_t Splice(Handle from, std::int64_t* fromOffset, Handle to, std::int64_t* toOffset, std::size_t count) {
    auto splice = [&](size_t bytes) {
        return posix::WithOffsets(fromOffset, toOffset, [&](off_t* in, off_t* out) {
            return posix::Splice(Fd(from), in, Fd(to), out, bytes);
        });
    };
    if (fromOffset != nullptr)
        return Guarded(HostCall::Read, PathOfFd(from), std::int64_t(-1), [&] { return splice(count); });
    return GuardedWrite(PathOfFd(to), count, splice);
}

std::int64_t Seek(Handle file, std::int64_t offset, SeekFrom from) {
    return Guarded(HostCall::Seek, PathOfFd(file), std::int64_t(-1),
                   [&] { return std::int64_t(::lseek(Fd(file), static_cast<off_t>(offset), posix::Whence(from))); });
}

// A sync that is done makes the file (or the directory's entries) durable.
int SyncToDisk(Handle file) {
    int rc = Guarded(HostCall::Fsync, PathOfFd(file), -1, [&] { return posix::SyncToDisk(Fd(file)); });
    if (rc == 0) Synced(Fd(file));
    return rc;
}

// A faulted close still releases the descriptor, as Linux does whatever close
// reports, so that tests leak nothing.
int Close(Handle file) {
    const int fd = Fd(file);
    std::string path = PathOfFd(fd);
    CountCall("Close", path);
    FdPaths.erase(fd);
    if (HostFault* fault = FaultFor(HostCall::Close, path)) {
        ::close(fd);
        Log(HostCall::Close, path, true);
        errno = fault->Errno;
        return -1;
    }
    int rc = ::close(fd);
    if (rc < 0 && errno == EINTR) rc = 0;
    Log(HostCall::Close, path, rc < 0);
    return rc;
}

namespace {

// A stat call whose facts, when it is done, are given in the program's terms.
template <typename Call>
int Facts(FileFacts& facts, Call call) {
    struct stat st;
    if (call(st) < 0) return -1;
    facts = posix::FactsOf(st);
    return 0;
}

} // namespace

int OpenFileFacts(Handle file, FileFacts& facts) {
    return Guarded(HostCall::Fstat, PathOfFd(file), -1,
                   [&] { return Facts(facts, [&](struct stat& st) { return ::fstat(Fd(file), &st); }); });
}

int PathFacts(const char* path, FileFacts& facts) {
    return Guarded(HostCall::Stat, path, -1,
                   [&] { return Facts(facts, [&](struct stat& st) { return ::stat(path, &st); }); });
}

// Logged as Stat, with the directory's path and the name.
int EntryFactsFollowing(Handle dir, const char* name, FileFacts& facts) {
    return Guarded(HostCall::Stat, PathAt(dir, name), -1,
                   [&] { return Facts(facts, [&](struct stat& st) { return ::fstatat(DirFd(dir), name, &st, 0); }); });
}

// Logged as Open, with the directory's path and the name.
Handle OpenEntry(Handle dir, const char* name, unsigned flags, unsigned permissions) {
    const std::string path = PathAt(dir, name);
    int fd = Guarded(HostCall::Open, path, -1, [&] {
        int r;
        do r = ::openat(DirFd(dir), name, posix::Flags(flags), posix::Mode(permissions));
        while (r < 0 && errno == EINTR);
        return r;
    });
    if (fd >= 0) FdPaths[fd] = path;
    return posix::HandleOf(fd);
}

// Logged as Lstat.
int EntryFacts(Handle dir, const char* name, FileFacts& facts) {
    return Guarded(HostCall::Lstat, PathAt(dir, name), -1, [&] {
        return Facts(facts, [&](struct stat& st) { return ::fstatat(DirFd(dir), name, &st, AT_SYMLINK_NOFOLLOW); });
    });
}

std::int64_t ReadLinkTarget(Handle dir, const char* name, char* buffer, std::size_t size) {
    return Guarded(HostCall::ReadLink, PathAt(dir, name), std::int64_t(-1),
                   [&] { return std::int64_t(::readlinkat(DirFd(dir), name, buffer, size)); });
}

int SetPermissions(Handle file, unsigned permissions) {
    return Guarded(HostCall::Fchmod, PathOfFd(file), -1, [&] { return ::fchmod(Fd(file), posix::Mode(permissions)); });
}

int SetOwners(Handle file, std::uint32_t owner, std::uint32_t group) {
    return Guarded(HostCall::Fchown, PathOfFd(file), -1, [&] { return ::fchown(Fd(file), owner, group); });
}

long long FileSizeLimit() { return posix::FileSizeLimit(); }

int SetFileLength(Handle file, std::int64_t length) {
    return Guarded(HostCall::Ftruncate, PathOfFd(file), -1,
                   [&] { return ::ftruncate(Fd(file), static_cast<off_t>(length)); });
}

int ClearNonBlocking(Handle file) {
    CountCall("ClearNonBlocking", PathOfFd(file));
    return posix::ClearNonBlocking(Fd(file));
}

// The board's lock, as the POSIX host takes it (the flock of the directory),
// logged and matched as a Lock of the directory's path. A host may carry it
// on the configuration file named (the Windows host does), so the name must
// be that of a regular file in the directory, as it is spelt there, and a
// name alone: else the lock fails here too (NotFound, Invalid).
int LockBoard(Handle dir, const char* configName) {
    return Guarded(HostCall::Lock, PathOfFd(dir), -1, [&] {
        struct stat st;
        if (std::strchr(configName, '/') != nullptr) {
            errno = EINVAL;
            return -1;
        }
        if (::fstatat(DirFd(dir), configName, &st, 0) != 0) return -1;
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        return posix::LockExclusive(Fd(dir));
    });
}

int UnlockBoard(Handle dir) {
    return Guarded(HostCall::Unlock, PathOfFd(dir), -1, [&] { return posix::UnlockExclusive(Fd(dir)); });
}

int LockExclusive(Handle file) {
    return Guarded(HostCall::Lock, PathOfFd(file), -1, [&] { return posix::LockExclusive(Fd(file)); });
}

int LockRecords(Handle file) {
    return Guarded(HostCall::RecordLock, PathOfFd(file), -1, [&] { return posix::LockRecords(Fd(file)); });
}

int UnlockExclusive(Handle file) {
    return Guarded(HostCall::Unlock, PathOfFd(file), -1, [&] { return posix::UnlockExclusive(Fd(file)); });
}

// A record lock looked for, as LockRecords is matched.
int TestRecordLock(Handle file) {
    return Guarded(HostCall::RecordLock, PathOfFd(file), -1, [&] { return posix::TestRecordLock(Fd(file)); });
}

// Logged and matched as "from -> to", as the renames are.
int Link(Handle fromDir, const char* from, Handle toDir, const char* to) {
    return Guarded(HostCall::Link, PathAt(fromDir, from) + " -> " + PathAt(toDir, to), -1,
                   [&] { return ::linkat(DirFd(fromDir), from, DirFd(toDir), to, 0); });
}

int RenameReplace(Handle fromDir, const char* from, Handle toDir, const char* to) {
    return Guarded(HostCall::RenameReplace, PathAt(fromDir, from) + " -> " + PathAt(toDir, to), -1,
                   [&] { return ::renameat(DirFd(fromDir), from, DirFd(toDir), to); });
}

int RenameExchange(Handle dir, const char* a, const char* b) {
    return Guarded(HostCall::Exchange, PathAt(dir, a) + " <-> " + PathAt(dir, b), -1, [&] {
        if (!HostHasWindowsRenames) return posix::RenameExchange(DirFd(dir), a, b);
        errno = EINVAL;
        return -1;
    });
}

int ReplaceKeeping(Handle dir, const char* replacement, const char* replaced, const char* backup) {
    const std::string path =
        PathAt(dir, replacement) + " -> " + PathAt(dir, replaced) + " keeping " + PathAt(dir, backup);
    return Guarded(HostCall::ReplaceKeeping, path, -1, [&] {
        if (!HostHasWindowsRenames) {
            errno = ENOSYS;
            return -1;
        }
        const int at = DirFd(dir);
        if (posix::RenameNoReplace(at, replaced, at, backup) < 0) return -1;
        if (::renameat(at, replacement, at, replaced) == 0) return 0;
        const int error = errno;
        posix::RenameNoReplace(at, backup, at, replaced);
        errno = error;
        return -1;
    });
}

// Logged and matched as "from -> to", so a fault can name either side.
int RenameNoReplace(Handle fromDir, const char* from, Handle toDir, const char* to) {
    return Guarded(HostCall::Rename, PathAt(fromDir, from) + " -> " + PathAt(toDir, to), -1,
                   [&] { return posix::RenameNoReplace(DirFd(fromDir), from, DirFd(toDir), to); });
}

int RemoveEntry(Handle dir, const char* name) {
    return Guarded(HostCall::Unlink, PathAt(dir, name), -1, [&] { return ::unlinkat(DirFd(dir), name, 0); });
}

// The process's own user, unless a test plays another.
std::uint32_t EffectiveUser() {
    return PlayedUser >= 0 ? static_cast<std::uint32_t>(PlayedUser) : static_cast<std::uint32_t>(::geteuid());
}

int UserName(std::uint32_t user, char* buffer, std::size_t size) { return posix::UserName(user, buffer, size); }

bool InGroup(std::uint32_t group) { return posix::InGroup(group); }

int GroupName(std::uint32_t group, char* buffer, std::size_t size) { return posix::GroupName(group, buffer, size); }

// Logged as OpenDir.
int ListDirectory(Handle dir, const char* name, std::string& names) {
    return Guarded(HostCall::OpenDir, PathAt(dir, name), -1,
                   [&] { return posix::ListDirectory(DirFd(dir), name, names); });
}

char* WorkingDirectoryPath(char* buffer, std::size_t size) {
    return Guarded(HostCall::GetCwd, std::string(), static_cast<char*>(nullptr),
                   [&] { return ::getcwd(buffer, size); });
}

// The private directory of the operator's editor: neither logged nor
// failed, as the program's own for another program.
std::string TemporaryFolder() { return posix::TemporaryFolder(); }

bool OthersMayRename(const FileFacts& directory) { return posix::OthersMayRename(directory, EffectiveUser()); }

int MakePrivateDirectory(const std::string& folder, std::string& path) {
    return posix::MakePrivateDirectory(folder, path);
}

int RemoveEmptyDirectory(Handle dir, const char* name) { return posix::RemoveEmptyDirectory(dir, name); }

const char* TextLineEnd() { return "\n"; }

} // namespace host

void PowerCutStart(const std::string& directory, long cutAt) {
    PowerCutStop();
    Power = PowerCutState{};
    Power.On = true;
    Power.CutAt = cutAt;
    for (const auto& [fd, path] : FdPaths) Power.FdsBefore.insert(fd);
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0) DirectorySynced(fd, IdOf(st), true);
    ::close(fd);
}

long PowerCutCalls() { return Power.Calls; }

std::map<std::string, std::string> DurableFiles(const std::string& directory) {
    std::map<std::string, std::string> files;
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0) return files;
    auto entries = Power.DurableEntries.find(IdOf(st));
    if (entries == Power.DurableEntries.end()) return files;
    for (const auto& [name, id] : entries->second) {
        auto content = Power.DurableContent.find(id);
        if (content != Power.DurableContent.end())
            files[name] = content->second;
        else if (Power.Held.count(id))
            files[name] = ""; // a regular file never synced
    }
    return files;
}

void PowerCutCloseLeftovers() {
    for (auto it = FdPaths.begin(); it != FdPaths.end();) {
        if (Power.FdsBefore.count(it->first)) {
            ++it;
            continue;
        }
        ::close(it->first);
        it = FdPaths.erase(it);
    }
}

// What PowerCutCloseLeftovers needs is kept until the next start.
void PowerCutStop() {
    for (const auto& [id, fd] : Power.Held) ::close(fd);
    Power.Held.clear();
    Power.DurableContent.clear();
    Power.DurableEntries.clear();
    Power.On = false;
}
