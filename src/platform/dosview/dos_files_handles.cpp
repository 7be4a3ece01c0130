// The DOS handles of the record channels: regular files only, transfers at
// the handle's own position, copies from file to file in the host where it
// can.

#include "platform/dosview/dos_platform.h"
#include "platform/dosview/dos_files_internal.h"
#include "platform/dosview/dos_files_open.h"

#include "platform/host/host_calls.h"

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

host::Handle OpenRegular(const std::string& path, unsigned flags, unsigned permissions, const char* doing,
                         unsigned refusals, Failure& why) {
    const bool noFollow = (refusals & NoSymbolicLink) != 0;
    const bool singleName = (refusals & NoSecondName) != 0;
    std::string name;
    const host::Handle dir = DirectoryOf(path, name);
    const host::Handle fd = host::OpenEntry(
        dir, name.c_str(),
        flags | host::NonBlocking | host::CloseOnExec | host::NoTerminal | (noFollow ? host::NoFollow : 0u),
        permissions);
    if (!fd) {
        why = HostFailure(doing, path);
        if (why.Kind == ErrorKind::SymbolicLink && noFollow)
            why = OwnFailure(ErrorKind::LinkAtName, "A symbolic link stands at the name", doing, path);
        return host::NoHandle;
    }
    if (flags & host::Create) NoteEntryMade(path);
    host::FileFacts st;
    why = {};
    if (host::OpenFileFacts(fd, st) < 0 || host::ClearNonBlocking(fd) < 0) {
        why = HostFailure(doing, path);
    } else if (st.Kind != host::FileKind::Regular) {
        why = OwnFailure(st.Kind == host::FileKind::Directory ? ErrorKind::IsADirectory : ErrorKind::NotRegular,
                         std::string("Not a regular file but ") + KindOf(st.Kind), doing, path);
    } else if (singleName && st.Links > 1) {
        why = OwnFailure(ErrorKind::TooManyLinks, "The file has another name (a hard link)", doing, path);
    }
    if (why) {
        host::Close(fd);
        return host::NoHandle;
    }
    return fd;
}

// --- Handles.

namespace {
// Process-wide, as DOS keeps its handle table for the process: a handle is a
// number of the process's own, good in any call until it is closed. Only
// this file reads or changes the table.
std::vector<OpenHandle> Handles; // indexed by DOS handle
} // namespace

OpenHandle* HandleHolding(const host::FileFacts& file) {
    for (OpenHandle& open : Handles) {
        host::FileFacts held;
        if (open.File && host::OpenFileFacts(open.File, held) == 0 && held.Device == file.Device &&
            held.Index == file.Index)
            return &open;
    }
    return nullptr;
}

OpenHandle* HandleOf(int handle) {
    if (handle >= FirstHandle && handle < int(Handles.size()) && Handles[handle].File) return &Handles[handle];
    return nullptr;
}

Failure NoSuchHandle(int handle) {
    return OwnFailure(ErrorKind::BadDescriptor, "Invalid handle " + std::to_string(handle));
}

OpenHandle* HandleInUse(int handle, Failure& why) {
    OpenHandle* open = HandleOf(handle);
    why = open ? WriteHeld(*open) : NoSuchHandle(handle);
    return why ? nullptr : open;
}

