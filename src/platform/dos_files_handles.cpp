// The DOS handles of the record channels: regular files only, transfers at
// the handle's own position, copies from file to file in the host where it
// can.

#include "platform/dos_platform.h"
#include "platform/dos_files_internal.h"
#include "platform/dos_files_open.h"

#include "platform/host_calls.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::dosfiles {
// --- Opening only regular files.

const char* KindOf(host::FileKind kind) {
    switch (kind) {
    case host::FileKind::Directory:
        return "a directory";
    case host::FileKind::Fifo:
        return "a FIFO";
    case host::FileKind::CharacterDevice:
        return "a character device";
    case host::FileKind::BlockDevice:
        return "a block device";
    case host::FileKind::Socket:
        return "a socket";
    case host::FileKind::SymbolicLink:
        return "a symbolic link";
    default:
        return "not a regular file";
    }
}

int OpenRegular(const std::string& path, unsigned flags, unsigned permissions, const char* doing, unsigned refusals) {
    const bool noFollow = (refusals & NoSymbolicLink) != 0;
    const bool singleName = (refusals & NoSecondName) != 0;
    std::string name;
    const int dir = DirectoryOf(path, name);
    int fd = host::OpenAt(
        dir, name.c_str(),
        flags | host::NonBlocking | host::CloseOnExec | host::NoTerminal | (noFollow ? host::NoFollow : 0u),
        permissions);
    if (fd < 0) {
        const host::Error err = host::LastError();
        if (err.Kind == ErrorKind::SymbolicLink && noFollow)
            NoteFailure("A symbolic link stands at the name", doing, path);
        else
            NoteHostError(err, doing, path);
        host::SetLastError(err);
        return -1;
    }
    if (flags & host::Create) NoteEntryMade(path);
    host::FileFacts st;
    host::Error err;
    if (host::Fstat(fd, st) < 0 || host::ClearNonBlocking(fd) < 0) {
        err = host::LastError();
        NoteHostError(err, doing, path);
    } else if (st.Kind != host::FileKind::Regular) {
        err = host::ErrorOf(st.Kind == host::FileKind::Directory ? ErrorKind::IsADirectory : ErrorKind::Invalid);
        NoteFailure(std::string("Not a regular file but ") + KindOf(st.Kind), doing, path);
    } else if (singleName && st.Links > 1) {
        err = host::ErrorOf(ErrorKind::TooManyLinks);
        NoteFailure("The file has another name (a hard link)", doing, path);
    }
    if (err.Kind != ErrorKind::None) {
        host::Close(fd);
        host::SetLastError(err);
        return -1;
    }
    return fd;
}

// --- Handles.

std::vector<OpenHandle> Handles; // indexed by DOS handle

OpenHandle* HandleOf(int handle, const char* doing) {
    if (handle >= FirstHandle && handle < int(Handles.size()) && Handles[handle].Fd >= 0) return &Handles[handle];
    NoteFailure("Invalid handle " + std::to_string(handle), doing, "");
    return nullptr;
}

OpenHandle* HandleInUse(int handle, const char* doing, int& rc) {
    OpenHandle* open = HandleOf(handle, doing);
    rc = open ? WriteHeld(*open) : InvalidHandle;
    return rc == 0 ? open : nullptr;
}

