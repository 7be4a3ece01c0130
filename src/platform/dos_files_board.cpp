// The board's files as a whole: renames, deletes, directory syncs, what
// stands at a name, the board lock, second names and trades.

#include "platform/dos_platform.h"
#include "platform/dos_files_internal.h"
#include "platform/ascii_case.h"
#include "platform/dos_files_drives.h"

#include "platform/host_calls.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>

namespace platform {

using namespace dosfiles;

int DeleteFile(const std::string& dosPath) {
    std::string path;
    if (int rc = Resolve(dosPath, path, "deleting")) return RunTimeFromService(rc);
    if (host::Unlink(path.c_str()) < 0) {
        return HostRunTimeFailure("deleting", path);
    }
    return 0;
}

int SyncDirectory(const std::string& dosPathInIt) {
    std::string path;
    if (int rc = Resolve(dosPathInIt, path, "syncing the directory of")) return RunTimeFromService(rc);
    const std::string dir = HostDirOf(path);
    int fd = host::Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        return HostRunTimeFailure("opening", dir);
    }
    int rc = 0;
    if (host::Fsync(fd) < 0 && errno != EINVAL && errno != EROFS) rc = HostRunTimeFailure("syncing", dir);
    host::Close(fd);
    return rc;
}

// --- The board's files as a whole.

int InspectFile(const std::string& dosPath, FileFacts& facts) {
    facts = FileFacts{};
    std::string path;
    if (int rc = Resolve(dosPath, path, "looking at")) return rc;
    facts.HostPath = path;
    struct stat st;
    if (host::Lstat(path.c_str(), &st) < 0) {
        int err = errno;
        if (err == ENOENT) return 0;
        NoteErrno(err, "looking at", path);
        return ServiceCode(err);
    }
    facts.Exists = true;
    facts.Regular = S_ISREG(st.st_mode);
    facts.SymbolicLink = S_ISLNK(st.st_mode);
    facts.Kind = facts.Regular ? "a regular file" : KindOf(st.st_mode);
    facts.Links = st.st_nlink;
    facts.Device = st.st_dev;
    facts.Inode = st.st_ino;
    facts.Bytes = st.st_size;
    if (facts.SymbolicLink) {
        std::vector<char> target(4096);
        ssize_t n = host::ReadLink(path.c_str(), target.data(), target.size());
        if (n > 0) facts.LinkTarget.assign(target.data(), std::size_t(n));
    }
    return 0;
}

namespace {
int BoardLock = -1; // the locked directory, held to the end of the process
}

int LockDirectory(const std::string& dosPathInIt) {
    std::string path;
    if (int rc = Resolve(dosPathInIt, path, "locking the directory of")) return RunTimeFromService(rc);
    const std::string dir = HostDirOf(path);
    if (BoardLock >= 0) return 0;
    int fd = host::Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        return HostRunTimeFailure("opening", dir);
    }
    if (host::LockExclusive(fd) < 0) {
        int err = errno;
        host::Close(fd);
        if (err == EWOULDBLOCK) {
            NoteFailure("Another lvlorder holds the lock", "locking", dir);
            return DirectoryHeldByAnother;
        }
        NoteErrno(err, "locking", dir);
        return RunTimeCode(err);
    }
    BoardLock = fd;
    return 0;
}

