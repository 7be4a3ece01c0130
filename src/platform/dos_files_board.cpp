// The board's files as a whole: renames, deletes, directory syncs, what
// stands at a name, the board lock, second names and trades.

#include "platform/dos_platform.h"
#include "platform/dos_files_internal.h"
#include "platform/dos_files_open.h"
#include "platform/ascii_case.h"
#include "platform/dos_files_drives.h"

#include "platform/host_calls.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>

namespace platform {

using namespace dosfiles;

namespace {
// The board's directory, open from the first time it is held to the end of
// the process; the board lock is taken on it.
struct HeldDirectory {
    int Fd = -1;
    std::string Path; // the host path it was opened by
    bool Locked = false;
};
HeldDirectory Board;
} // namespace

} // namespace platform

namespace platform::dosfiles {

int DirectoryOf(const std::string& path, std::string& name) {
    if (Board.Fd >= 0 && HostDirOf(path) == Board.Path) {
        name = path.substr(path.rfind('/') + 1);
        return Board.Fd;
    }
    name = path;
    return AT_FDCWD;
}

void FillFacts(const struct stat& st, FileFacts& facts) {
    facts.Exists = true;
    facts.Regular = S_ISREG(st.st_mode);
    facts.SymbolicLink = S_ISLNK(st.st_mode);
    facts.Kind = facts.Regular ? "a regular file" : KindOf(st.st_mode);
    facts.Links = st.st_nlink;
    facts.Device = st.st_dev;
    facts.Inode = st.st_ino;
    facts.Bytes = st.st_size;
    facts.Owner = st.st_uid;
    facts.Group = st.st_gid;
    facts.Mode = st.st_mode & 07777;
#if defined(_WIN32) // whole seconds there (the Windows host calls' facts)
    const struct { long long tv_sec, tv_nsec; } modified{st.st_mtime, 0}, changed{st.st_ctime, 0};
#elif defined(__APPLE__) // the times' names there
    const struct timespec &modified = st.st_mtimespec, &changed = st.st_ctimespec;
#else
    const struct timespec &modified = st.st_mtim, &changed = st.st_ctim;
#endif
    facts.Modified = modified.tv_sec * 1000000000LL + modified.tv_nsec;
    facts.Changed = changed.tv_sec * 1000000000LL + changed.tv_nsec;
}

} // namespace platform::dosfiles

namespace platform {

int DeleteFile(const std::string& dosPath) {
    std::string path;
    if (int rc = Resolve(dosPath, path, "deleting")) return RunTimeFromService(rc);
    std::string name;
    const int dir = DirectoryOf(path, name);
    if (host::Unlink(dir, name.c_str()) < 0) {
        return HostRunTimeFailure("deleting", path);
    }
    NoteEntryGone(path);
    return 0;
}

int SyncDirectory(const std::string& dosPathInIt) {
    std::string path;
    if (int rc = Resolve(dosPathInIt, path, "syncing the directory of")) return RunTimeFromService(rc);
    const std::string dir = HostDirOf(path);
    const bool held = Board.Fd >= 0 && dir == Board.Path;
    int fd = held ? Board.Fd : host::Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        return HostRunTimeFailure("opening", dir);
    }
    int rc = 0;
    if (host::Fsync(fd) < 0 && errno != EINVAL && errno != EROFS) rc = HostRunTimeFailure("syncing", dir);
    if (!held) host::Close(fd);
    return rc;
}

// --- The board's files as a whole.

void dosfiles::FactsOfEntry(int dir, const std::string& name, const struct stat& st, FileFacts& facts) {
    FillFacts(st, facts);
    if (!facts.SymbolicLink) return;
    std::vector<char> target(4096);
    ssize_t n = host::ReadLinkAt(dir, name.c_str(), target.data(), target.size());
    if (n > 0) facts.LinkTarget.assign(target.data(), std::size_t(n));
}