namespace {

// Files the descriptor under the lowest free handle; closes it when none is left.
//
// A handle may hold copies back (gathered into its pipe: OpenHandle), and
// until they are written its file is not yet what the calls made it. So
// every use of a handle's file looks the handle up with HandleInUse, which
// writes them first; HandleOf alone serves only what leaves the file's bytes
// aside (its owner, its lock, its names), a gathered copy into it (which
// follows the held copies or writes them) and its close (which writes them
// and closes whatever that gives); SyncedCopyOf writes them before it copies
// a handle's file by its descriptor.
int AddHandle(int fd, const std::string& path, int& handle) {
    if (Handles.size() < std::size_t(FirstHandle)) Handles.resize(FirstHandle);
    int h = FirstHandle;
    while (h < int(Handles.size()) && Handles[h].Fd >= 0) ++h;
    if (h > LastHandle) {
        host::Close(fd);
        NoteFailure("Too many open files", "opening", path);
        return TooManyOpen;
    }
    if (h == int(Handles.size())) Handles.emplace_back();
    Handles[h] = OpenHandle{};
    Handles[h].Fd = fd;
    Handles[h].Path = path;
    handle = h;
    return 0;
}

void ClosePipe(OpenHandle& open) {
    for (int& fd : open.Gather) {
        if (fd >= 0) host::Close(fd);
        fd = -1;
    }
    open.HeldBytes = 0;
}

// Where splicing out of the pipe is refused: what it holds, read out and
// written with pwrite; gathering stops for the file.
int DrainHeld(OpenHandle& open) {
    std::vector<unsigned char> buffer(std::size_t{64} * 1024);
    long long at = open.HeldAt, left = open.HeldBytes;
    int rc = 0;
    while (left > 0 && rc == 0) {
        const std::size_t want = std::size_t(std::min<long long>(left, (long long)buffer.size()));
        std::int64_t n = host::Read(open.Gather[0], buffer.data(), want);
        if (n <= 0) {
            const host::Error err = n < 0 ? host::LastError() : host::ErrorOf(ErrorKind::InputOutput);
            NoteHostError(err, "writing", open.Path);
            rc = ServiceCode(err);
            break;
        }
        std::int64_t w = host::WriteAt(open.Fd, buffer.data(), std::size_t(n), at);
        if (w < 0) {
            const host::Error err = host::LastError();
            NoteHostError(err, "writing", open.Path);
            rc = ServiceCode(err);
        } else if (w < n) {
            const long long restAt = at + w;
            auto writeRest = [&] {
                return static_cast<long long>(host::WriteAt(open.Fd, buffer.data() + w, std::size_t(n - w), restAt));
            };
            if (NoteShortWrite(w, n, open.Path, restAt, writeRest).Kind != ErrorKind::None) rc = DiskFull;
        }
        at += n;
        left -= n;
    }
    ClosePipe(open);
    open.NoGather = true;
    return rc;
}

} // namespace

// Writes the copies a handle holds back, in one splice. A disk that takes
// them only in part is full; what it did not take is dropped with the pipe.
int WriteHeld(OpenHandle& open) {
    if (open.HeldBytes == 0) return 0;
    const long long size = open.HeldBytes;
    std::int64_t at = open.HeldAt;
    std::int64_t n = host::Splice(open.Gather[0], nullptr, open.Fd, &at, std::size_t(size));
    if (n < 0 && LastKind() == ErrorKind::Invalid) return DrainHeld(open);
    if (n == size) {
        open.HeldBytes = 0;
        return 0;
    }
    if (n < 0) {
        ClosePipe(open);
        return HostFailure("writing", open.Path);
    }
    // The splice has moved at past what it wrote.
    auto writeRest = [&] {
        return static_cast<long long>(host::Splice(open.Gather[0], nullptr, open.Fd, &at, std::size_t(size - n)));
    };
    const host::Error err = NoteShortWrite(n, size, open.Path, static_cast<long long>(at), writeRest);
    ClosePipe(open);
    if (err.Kind == ErrorKind::None) return 0;
    return DiskFull;
}

// --- Copies from file to file.

constexpr int GatherPipeBytes = 1 << 20;                         // the room asked for the pipe of held copies
constexpr std::size_t CopyBufferBytes = std::size_t{128} * 1024; // the buffer of a copy the host cannot make itself