namespace {

// Files the host's handle under the lowest free handle; closes it when none is left.
//
// A handle may hold copies back (gathered into its pipe: OpenHandle), and
// until they are written its file is not yet what the calls made it. So
// every use of a handle's file looks the handle up with HandleInUse, which
// writes them first; HandleOf alone serves only what leaves the file's bytes
// aside (its owner, its lock, its names), a gathered copy into it (which
// follows the held copies or writes them) and its close (which writes them
// and closes whatever that gives); SyncedCopyOf writes them before it copies
// a handle's file by its host handle.
Failure AddHandle(host::Handle fd, const std::string& path, int& handle) {
    if (Handles.size() < std::size_t(FirstHandle)) Handles.resize(FirstHandle);
    int h = FirstHandle;
    while (h < int(Handles.size()) && Handles[h].File) ++h;
    if (h > LastHandle) {
        host::Close(fd);
        return OwnFailure(ErrorKind::TooManyOpen, "Too many open files", "opening", path);
    }
    if (h == int(Handles.size())) Handles.emplace_back();
    Handles[h] = OpenHandle{};
    Handles[h].File = fd;
    Handles[h].Path = path;
    handle = h;
    return {};
}

void ClosePipe(OpenHandle& open) {
    for (host::Handle& end : open.Gather) {
        if (end) host::Close(end);
        end = host::NoHandle;
    }
    open.HeldBytes = 0;
}

// Where splicing out of the pipe is refused: what it holds, read out and
// written with pwrite; gathering stops for the file.
Failure DrainHeld(OpenHandle& open) {
    std::vector<unsigned char> buffer(std::size_t{64} * 1024);
    long long at = open.HeldAt, left = open.HeldBytes;
    Failure failure;
    while (left > 0 && !failure) {
        const std::size_t want = std::size_t(std::min<long long>(left, (long long)buffer.size()));
        std::int64_t n = host::Read(open.Gather[0], buffer.data(), want);
        if (n <= 0) {
            failure =
                n < 0 ? HostFailure("writing", open.Path) : FailureOf(ErrorKind::InputOutput, "writing", open.Path);
            break;
        }
        std::int64_t w = host::WriteAt(open.File, buffer.data(), std::size_t(n), at);
        if (w < 0) {
            failure = HostFailure("writing", open.Path);
        } else if (w < n) {
            const long long restAt = at + w;
            auto writeRest = [&] {
                return static_cast<long long>(host::WriteAt(open.File, buffer.data() + w, std::size_t(n - w), restAt));
            };
            failure = ShortWrite(w, n, open.Path, restAt, writeRest);
        }
        at += n;
        left -= n;
    }
    ClosePipe(open);
    open.NoGather = true;
    return failure;
}

} // namespace