int InspectFile(const std::string& dosPath, FileFacts& facts) {
    facts = FileFacts{};
    std::string path;
    if (int rc = Resolve(dosPath, path, "looking at")) return rc;
    facts.HostPath = path;
    std::string name;
    const int dir = DirectoryOf(path, name);
    struct stat st;
    if (host::StatAt(dir, name.c_str(), &st) < 0) {
        int err = errno;
        if (err == ENOENT) return 0;
        NoteErrno(err, "looking at", path);
        return ServiceCode(err);
    }
    FactsOfEntry(dir, name, st, facts);
    return 0;
}

bool MayGiveOwner(const FileFacts& facts, std::string& ownerName) {
    const auto owner = static_cast<uid_t>(facts.Owner);
    const uid_t self = host::EffectiveUser();
    if (self == 0 || self == owner) return true;
    char name[256];
    ownerName = host::UserName(owner, name, sizeof name) == 0 ? std::string(name) : std::to_string(facts.Owner);
    return false;
}

int HoldDirectory(const std::string& dosPathInIt) {
    std::string path;
    if (int rc = Resolve(dosPathInIt, path, "opening the directory of")) return RunTimeFromService(rc);
    if (Board.Fd >= 0) return 0;
    const std::string dir = HostDirOf(path);
    int fd = host::Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        return HostRunTimeFailure("opening", dir);
    }
    Board.Fd = fd;
    Board.Path = dir;
    return 0;
}

int LockDirectory(const std::string& dosPathInIt) {
    if (int rc = HoldDirectory(dosPathInIt)) return rc;
    if (Board.Locked) return 0;
    if (host::LockExclusive(Board.Fd) < 0) {
        int err = errno;
        if (err == EWOULDBLOCK) {
            NoteFailure("Another lvlorder holds the lock", "locking", Board.Path);
            return DirectoryHeldByAnother;
        }
        NoteErrno(err, "locking", Board.Path);
        return RunTimeCode(err);
    }
    Board.Locked = true;
    return 0;
}

namespace {

// Copies the whole of one open file, from its start, into another; run-time number.
int CopyContents(int from, int to, const std::string& fromPath, const std::string& toPath) {
    std::vector<char> block(std::size_t{128} * 1024);
    for (off_t at = 0;;) {
        ssize_t n = host::ReadAt(from, block.data(), block.size(), at);
        if (n < 0) {
            return HostRunTimeFailure("reading", fromPath);
        }
        if (n == 0) return 0;
        at += n;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = host::Write(to, block.data() + done, std::size_t(n - done));
            if (w <= 0) {
                int err = w < 0 ? errno : ENOSPC;
                NoteErrno(err, "writing", toPath);
                return RunTimeCode(err);
            }
            done += w;
        }
    }
}

bool NothingToKeepHere(int err) { return err == ENOSYS || err == EPERM || err == EOPNOTSUPP || err == ENOTSUP; }

// A whole copy of the file open at in, made as the new file via (never over
// an existing one), with its owner, group, mode (no set-id bits) and
// attributes, and synced. Run-time number; a copy that fails is removed by
// the caller.
int SyncedCopy(int in, const std::string& from, const std::string& via) {
    int out = OpenRegular(via, O_RDWR | O_CREAT | O_EXCL, 0600, "creating", OneNameOnly);
    if (out < 0) return RunTimeCode(errno);
    int rc = CopyContents(in, out, from, via);
    struct stat st;
    if (rc == 0 && host::Fstat(in, &st) == 0) {
        if (host::Fchown(out, st.st_uid, st.st_gid) < 0 && errno == EPERM)
            host::Fchown(out, static_cast<uid_t>(-1), st.st_gid);
        host::Fchmod(out, st.st_mode & 01777);
        if (host::CopyAttributes(in, out) < 0 && !NothingToKeepHere(errno))
            rc = HostRunTimeFailure("copying the extended attributes to", via);
    }
    if (rc == 0 && host::Fsync(out) < 0 && errno != EINVAL && errno != EROFS) rc = HostRunTimeFailure("syncing", via);
    if (host::Close(out) < 0 && rc == 0) rc = HostRunTimeFailure("closing", via);
    return rc;
}