namespace {

// copy_file_range is not to be had between these files: another file system,
// or a kernel or file system without it.
bool CopyRangeRefused(ErrorKind kind) {
    return kind == ErrorKind::CrossDevice || kind == ErrorKind::Invalid || kind == ErrorKind::NotSupported;
}

// The rest of a copy, from done on, through a buffer of the program's.
int CopyThroughBuffer(OpenHandle& from, long long fromPosition, OpenHandle& to, long long toPosition, long long count,
                      long long& done) {
    std::vector<unsigned char> buffer(std::size_t(std::min<long long>(count - done, CopyBufferBytes)));
    while (done < count) {
        std::size_t want = std::size_t(std::min<long long>(count - done, (long long)buffer.size()));
        std::int64_t n = host::ReadAt(from.Fd, buffer.data(), want, fromPosition + done);
        if (n < 0) {
            return HostFailure("reading", from.Path);
        }
        if (n == 0) return 0;
        std::int64_t w = host::WriteAt(to.Fd, buffer.data(), std::size_t(n), toPosition + done);
        if (w < 0) {
            return HostFailure("writing", to.Path);
        }
        if (w < n) {
            const long long restAt = toPosition + done + w;
            auto writeRest = [&] {
                return static_cast<long long>(host::WriteAt(to.Fd, buffer.data() + w, std::size_t(n - w), restAt));
            };
            if (NoteShortWrite(w, n, to.Path, restAt, writeRest).Kind != ErrorKind::None) {
                done += w;
                return DiskFull;
            }
        }
        done += n;
    }
    return 0;
}

// Copies in the host where it can, else through a buffer: done receives the
// bytes copied, fewer than count only where the source ends.
int CopyDirect(OpenHandle& from, long long fromPosition, OpenHandle& to, long long toPosition, long long count,
               long long& done) {
    done = 0;
    std::int64_t in = fromPosition, out = toPosition;
    while (!to.NoCopyRange && done < count) {
        std::int64_t n = host::CopyRange(from.Fd, &in, to.Fd, &out, std::size_t(count - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0) {
            // The end of the source, unless the file system has given up on
            // the copy: a byte read there tells.
            unsigned char byte = 0;
            std::int64_t r = host::ReadAt(from.Fd, &byte, 1, in);
            if (r < 0) {
                return HostFailure("reading", from.Path);
            }
            if (r == 0) return 0;
        } else if (!CopyRangeRefused(LastKind())) {
            return HostFailure("copying " + from.Path + " to", to.Path);
        }
        to.NoCopyRange = true;
    }
    if (done == count) return 0;
    return CopyThroughBuffer(from, fromPosition, to, toPosition, count, done);
}

// The destination's pipe ready for a copy to toPosition: what it holds
// written out first when the copy does not follow it; made at the first copy.
int PrepareGather(OpenHandle& to, long long toPosition) {
    if (to.HeldBytes > 0 && to.HeldAt + to.HeldBytes != toPosition)
        if (int rc = WriteHeld(to)) return rc;
    if (to.Gather[0] < 0 && !to.NoGather && host::OpenPipe(to.Gather, GatherPipeBytes) < 0) {
        to.Gather[0] = to.Gather[1] = -1;
        to.NoGather = true;
    }
    if (to.HeldBytes == 0) to.HeldAt = toPosition;
    return 0;
}

// Puts the copy into the destination's pipe, after what it holds when it
// follows that, else once that is written; done receives the bytes taken,
// fewer than count only where the source ends. A full pipe is written out
// and filled again. Where there is no pipe, or the source's file system
// cannot splice, the copy goes straight through.
int CopyGathered(OpenHandle& from, long long fromPosition, OpenHandle& to, long long toPosition, long long count,
                 long long& done) {
    done = 0;
    if (int rc = PrepareGather(to, toPosition)) return rc;
    std::int64_t in = fromPosition;
    while (!to.NoGather && done < count) {
        std::int64_t n = host::Splice(from.Fd, &in, to.Gather[1], nullptr, std::size_t(count - done));
        if (n > 0) {
            done += n;
            to.HeldBytes += n;
            continue;
        }
        if (n == 0) return 0;
        const ErrorKind why = LastKind();
        if (why == ErrorKind::WouldBlock && to.HeldBytes > 0) {
            if (int rc = WriteHeld(to)) return rc;
            to.HeldAt = toPosition + done;
            continue;
        }
        if (why != ErrorKind::WouldBlock && why != ErrorKind::Invalid) {
            return HostFailure("reading", from.Path);
        }
        if (int rc = WriteHeld(to)) return rc;
        ClosePipe(to);
        to.NoGather = true;
    }
    if (done == count) return 0;
    if (int rc = WriteHeld(to)) return rc;
    long long rest = 0;
    int rc = CopyDirect(from, fromPosition + done, to, toPosition + done, count - done, rest);
    if (rc == 0) done += rest;
    return rc;
}

} // namespace

int ReadAt(OpenHandle& open, long long position, unsigned char* buffer, unsigned& count) {
    std::int64_t n = host::ReadAt(open.Fd, buffer, count, position);
    if (n < 0) {
        return HostFailure("reading", open.Path);
    }
    open.Pos = position + n;
    count = unsigned(n);
    return 0;
}

// One write, as DOS makes one: a full disk shows as a smaller count. A count of
// 0 cuts the file at the position, as on DOS.
int WriteAt(OpenHandle& open, long long position, const unsigned char* buffer, unsigned& count) {
    if (count == 0) {
        if (host::Ftruncate(open.Fd, position) < 0) {
            return HostFailure("cutting", open.Path);
        }
        open.Pos = position;
        return 0;
    }
    std::int64_t n = host::WriteAt(open.Fd, buffer, count, position);
    if (n < 0) {
        return HostFailure("writing", open.Path);
    }
    if (unsigned(n) < count) {
        const long long restAt = position + n;
        auto writeRest = [&] {
            return static_cast<long long>(host::WriteAt(open.Fd, buffer + n, count - unsigned(n), restAt));
        };
        if (NoteShortWrite(n, count, open.Path, restAt, writeRest).Kind == ErrorKind::None) n = std::int64_t(count);
    }
    open.Pos = position + n;
    count = unsigned(n);
    return 0;
}

} // namespace platform::dosfiles