// Writes the copies a handle holds back, in one splice. A disk that takes
// them only in part is full; what it did not take is dropped with the pipe.
Failure WriteHeld(OpenHandle& open) {
    if (open.HeldBytes == 0) return {};
    const long long size = open.HeldBytes;
    std::int64_t at = open.HeldAt;
    std::int64_t n = host::Splice(open.Gather[0], nullptr, open.File, &at, std::size_t(size));
    if (n < 0 && LastKind() == ErrorKind::Invalid) return DrainHeld(open);
    if (n == size) {
        open.HeldBytes = 0;
        return {};
    }
    if (n < 0) {
        Failure failure = HostFailure("writing", open.Path);
        ClosePipe(open);
        return failure;
    }
    // The splice has moved at past what it wrote.
    auto writeRest = [&] {
        return static_cast<long long>(host::Splice(open.Gather[0], nullptr, open.File, &at, std::size_t(size - n)));
    };
    Failure failure = ShortWrite(n, size, open.Path, static_cast<long long>(at), writeRest);
    ClosePipe(open);
    return failure;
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
Failure CopyThroughBuffer(OpenHandle& from, long long fromPosition, OpenHandle& to, long long toPosition,
                          long long count, long long& done) {
    std::vector<unsigned char> buffer(std::size_t(std::min<long long>(count - done, CopyBufferBytes)));
    while (done < count) {
        std::size_t want = std::size_t(std::min<long long>(count - done, (long long)buffer.size()));
        std::int64_t n = host::ReadAt(from.File, buffer.data(), want, fromPosition + done);
        if (n < 0) {
            return HostFailure("reading", from.Path);
        }
        if (n == 0) return {};
        std::int64_t w = host::WriteAt(to.File, buffer.data(), std::size_t(n), toPosition + done);
        if (w < 0) {
            return HostFailure("writing", to.Path);
        }
        if (w < n) {
            const long long restAt = toPosition + done + w;
            auto writeRest = [&] {
                return static_cast<long long>(host::WriteAt(to.File, buffer.data() + w, std::size_t(n - w), restAt));
            };
            if (Failure failure = ShortWrite(w, n, to.Path, restAt, writeRest)) {
                done += w;
                return failure;
            }
        }
        done += n;
    }
    return {};
}

// Copies in the host where it can, else through a buffer: done receives the
// bytes copied, fewer than count only where the source ends.
Failure CopyDirect(OpenHandle& from, long long fromPosition, OpenHandle& to, long long toPosition, long long count,
                   long long& done) {
    done = 0;
    std::int64_t in = fromPosition, out = toPosition;
    while (!to.NoCopyRange && done < count) {
        std::int64_t n = host::CopyRange(from.File, &in, to.File, &out, std::size_t(count - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0) {
            // The end of the source, unless the file system has given up on
            // the copy: a byte read there tells.
            unsigned char byte = 0;
            std::int64_t r = host::ReadAt(from.File, &byte, 1, in);
            if (r < 0) {
                return HostFailure("reading", from.Path);
            }
            if (r == 0) return {};
        } else if (!CopyRangeRefused(LastKind())) {
            return HostFailure("copying " + from.Path + " to", to.Path);
        }
        to.NoCopyRange = true;
    }
    if (done == count) return {};
    return CopyThroughBuffer(from, fromPosition, to, toPosition, count, done);
}

// The destination's pipe ready for a copy to toPosition: what it holds
// written out first when the copy does not follow it; made at the first copy.
Failure PrepareGather(OpenHandle& to, long long toPosition) {
    if (to.HeldBytes > 0 && to.HeldAt + to.HeldBytes != toPosition)
        if (Failure failure = WriteHeld(to)) return failure;
    if (!to.Gather[0] && !to.NoGather && host::OpenPipe(to.Gather, GatherPipeBytes) < 0) {
        to.Gather[0] = to.Gather[1] = host::NoHandle;
        to.NoGather = true;
    }
    if (to.HeldBytes == 0) to.HeldAt = toPosition;
    return {};
}

// Puts the copy into the destination's pipe, after what it holds when it
// follows that, else once that is written; done receives the bytes taken,
// fewer than count only where the source ends. A full pipe is written out
// and filled again. Where there is no pipe, or the source's file system
// cannot splice, the copy goes straight through.
Failure CopyGathered(OpenHandle& from, long long fromPosition, OpenHandle& to, long long toPosition, long long count,
                     long long& done) {
    done = 0;
    if (Failure failure = PrepareGather(to, toPosition)) return failure;
    std::int64_t in = fromPosition;
    while (!to.NoGather && done < count) {
        std::int64_t n = host::Splice(from.File, &in, to.Gather[1], nullptr, std::size_t(count - done));
        if (n > 0) {
            done += n;
            to.HeldBytes += n;
            continue;
        }
        if (n == 0) return {};
        const ErrorKind why = LastKind();
        if (why == ErrorKind::WouldBlock && to.HeldBytes > 0) {
            if (Failure failure = WriteHeld(to)) return failure;
            to.HeldAt = toPosition + done;
            continue;
        }
        if (why != ErrorKind::WouldBlock && why != ErrorKind::Invalid) {
            return HostFailure("reading", from.Path);
        }
        if (Failure failure = WriteHeld(to)) return failure;
        ClosePipe(to);
        to.NoGather = true;
    }
    if (done == count) return {};
    if (Failure failure = WriteHeld(to)) return failure;
    long long rest = 0;
    Failure failure = CopyDirect(from, fromPosition + done, to, toPosition + done, count - done, rest);
    if (!failure) done += rest;
    return failure;
}

} // namespace

Failure ReadAt(OpenHandle& open, long long position, unsigned char* buffer, unsigned& count) {
    std::int64_t n = host::ReadAt(open.File, buffer, count, position);
    if (n < 0) {
        return HostFailure("reading", open.Path);
    }
    open.Pos = position + n;
    count = unsigned(n);
    return {};
}

// One write, as DOS makes one: a full disk shows as a smaller count. A count of
// 0 cuts the file at the position, as on DOS.
Failure WriteAt(OpenHandle& open, long long position, const unsigned char* buffer, unsigned& count) {
    if (count == 0) {
        if (host::SetFileLength(open.File, position) < 0) {
            return HostFailure("cutting", open.Path);
        }
        open.Pos = position;
        return {};
    }
    // At or past the process's size limit the host would answer with a
    // signal (SIGXFSZ), not a word: the limit is the reason.
    if (const long long limit = host::FileSizeLimit(); limit >= 0 && position >= limit)
        return FailureOf(ErrorKind::FileTooLarge, "writing", open.Path);
    std::int64_t n = host::WriteAt(open.File, buffer, count, position);
    if (n < 0) {
        return HostFailure("writing", open.Path);
    }
    if (unsigned(n) < count) {
        const long long restAt = position + n;
        auto writeRest = [&] {
            return static_cast<long long>(host::WriteAt(open.File, buffer + n, count - unsigned(n), restAt));
        };
        // A disk that takes the rest only in part is full: that shows in the count.
        if (!ShortWrite(n, count, open.Path, restAt, writeRest)) n = std::int64_t(count);
    }
    open.Pos = position + n;
    count = unsigned(n);
    return {};
}

} // namespace platform::dosfiles