// A copy of the file at a name, opened without following a link there. Where
// a handle of the run holds that very file (SECLEVEL.DAT, locked), the copy
// is made from the handle's descriptor: a second descriptor's close would
// end a lock that the process holds (the portable record lock; see
// host_posix_calls.h).
int SyncedCopyOf(const std::string& from, const std::string& via) {
    std::string name;
    const int dir = DirectoryOf(from, name);
    struct stat at;
    if (host::StatAt(dir, name.c_str(), &at) == 0 && S_ISREG(at.st_mode))
        for (OpenHandle& open : Handles) {
            struct stat held;
            if (open.Fd < 0 || host::Fstat(open.Fd, &held) < 0 || held.st_dev != at.st_dev || held.st_ino != at.st_ino)
                continue;
            if (int rc = WriteHeld(open)) return RunTimeFromService(rc);
            return SyncedCopy(open.Fd, from, via);
        }
    int in = OpenRegular(from, O_RDONLY, 0, "copying", NoSymbolicLink);
    if (in < 0) return RunTimeCode(errno);
    int rc = SyncedCopy(in, from, via);
    host::Close(in);
    return rc;
}

bool NoHardLinks(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK || err == EXDEV;
}

} // namespace

int LinkOrCopyFile(int fromHandle, const std::string& fromDosPath, const std::string& toDosPath,
                   const std::string& viaDosPath) {
    OpenHandle* open = HandleOf(fromHandle, "linking");
    if (!open) return RunError::BadFileNumber;
    const int fromFd = open->Fd;
    std::string from, to, via;
    if (int rc = Resolve(fromDosPath, from, "linking")) return RunTimeFromService(rc);
    if (int rc = Resolve(toDosPath, to, "linking to")) return RunTimeFromService(rc);
    std::string fromName, toName;
    const int fromDir = DirectoryOf(from, fromName), toDir = DirectoryOf(to, toName);
    if (host::Link(fromDir, fromName.c_str(), toDir, toName.c_str()) == 0) {
        // The name may have been given to another file since it was opened:
        // the second name must be the open file's.
        struct stat held, linked;
        if (host::Fstat(fromFd, &held) < 0 || host::StatAt(toDir, toName.c_str(), &linked) < 0) {
            int rc = HostRunTimeFailure("looking at", to);
            host::Unlink(toDir, toName.c_str());
            return rc;
        }
        if (held.st_dev != linked.st_dev || held.st_ino != linked.st_ino) {
            host::Unlink(toDir, toName.c_str());
            NoteFailure("Another file has taken the name", "linking", from);
            return ChangedByAnother;
        }
        NoteEntryMade(to);
        BindDos(toDosPath, to);
        return 0;
    }
    int err = errno;
    if (!NoHardLinks(err)) {
        NoteErrno(err, "linking " + from + " to", to);
        return RunTimeCode(err);
    }
    // No hard links here (a FAT file system, say): a whole copy of the open
    // file, synced, given its name in one step.
    if (int rc = Resolve(viaDosPath, via, "creating")) return RunTimeFromService(rc);
    std::string viaName;
    const int viaDir = DirectoryOf(via, viaName);
    int rc = SyncedCopy(fromFd, from, via);
    if (rc == 0 && host::RenameNoReplace(viaDir, viaName.c_str(), toDir, toName.c_str()) < 0) {
        rc = HostRunTimeFailure("renaming " + via + " to", to);
    }
    if (rc != 0) {
        if (host::Unlink(viaDir, viaName.c_str()) == 0) NoteEntryGone(via);
        return rc;
    }
    NoteEntryMoved(via, to);
    BindDos(toDosPath, to);
    return 0;
}

int ReplaceFile(const std::string& fromDosPath, const std::string& toDosPath) {
    std::string from, to;
    if (int rc = Resolve(fromDosPath, from, "renaming")) return RunTimeFromService(rc);
    if (int rc = Resolve(toDosPath, to, "renaming to")) return RunTimeFromService(rc);
    std::string fromName, toName;
    const int fromDir = DirectoryOf(from, fromName), toDir = DirectoryOf(to, toName);
    if (host::RenameReplace(fromDir, fromName.c_str(), toDir, toName.c_str()) < 0) {
        return HostRunTimeFailure("renaming " + from + " to", to);
    }
    NoteEntryMoved(from, to);
    BindDos(toDosPath, to);
    return 0;
}