namespace {

// Copies the whole of one open file into another; run-time number.
int CopyContents(int from, int to, const std::string& fromPath, const std::string& toPath) {
    std::vector<char> block(std::size_t{128} * 1024);
    for (;;) {
        ssize_t n = host::Read(from, block.data(), block.size());
        if (n < 0) {
            return HostRunTimeFailure("reading", fromPath);
        }
        if (n == 0) return 0;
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

// A whole copy of the file at from, made as the new file via (never over an
// existing one), with from's owner, group and mode, and synced. Run-time number;
// a copy that fails is removed by the caller.
int SyncedCopy(const std::string& from, const std::string& via) {
    int in = OpenRegular(from, O_RDONLY, 0, "copying", true, false);
    if (in < 0) return RunTimeCode(errno);
    int out = OpenRegular(via, O_RDWR | O_CREAT | O_EXCL, 0600, "creating", true, true);
    if (out < 0) {
        int e = errno;
        host::Close(in);
        return RunTimeCode(e);
    }
    int rc = CopyContents(in, out, from, via);
    struct stat st;
    if (rc == 0 && host::Fstat(in, &st) == 0) {
        if (host::Fchown(out, st.st_uid, st.st_gid) < 0 && errno == EPERM)
            host::Fchown(out, static_cast<uid_t>(-1), st.st_gid);
        host::Fchmod(out, st.st_mode & 07777);
    }
    if (rc == 0 && host::Fsync(out) < 0 && errno != EINVAL && errno != EROFS) rc = HostRunTimeFailure("syncing", via);
    host::Close(in);
    if (host::Close(out) < 0 && rc == 0) rc = HostRunTimeFailure("closing", via);
    return rc;
}

bool NoHardLinks(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK || err == EXDEV;
}

} // namespace

int LinkOrCopyFile(const std::string& fromDosPath, const std::string& toDosPath, const std::string& viaDosPath) {
    std::string from, to, via;
    if (int rc = Resolve(fromDosPath, from, "linking")) return RunTimeFromService(rc);
    if (int rc = Resolve(toDosPath, to, "linking to")) return RunTimeFromService(rc);
    if (host::Link(from.c_str(), to.c_str()) == 0) {
        BindDos(toDosPath, to);
        return 0;
    }
    int err = errno;
    if (!NoHardLinks(err)) {
        NoteErrno(err, "linking " + from + " to", to);
        return RunTimeCode(err);
    }
    // No hard links here (a FAT file system, say): a whole copy, synced,
    // given its name in one step.
    if (int rc = Resolve(viaDosPath, via, "creating")) return RunTimeFromService(rc);
    int rc = SyncedCopy(from, via);
    if (rc == 0 && host::RenameNoReplace(via.c_str(), to.c_str()) < 0) {
        rc = HostRunTimeFailure("renaming " + via + " to", to);
    }
    if (rc != 0) {
        host::Unlink(via.c_str());
        return rc;
    }
    BindDos(toDosPath, to);
    return 0;
}

int ReplaceFile(const std::string& fromDosPath, const std::string& toDosPath) {
    std::string from, to;
    if (int rc = Resolve(fromDosPath, from, "renaming")) return RunTimeFromService(rc);
    if (int rc = Resolve(toDosPath, to, "renaming to")) return RunTimeFromService(rc);
    if (host::RenameReplace(from.c_str(), to.c_str()) < 0) {
        return HostRunTimeFailure("renaming " + from + " to", to);
    }
    BindDos(toDosPath, to);
    return 0;
}

int ExchangeFiles(const std::string& aDosPath, const std::string& bDosPath, const std::string& viaDosPath) {
    std::string a, b, via;
    if (int rc = Resolve(aDosPath, a, "trading")) return RunTimeFromService(rc);
    if (int rc = Resolve(bDosPath, b, "trading")) return RunTimeFromService(rc);
    if (host::RenameExchange(a.c_str(), b.c_str()) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) {
        NoteErrno(err, "trading " + a + " and", b);
        return RunTimeCode(err);
    }
    if (int rc = Resolve(viaDosPath, via, "creating")) return RunTimeFromService(rc);
    host::Unlink(via.c_str()); // a leftover of a run that was killed
    int rc = SyncedCopy(a, via);
    if (rc == 0 && host::RenameReplace(b.c_str(), a.c_str()) < 0) {
        rc = HostRunTimeFailure("renaming " + b + " to", a);
    }
    if (rc != 0) {
        host::Unlink(via.c_str());
        return rc;
    }
    // a holds b's file now; the copy of a's file takes b's name.
    if (host::RenameReplace(via.c_str(), b.c_str()) < 0) {
        int e = errno;
        NoteFailure(std::string(std::strerror(e)) + " renaming " + via + " to " + b + "; what " + a +
                        " held before is kept in " + via,
                    "trading", "");
        return RunTimeCode(e);
    }
    return 0;
}

int DosFormOfDirectory(const std::string& hostDirectory, std::string& dosPath) {
    std::string host = hostDirectory;
    if (HostRootLength(host) == 0) {
        std::vector<char> buffer(4096);
        std::string base = host::GetCwd(buffer.data(), buffer.size()) ? buffer.data() : "/";
        host = JoinHost(base, host);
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
    if (host::Lstat(path.c_str(), &st) == 0) return 0; // the name is there already, as it is spelt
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
    if (BoardLock >= 0) host::Close(BoardLock);
    BoardLock = -1;
}

std::string LastFailureText() { return LastFailure; }

} // namespace platform