namespace platform {

using namespace dosfiles;

int CreateFile(const std::string& dosPath, int attributes, int& handle) {
    std::string path;
    if (int rc = Resolve(dosPath, path, "creating")) return rc;
    if (attributes & 0x18) {
        NoteFailure("Not a file attribute", "creating", path);
        return AccessDenied;
    }
    const unsigned permissions = (attributes & 0x01) ? 0444 : 0666;
    // Truncated only once it is known to be a regular file of one name.
    int fd = OpenRegular(path, host::ReadWrite | host::Create, permissions, "creating", OneNameOnly);
    if (fd < 0)
        return LastKind() == ErrorKind::Invalid || LastKind() == ErrorKind::SymbolicLink
                   ? AccessDenied
                   : ServiceCode(host::LastError());
    if (host::Ftruncate(fd, 0) < 0) {
        const host::Error err = host::LastError();
        NoteHostError(err, "creating", path);
        host::Close(fd);
        return ServiceCode(err);
    }
    BindDos(dosPath, path);
    return AddHandle(fd, path, handle);
}

int OpenFile(const std::string& dosPath, int openMode, int& handle) {
    static const unsigned accessFlags[] = {host::ReadOnly, host::WriteOnly, host::ReadWrite};
    int access = openMode & 0x07;
    if (access > 2) {
        NoteFailure("Invalid access code " + std::to_string(access), "opening", dosPath.substr(0, dosPath.find('\0')));
        return InvalidAccess;
    }
    std::string path;
    if (int rc = Resolve(dosPath, path, "opening")) return rc;
    int fd = OpenRegular(path, accessFlags[access], 0, "opening", AnyName);
    if (fd < 0) return LastKind() == ErrorKind::Invalid ? AccessDenied : ServiceCode(host::LastError());
    return AddHandle(fd, path, handle);
}

int CloseFile(int handle) {
    OpenHandle* open = HandleOf(handle, "closing");
    if (!open) return InvalidHandle;
    int rc = WriteHeld(*open);
    ClosePipe(*open);
    OpenHandle was = std::move(*open);
    *open = OpenHandle{};
    if (host::Close(was.Fd) < 0 && rc == 0) {
        return HostFailure("closing", was.Path);
    }
    return rc;
}

int SeekFile(int handle, long long distance, int method, long long& position) {
    static const host::SeekFrom whence[] = {host::SeekFrom::Start, host::SeekFrom::Current, host::SeekFrom::End};
    int rc = 0;
    OpenHandle* open = HandleInUse(handle, "seeking", rc);
    if (!open) return rc;
    if (method < 0 || method > 2) {
        NoteFailure("Invalid seek method " + std::to_string(method), "seeking", open->Path);
        return InvalidFunction;
    }
    // From the current position is from the position this layer keeps.
    std::int64_t at = method == 1 ? host::Seek(open->Fd, open->Pos + distance, host::SeekFrom::Start)
                                  : host::Seek(open->Fd, distance, whence[method]);
    if (at < 0) {
        return HostFailure("seeking", open->Path);
    }
    open->Pos = at;
    position = at;
    return 0;
}

int ReadFile(int handle, unsigned char* buffer, unsigned& count) {
    int rc = 0;
    OpenHandle* open = HandleInUse(handle, "reading", rc);
    return open ? ReadAt(*open, open->Pos, buffer, count) : rc;
}

int WriteFile(int handle, const unsigned char* buffer, unsigned& count) {
    int rc = 0;
    OpenHandle* open = HandleInUse(handle, "writing", rc);
    return open ? WriteAt(*open, open->Pos, buffer, count) : rc;
}

int ReadFileAt(int handle, long long position, unsigned char* buffer, unsigned& count) {
    int rc = 0;
    OpenHandle* open = HandleInUse(handle, "reading", rc);
    return open ? ReadAt(*open, position, buffer, count) : rc;
}

int WriteFileAt(int handle, long long position, const unsigned char* buffer, unsigned& count) {
    int rc = 0;
    OpenHandle* open = HandleInUse(handle, "writing", rc);
    return open ? WriteAt(*open, position, buffer, count) : rc;
}

int CopyFileBytes(int fromHandle, long long fromPosition, int toHandle, long long toPosition, long long count,
                  long long& moved, CopyMode mode) {
    OpenHandle* from = HandleOf(fromHandle, "copying from");
    if (!from) return InvalidHandle;
    OpenHandle* to = HandleOf(toHandle, "copying to");
    if (!to) return InvalidHandle;
    if (fromHandle == toHandle || count < 0 || fromPosition < 0 || toPosition < 0) {
        NoteFailure("Invalid copy", "copying", from->Path);
        return InvalidFunction;
    }
    int rc = 0;
    if (!HandleInUse(fromHandle, "copying from", rc)) return rc;
    long long done = 0;
    if (mode == CopyMode::Gathered)
        rc = CopyGathered(*from, fromPosition, *to, toPosition, count, done);
    else if (HandleInUse(toHandle, "copying to", rc))
        rc = CopyDirect(*from, fromPosition, *to, toPosition, count, done);
    if (rc != 0) return rc;
    from->Pos = fromPosition + done;
    to->Pos = toPosition + done;
    moved = done;
    return 0;
}

int SyncFile(int handle) {
    int rc = 0;
    OpenHandle* open = HandleInUse(handle, "syncing", rc);
    if (!open) return rc;
    if (host::Fsync(open->Fd) < 0 && LastKind() != ErrorKind::Invalid &&
        LastKind() != ErrorKind::ReadOnly) { // those keep nothing to flush
        return HostFailure("syncing", open->Path);
    }
    return 0;
}

// Owner and group first: a change of owner clears the set-user and
// set-group bits, which the mode then puts back.
namespace {

// Where the file system keeps no owners, permissions or attributes (FAT
// through FUSE, say), the file has what it gives.
bool NothingToKeepHere(ErrorKind kind) { return kind == ErrorKind::NotSupported || kind == ErrorKind::NotPermitted; }

} // namespace

int CopyOwnership(int modelHandle, int handle) {
    OpenHandle* model = HandleOf(modelHandle, "reading the owner of");
    if (!model) return InvalidHandle;
    OpenHandle* open = HandleOf(handle, "setting the owner of");
    if (!open) return InvalidHandle;
    host::FileFacts st;
    if (host::Fstat(model->Fd, st) < 0) {
        return HostFailure("reading the owner of", model->Path);
    }
    host::FileFacts now;
    if (host::Fstat(open->Fd, now) < 0) {
        return HostFailure("reading the owner of", open->Path);
    }
    if ((now.Owner != st.Owner || now.Group != st.Group) && host::Fchown(open->Fd, st.Owner, st.Group) < 0) {
        // Only root may give a file away, and only to a group of the owner's:
        // the run has made sure it may give the owner; the group it keeps
        // where it may not give that.
        if (!NothingToKeepHere(LastKind())) {
            return HostFailure("setting the owner of", open->Path);
        }
        if (now.Group != st.Group) host::Fchown(open->Fd, host::KeepOwner, st.Group);
    }
    // The permission bits, never a set-user-ID or set-group-ID bit: a new file
    // of the board's is never a program that runs as someone.
    if (host::Fchmod(open->Fd, st.Permissions & ~(host::Permission::SetUser | host::Permission::SetGroup)) < 0 &&
        !NothingToKeepHere(LastKind())) {
        return HostFailure("setting permissions of", open->Path);
    }
    // The ACL and the other attributes, once the mode is set (the ACL's mask
    // then stands as the original's).
    if (host::CopyAttributes(model->Fd, open->Fd) < 0 && !NothingToKeepHere(LastKind())) {
        return HostFailure("copying the extended attributes to", open->Path);
    }
    return 0;
}

int CreateNewFile(const std::string& dosPath, int& handle) {
    std::string path;
    if (int rc = Resolve(dosPath, path, "creating")) return rc;
    int fd = OpenRegular(path, host::ReadWrite | host::Create | host::Exclusive,
                         host::Permission::OwnerRead | host::Permission::OwnerWrite, "creating", OneNameOnly);
    if (fd < 0) {
        const host::Error err = host::LastError();
        return err.Kind == ErrorKind::Exists                                           ? FileExists
               : err.Kind == ErrorKind::Invalid || err.Kind == ErrorKind::SymbolicLink ? AccessDenied
                                                                                       : ServiceCode(err);
    }
    BindDos(dosPath, path);
    return AddHandle(fd, path, handle);
}

namespace {

// A board file that a directory holds in two spellings or more, one of them
// exact ("SECLEVEL.DAT" and "seclevel.dat"): a DOS program on the board may
// be shown either, so the run would work on one and leave the other.
// TwoSpellings, the failure text naming them all.
int OneSpelling(const std::string& dosPath, const std::string& path) {
    const DirectoryListing* names = ListingOf(HostDirOf(path));
    if (!names) return 0; // the open that follows says what is wrong
    std::vector<std::string> spellings;
    SpellingsOf(*names, path.substr(path.rfind('/') + 1), [&](const char* spelling, std::uint32_t) {
        spellings.emplace_back(spelling);
        return true;
    });
    if (spellings.size() < 2) return 0;
    std::sort(spellings.begin(), spellings.end());
    std::string all = spellings[0];
    for (std::size_t i = 1; i < spellings.size(); ++i)
        all += (i + 1 == spellings.size() ? " and " : ", ") + spellings[i];
    const std::size_t cut = dosPath.find_last_of("\\/:");
    LastFailure = (spellings.size() == 2 ? std::string("Two") : std::to_string(spellings.size())) + " spellings of " +
                  (cut == std::string::npos ? dosPath : dosPath.substr(cut + 1)) + ": " + all;
    return TwoSpellings;
}

} // namespace

int OpenLevelFile(const std::string& dosPath, LevelFileUse use, int& handle, FileFacts& facts) {
    facts = FileFacts{};
    handle = 0;
    std::string path;
    if (int rc = Resolve(dosPath, path, "opening")) return rc;
    if (int rc = OneSpelling(dosPath, path)) return rc;
    facts.HostPath = path;
    std::string name;
    const int dir = DirectoryOf(path, name);
    int fd = -1;
    for (unsigned flags : {use == LevelFileUse::Writing ? unsigned(host::ReadWrite) : unsigned(host::ReadOnly),
                           unsigned(host::ReadOnly)}) {
        fd = host::OpenAt(dir, name.c_str(),
                          flags | host::NoFollow | host::NonBlocking | host::CloseOnExec | host::NoTerminal, 0);
        // A level file the process may not write it still reads (its lock is
        // then a read lock): the new file takes its name all the same.
        if (fd >= 0 || (LastKind() != ErrorKind::AccessDenied && LastKind() != ErrorKind::ReadOnly) ||
            flags == host::ReadOnly)
            break;
    }
    if (fd < 0) {
        const host::Error err = host::LastError();
        host::FileFacts st;
        if (host::StatAt(dir, name.c_str(), st) == 0 && st.Kind != host::FileKind::Regular) {
            // Not a regular file: what stands there, not opened.
            FactsOfEntry(dir, name, st, facts);
            return 0;
        }
        if (err.Kind == ErrorKind::NotFound) return 0;
        NoteHostError(err, "opening", path);
        return ServiceCode(err);
    }
    host::FileFacts st;
    if (host::Fstat(fd, st) < 0 || host::ClearNonBlocking(fd) < 0) {
        const host::Error err = host::LastError();
        NoteHostError(err, "opening", path);
        host::Close(fd);
        return ServiceCode(err);
    }
    FillFacts(st, facts);
    if (!facts.Regular) {
        host::Close(fd);
        return 0;
    }
    return AddHandle(fd, path, handle);
}

int HandleFacts(int handle, FileFacts& facts) {
    int rc = 0;
    OpenHandle* open = HandleInUse(handle, "looking at", rc);
    if (!open) return rc;
    host::FileFacts st;
    if (host::Fstat(open->Fd, st) < 0) return HostFailure("looking at", open->Path);
    facts = FileFacts{};
    facts.HostPath = open->Path;
    FillFacts(st, facts);
    return 0;
}

namespace {

// A lock of the level file not had: another program's (FileHeldByAnother),
// none on this file system (0: the change check alone guards), or a failure.
int LockRefused(const OpenHandle& open, bool recordLock) {
    const ErrorKind err = LastKind();
    if (err == ErrorKind::WouldBlock || (recordLock && err == ErrorKind::AccessDenied)) {
        NoteFailure("Another program holds a lock", "locking", open.Path);
        return FileHeldByAnother;
    }
    if (err == ErrorKind::Invalid || err == ErrorKind::NotSupported) return 0;
    return HostFailure("locking", open.Path);
}

} // namespace

int LockLevelFile(int handle) {
    OpenHandle* open = HandleOf(handle, "locking");
    if (!open) return InvalidHandle;
    if (host::LockRecords(open->Fd) < 0)
        if (int rc = LockRefused(*open, true)) return rc;
    if (host::LockExclusive(open->Fd) < 0) return LockRefused(*open, false);
    return 0;
}

int ProbeLevelFileLock(int handle) {
    OpenHandle* open = HandleOf(handle, "locking");
    if (!open) return InvalidHandle;
    if (host::TestRecordLock(open->Fd) < 0)
        if (int rc = LockRefused(*open, true)) return rc;
    if (host::LockExclusive(open->Fd) < 0) return LockRefused(*open, false);
    if (host::UnlockExclusive(open->Fd) < 0) return HostFailure("unlocking", open->Path);
    return 0;
}

} // namespace platform