int ExchangeFiles(const std::string& aDosPath, const std::string& bDosPath, const std::string& viaDosPath) {
    std::string a, b, via;
    if (int rc = Resolve(aDosPath, a, "trading")) return RunTimeFromService(rc);
    if (int rc = Resolve(bDosPath, b, "trading")) return RunTimeFromService(rc);
    std::string aName, bName, viaName;
    const int aDir = DirectoryOf(a, aName), bDir = DirectoryOf(b, bName);
    if (aDir == bDir && host::RenameExchange(aDir, aName.c_str(), bName.c_str()) == 0) return 0;
    int err = aDir == bDir ? errno : EINVAL;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) {
        NoteErrno(err, "trading " + a + " and", b);
        return RunTimeCode(err);
    }
    if (int rc = Resolve(viaDosPath, via, "creating")) return RunTimeFromService(rc);
    const int viaDir = DirectoryOf(via, viaName);
    if (host::Unlink(viaDir, viaName.c_str()) == 0) NoteEntryGone(via); // a leftover of a run that was killed
    int rc = SyncedCopyOf(a, via);
    if (rc == 0 && host::RenameReplace(bDir, bName.c_str(), aDir, aName.c_str()) < 0) {
        rc = HostRunTimeFailure("renaming " + b + " to", a);
    }
    if (rc == 0) NoteEntryMoved(b, a);
    if (rc != 0) {
        if (host::Unlink(viaDir, viaName.c_str()) == 0) NoteEntryGone(via);
        return rc;
    }
    // a holds b's file now; the copy of a's file takes b's name.
    if (host::RenameReplace(viaDir, viaName.c_str(), bDir, bName.c_str()) < 0) {
        int e = errno;
        NoteFailure(std::string(std::strerror(e)) + " renaming " + via + " to " + b + "; what " + a +
                        " held before is kept in " + via,
                    "trading", "");
        return RunTimeCode(e);
    }
    NoteEntryMoved(via, b);
    return 0;
}

int DosFormOfDirectory(const std::string& hostDirectory, std::string& dosPath) {
    std::string host = hostDirectory;
    if (HostRootLength(host) == 0) {
        // Relative to the working directory, however long its name is; one
        // the host cannot name is a failure, never the root.
        std::string cwd;
        if (int err = WorkingDirectory(cwd)) return ServiceCode(err);
        host = JoinHost(cwd, host);
    }
    while (host.size() > HostRootLength(host) && host.back() == '/') host.pop_back();
    std::string dos = DosFormOfHostPath(host);
    if (dos.size() == 2) dos += '\\';
    DosPathParts parts;
    if (int rc = SplitDosPath(dos, parts)) return rc;
    BindParts(parts, parts.Parts.size(), host);
    dosPath = dos;
    return 0;
}

int SpellLike(const std::string& dosPath, const std::string& modelDosPath) {
    std::string path, model;
    if (int rc = Resolve(modelDosPath, model, "looking at")) return RunTimeFromService(rc);
    if (int rc = Resolve(dosPath, path, "naming")) return RunTimeFromService(rc);
    struct stat st;
    std::string entry;
    const int at = DirectoryOf(path, entry);
    if (host::StatAt(at, entry.c_str(), &st) == 0) return 0; // the name is there already, as it is spelt
    std::string dir = HostDirOf(path);
    std::string name = path.substr(path.rfind('/') + 1);
    std::string like = model.substr(model.rfind('/') + 1);
    for (std::size_t i = 0; i < name.size() && i < like.size(); ++i) {
        const char m = like[i];
        if (LowerCase(m) != m)
            name[i] = UpperCase(name[i]); // the model's letter is upper case
        else if (UpperCase(m) != m)
            name[i] = LowerCase(name[i]); // lower case
    }
    BindDos(dosPath, dir == "." && path.find('/') == std::string::npos ? name : JoinHost(dir, name));
    return 0;
}

void ForgetRun() {
    Bound.clear();
    ForgetListings();
    if (Board.Fd >= 0) host::Close(Board.Fd);
    Board = HeldDirectory{};
}

std::string LastFailureText() { return LastFailure; }

} // namespace platform