namespace platform {

using namespace dosfiles;

Failure CreateFile(const std::string& dosPath, int attributes, int& handle) {
    std::string path;
    if (Failure failure = Resolve(dosPath, path, "creating")) return failure;
    if (attributes & 0x18) return OwnFailure(ErrorKind::AccessDenied, "Not a file attribute", "creating", path);
    const unsigned permissions = (attributes & 0x01) ? 0444 : 0666;
    // Truncated only once it is known to be a regular file of one name.
    Failure failure;
    host::Handle fd = OpenRegular(path, host::ReadWrite | host::Create, permissions, "creating", OneNameOnly, failure);
    if (!fd) return failure;
    if (host::SetFileLength(fd, 0) < 0) {
        failure = HostFailure("creating", path);
        host::Close(fd);
        return failure;
    }
    BindDos(dosPath, path);
    return AddHandle(fd, path, handle);
}

Failure OpenFile(const std::string& dosPath, int openMode, int& handle) {
    static const unsigned accessFlags[] = {host::ReadOnly, host::WriteOnly, host::ReadWrite};
    int access = openMode & 0x07;
    if (access > 2)
        return OwnFailure(ErrorKind::BadAccess, "Invalid access code " + std::to_string(access), "opening",
                          dosPath.substr(0, dosPath.find('\0')));
    std::string path;
    if (Failure failure = Resolve(dosPath, path, "opening")) return failure;
    Failure failure;
    host::Handle fd = OpenRegular(path, accessFlags[access], 0, "opening", AnyName, failure);
    if (!fd) return failure;
    return AddHandle(fd, path, handle);
}

Failure CloseFile(int handle) {
    OpenHandle* open = HandleOf(handle);
    if (!open) return NoSuchHandle(handle);
    Failure failure = WriteHeld(*open);
    ClosePipe(*open);
    OpenHandle was = std::move(*open);
    *open = OpenHandle{};
    if (host::Close(was.File) < 0 && !failure) return HostFailure("closing", was.Path);
    return failure;
}

Failure SeekFile(int handle, long long distance, int method, long long& position) {
    static const host::SeekFrom whence[] = {host::SeekFrom::Start, host::SeekFrom::Current, host::SeekFrom::End};
    Failure failure;
    OpenHandle* open = HandleInUse(handle, failure);
    if (!open) return failure;
    if (method < 0 || method > 2)
        return OwnFailure(ErrorKind::Invalid, "Invalid seek method " + std::to_string(method), "seeking", open->Path);
    // From the current position is from the position this layer keeps.
    std::int64_t at = method == 1 ? host::Seek(open->File, open->Pos + distance, host::SeekFrom::Start)
                                  : host::Seek(open->File, distance, whence[method]);
    if (at < 0) {
        return HostFailure("seeking", open->Path);
    }
    open->Pos = at;
    position = at;
    return {};
}

Failure ReadFile(int handle, unsigned char* buffer, unsigned& count) {
    Failure failure;
    OpenHandle* open = HandleInUse(handle, failure);
    return open ? ReadAt(*open, open->Pos, buffer, count) : failure;
}

Failure WriteFile(int handle, const unsigned char* buffer, unsigned& count) {
    Failure failure;
    OpenHandle* open = HandleInUse(handle, failure);
    return open ? WriteAt(*open, open->Pos, buffer, count) : failure;
}

Failure ReadFileAt(int handle, long long position, unsigned char* buffer, unsigned& count) {
    Failure failure;
    OpenHandle* open = HandleInUse(handle, failure);
    return open ? ReadAt(*open, position, buffer, count) : failure;
}

Failure WriteFileAt(int handle, long long position, const unsigned char* buffer, unsigned& count) {
    Failure failure;
    OpenHandle* open = HandleInUse(handle, failure);
    return open ? WriteAt(*open, position, buffer, count) : failure;
}

Failure CopyFileBytes(int fromHandle, long long fromPosition, int toHandle, long long toPosition, long long count,
                      long long& moved, CopyMode mode) {
    OpenHandle* from = HandleOf(fromHandle);
    if (!from) return NoSuchHandle(fromHandle);
    OpenHandle* to = HandleOf(toHandle);
    if (!to) return NoSuchHandle(toHandle);
    if (fromHandle == toHandle || count < 0 || fromPosition < 0 || toPosition < 0)
        return OwnFailure(ErrorKind::Invalid, "Invalid copy", "copying", from->Path);
    Failure failure;
    if (!HandleInUse(fromHandle, failure)) return failure;
    long long done = 0;
    if (mode == CopyMode::Gathered)
        failure = CopyGathered(*from, fromPosition, *to, toPosition, count, done);
    else if (HandleInUse(toHandle, failure))
        failure = CopyDirect(*from, fromPosition, *to, toPosition, count, done);
    if (failure) return failure;
    from->Pos = fromPosition + done;
    to->Pos = toPosition + done;
    moved = done;
    return {};
}

Failure SyncFile(int handle) {
    Failure failure;
    OpenHandle* open = HandleInUse(handle, failure);
    if (!open) return failure;
    if (host::SyncToDisk(open->File) < 0 && LastKind() != ErrorKind::Invalid &&
        LastKind() != ErrorKind::ReadOnly) { // those keep nothing to flush
        return HostFailure("syncing", open->Path);
    }
    return {};
}

// Owner and group first: a change of owner clears the set-user and
// set-group bits, which the mode then puts back.
namespace {

// Where the file system keeps no owners, permissions or attributes (FAT
// through FUSE, say), the file has what it gives.
bool NothingToKeepHere(ErrorKind kind) { return kind == ErrorKind::NotSupported || kind == ErrorKind::NotPermitted; }

} // namespace

Failure CopyOwnership(int modelHandle, int handle) {
    OpenHandle* model = HandleOf(modelHandle);
    if (!model) return NoSuchHandle(modelHandle);
    OpenHandle* open = HandleOf(handle);
    if (!open) return NoSuchHandle(handle);
    host::FileFacts st;
    if (host::OpenFileFacts(model->File, st) < 0) {
        return HostFailure("reading the owner of", model->Path);
    }
    host::FileFacts now;
    if (host::OpenFileFacts(open->File, now) < 0) {
        return HostFailure("reading the owner of", open->Path);
    }
    if ((now.Owner != st.Owner || now.Group != st.Group) && host::SetOwners(open->File, st.Owner, st.Group) < 0) {
        // Only root may give a file away, and only to a group of the owner's:
        // the run has made sure it may give the owner; the group it keeps
        // where it may not give that.
        if (!NothingToKeepHere(LastKind())) {
            return HostFailure("setting the owner of", open->Path);
        }
        if (now.Group != st.Group) host::SetOwners(open->File, host::KeepOwner, st.Group);
    }
    // The permission bits, never a set-user-ID or set-group-ID bit: a new file
    // of the board's is never a program that runs as someone.
    if (host::SetPermissions(open->File, st.Permissions & ~(host::Permission::SetUser | host::Permission::SetGroup)) <
            0 &&
        !NothingToKeepHere(LastKind())) {
        return HostFailure("setting permissions of", open->Path);
    }
    // The ACL and the other attributes, once the mode is set (the ACL's mask
    // then stands as the original's).
    if (host::CopyAttributes(model->File, open->File) < 0 && !NothingToKeepHere(LastKind())) {
        return HostFailure("copying the extended attributes to", open->Path);
    }
    return {};
}

Failure CreateNewFile(const std::string& dosPath, int& handle) {
    std::string path;
    if (Failure failure = Resolve(dosPath, path, "creating")) return failure;
    Failure failure;
    host::Handle fd =
        OpenRegular(path, host::ReadWrite | host::Create | host::Exclusive,
                    host::Permission::OwnerRead | host::Permission::OwnerWrite, "creating", OneNameOnly, failure);
    if (!fd) return failure;
    BindDos(dosPath, path);
    return AddHandle(fd, path, handle);
}

namespace {

// A board file that a directory holds in two spellings or more, one of them
// exact ("SECLEVEL.DAT" and "seclevel.dat"): a DOS program on the board may
// be shown either, so the run would work on one and leave the other.
// TwoSpellings, its words naming them all.
Failure OneSpelling(const std::string& dosPath, const std::string& path) {
    const DirectoryListing* names = ListingOf(HostDirOf(path));
    if (!names) return {}; // the open that follows says what is wrong
    std::vector<std::string> spellings;
    SpellingsOf(*names, path.substr(path.rfind('/') + 1), [&](const char* spelling, std::uint32_t) {
        spellings.emplace_back(spelling);
        return true;
    });
    if (spellings.size() < 2) return {};
    std::sort(spellings.begin(), spellings.end());
    std::string all = spellings[0];
    for (std::size_t i = 1; i < spellings.size(); ++i)
        all += (i + 1 == spellings.size() ? " and " : ", ") + spellings[i];
    const std::size_t cut = dosPath.find_last_of("\\/:");
    return OwnFailure(ErrorKind::TwoSpellings,
                      (spellings.size() == 2 ? std::string("Two") : std::to_string(spellings.size())) +
                          " spellings of " + (cut == std::string::npos ? dosPath : dosPath.substr(cut + 1)) + ": " +
                          all);
}

} // namespace

Failure OpenLevelFile(const std::string& dosPath, LevelFileUse use, int& handle, FileFacts& facts) {
    facts = FileFacts{};
    handle = 0;
    std::string path;
    if (Failure failure = Resolve(dosPath, path, "opening")) return failure;
    if (Failure failure = OneSpelling(dosPath, path)) return failure;
    facts.HostPath = path;
    std::string name;
    const host::Handle dir = DirectoryOf(path, name);
    host::Handle fd;
    for (unsigned flags : {use == LevelFileUse::Writing ? unsigned(host::ReadWrite) : unsigned(host::ReadOnly),
                           unsigned(host::ReadOnly)}) {
        fd = host::OpenEntry(dir, name.c_str(),
                             flags | host::NoFollow | host::NonBlocking | host::CloseOnExec | host::NoTerminal, 0);
        // A level file the process may not write it still reads (its lock is
        // then a read lock): the new file takes its name all the same.
        if (fd || (LastKind() != ErrorKind::AccessDenied && LastKind() != ErrorKind::ReadOnly) ||
            flags == host::ReadOnly)
            break;
    }
    if (!fd) {
        Failure failure = HostFailure("opening", path);
        host::FileFacts st;
        if (host::EntryFacts(dir, name.c_str(), st) == 0 && st.Kind != host::FileKind::Regular) {
            // Not a regular file: what stands there, not opened.
            FactsOfEntry(dir, name, st, facts);
            return {};
        }
        if (failure.Kind == ErrorKind::NotFound) return {};
        return failure;
    }
    host::FileFacts st;
    if (host::OpenFileFacts(fd, st) < 0 || host::ClearNonBlocking(fd) < 0) {
        Failure failure = HostFailure("opening", path);
        host::Close(fd);
        return failure;
    }
    FillFacts(st, facts);
    if (!facts.Regular) {
        host::Close(fd);
        return {};
    }
    return AddHandle(fd, path, handle);
}

Failure HandleFacts(int handle, FileFacts& facts) {
    Failure failure;
    OpenHandle* open = HandleInUse(handle, failure);
    if (!open) return failure;
    host::FileFacts st;
    if (host::OpenFileFacts(open->File, st) < 0) return HostFailure("looking at", open->Path);
    facts = FileFacts{};
    facts.HostPath = open->Path;
    FillFacts(st, facts);
    return {};
}

namespace {

// A lock of the level file not had: another program's (HeldByAnother), none
// on this file system (no failure: the change check alone guards), or a
// failure.
Failure LockRefused(const OpenHandle& open, bool recordLock) {
    const ErrorKind err = LastKind();
    if (err == ErrorKind::WouldBlock || (recordLock && err == ErrorKind::AccessDenied))
        return OwnFailure(ErrorKind::HeldByAnother, "Another program holds a lock", "locking", open.Path);
    if (err == ErrorKind::Invalid || err == ErrorKind::NotSupported) return {};
    return HostFailure("locking", open.Path);
}

} // namespace

Failure LockLevelFile(int handle) {
    OpenHandle* open = HandleOf(handle);
    if (!open) return NoSuchHandle(handle);
    if (host::LockRecords(open->File) < 0)
        if (Failure failure = LockRefused(*open, true)) return failure;
    if (host::LockExclusive(open->File) < 0) return LockRefused(*open, false);
    return {};
}

Failure ProbeLevelFileLock(int handle) {
    OpenHandle* open = HandleOf(handle);
    if (!open) return NoSuchHandle(handle);
    if (host::TestRecordLock(open->File) < 0)
        if (Failure failure = LockRefused(*open, true)) return failure;
    if (host::LockExclusive(open->File) < 0) return LockRefused(*open, false);
    if (host::UnlockExclusive(open->File) < 0) return HostFailure("unlocking", open->Path);
    return {};
}

} // namespace platform
