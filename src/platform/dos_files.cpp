// The host's files, directories and environment, seen the way DOS shows them.
// Every system call goes through the host:: set, so that tests can put a set
// that fails on demand underneath.
//
// Handles. DOS handles are small numbers of this layer's own, 5 and up (0-4
// belong to the standard devices on DOS), each naming one host descriptor; the
// lowest free number is given out, as DOS does. Text-file channels are a
// separate table numbered from 1, as the BASIC run-time's file numbers were.
//
// Sharing modes. DOS open modes carry a sharing mode in bits 4-6 (64 deny-none,
// 0 compatibility, 16-48 the deny modes). POSIX has no mandatory sharing, so
// every file here is opened as if deny-none: other programs may open, read and
// write it meanwhile, which is what the program asks for whenever SHARE-aware
// DOS is present. The sharing bits and the inheritance bit (7) are accepted and
// not enforced; descriptors are close-on-exec all the same.
//
// File attributes. Read-only (bit 0) becomes a file without write permission;
// hidden, system and archive have no host counterpart and are ignored; a
// volume label or directory cannot be created as a file (access denied).

#include "platform/dos_platform.h"

#include "platform/host_calls.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <fcntl.h>

namespace platform {
namespace {

constexpr int DosMajor = 5, DosMinor = 0;
constexpr int DriveC = 3;
constexpr int FirstHandle = 5;
constexpr int LastHandle = 65535;  // a handle word is 16 bits
constexpr unsigned char CtrlZ = 0x1A;

// Service words.
constexpr int FileNotFound = 258, PathNotFound = 259, TooManyOpen = 260, AccessDenied = 261,
              InvalidHandle = 262, InvalidAccess = 268, InvalidDrive = 271;
constexpr int InvalidFunction = 257, DiskFull = 256 + 39, FileExists = 256 + 80;
constexpr int TwoSpellings = TwoSpellingsOfAName;
constexpr int DriveNotReady = 2, GeneralFailure = 12;

// Run-time error numbers.
constexpr int BadFileNumber = 52, RtFileNotFound = 53, BadFileMode = 54, RtDeviceIo = 57,
              RtFileExists = 58, RtDiskFull = 61, InputPastEnd = 62, RtBadFileName = 64,
              RtTooManyFiles = 67, RtPermissionDenied = 70, RtRenameAcrossDisks = 74,
              RtAccessError = 75, RtPathNotFound = 76;

std::string LastFailure;

void NoteFailure(const std::string& what, const std::string& doing, const std::string& path) {
    LastFailure = what + " (" + doing + (path.empty() ? "" : " " + path) + ")";
}
void NoteErrno(int err, const std::string& doing, const std::string& path) {
    NoteFailure(std::strerror(err), doing, path);
}

// The failure of a host call that has just set errno: noted for the failure
// screen (what the host said, doing what, to which path), and given back as a
// service word or as a run-time number.
int HostFailure(const std::string& doing, const std::string& path);
int HostRunTimeFailure(const std::string& doing, const std::string& path);

int ServiceCode(int err) {
    switch (err) {
    case 0: return 0;
    case ENOENT: return FileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return PathNotFound;
    case EMFILE:
    case ENFILE: return TooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EMLINK:
    case ETXTBSY: return AccessDenied;
    case EBADF: return InvalidHandle;
    case EINVAL: return InvalidFunction;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DiskFull;
    case EEXIST: return FileExists;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return DriveNotReady;
    default: return GeneralFailure;  // EIO and whatever else the host reports
    }
}

int RunTimeCode(int err) {
    switch (err) {
    case 0: return 0;
    case ENOENT: return RtFileNotFound;
    case ENOTDIR:
    case ELOOP: return RtPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return RtPermissionDenied;
    case EEXIST: return RtFileExists;
    case EXDEV: return RtRenameAcrossDisks;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return RtDiskFull;
    case EIO: return RtDeviceIo;
    case EMFILE:
    case ENFILE: return RtTooManyFiles;
    case ENAMETOOLONG: return RtBadFileName;
    default: return RtAccessError;
    }
}

int HostFailure(const std::string& doing, const std::string& path) {
    const int err = errno;
    NoteErrno(err, doing, path);
    return ServiceCode(err);
}

int HostRunTimeFailure(const std::string& doing, const std::string& path) {
    const int err = errno;
    NoteErrno(err, doing, path);
    return RunTimeCode(err);
}

// A failure of the path resolution (a service word) as a run-time number.
int RunTimeFromService(int code) {
    switch (code) {
    case 0: return 0;
    case FileNotFound: return RtFileNotFound;
    case PathNotFound:
    case InvalidDrive: return RtPathNotFound;
    case AccessDenied: return RtPermissionDenied;
    case TwoSpellings: return RtAccessError;
    case TooManyOpen: return RtTooManyFiles;
    default: return RtAccessError;
    }
}

// --- DOS paths.

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// DOS wildcards on a host name, ignoring ASCII case: '*' stands for any run of
// characters, '?' for exactly one; a pattern ending in ".*" also takes a name
// without any dot, as "SECLEVEL.*" takes "SECLEVEL" on DOS.
bool WildMatch(const char* p, const char* n) {
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n) {
        if (*p == '*') {
            starP = p++;
            starN = n;
        } else if (*p == '?' || (*p && LowerAscii(*p) == LowerAscii(*n))) {
            ++p;
            ++n;
        } else if (starP) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == 0;
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
    if (WildMatch(pattern.c_str(), name.c_str())) return true;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return WildMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
    return false;
}

struct DosPathParts {
    bool Rooted = false;
    bool EndsInSeparator = false;  // names a directory, never a file or a pattern
    std::vector<std::string> Parts;
};

// Splits a DOS path into its components (a NUL ends it; '\' and '/' both
// separate). Only drive C: exists.
int SplitDosPath(const std::string& dosPath, DosPathParts& out) {
    std::string name = dosPath.substr(0, dosPath.find('\0'));
    if (name.size() >= 2 && name[1] == ':') {
        if (LowerAscii(name[0]) != 'c') {
            NoteFailure("Invalid drive", "using", name.substr(0, 2));
            return InvalidDrive;
        }
        name.erase(0, 2);
    }
    out.Rooted = !name.empty() && (name[0] == '\\' || name[0] == '/');
    std::string part;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) out.Parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) out.Parts.push_back(part);
    out.EndsInSeparator = !name.empty() && part.empty();
    return 0;
}

std::string JoinHost(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base == "/") return "/" + name;
    return base + "/" + name;
}

std::string DirForListing(const std::string& base) { return base.empty() ? "." : base; }

// The entry of a directory that a component names: the exact spelling when it
// is there, else the one entry equal to it ignoring case. Two or more such
// entries and no exact one: TwoSpellings, with both named in the failure text.
int MatchEntry(const std::string& dir, const std::string& component, std::string& found, const char* doing) {
    DIR* d = host::OpenDir(DirForListing(dir).c_str());
    if (!d) return FileNotFound;
    std::vector<std::string> alike;
    bool exact = false;
    while (struct dirent* e = host::ReadDir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name == component) {
            exact = true;
            break;
        }
        if (SameIgnoringCase(name, component)) alike.push_back(name);
    }
    host::CloseDir(d);
    if (exact) {
        found = component;
        return 0;
    }
    if (alike.empty()) return FileNotFound;
    std::sort(alike.begin(), alike.end());
    if (alike.size() > 1) {
        (void)doing;
        LastFailure = "Two spellings of " + component + ": " + alike[0] + " and " + alike[1];
        return TwoSpellings;
    }
    found = alike[0];
    return 0;
}

// --- Names bound for the run.
//
// A DOS path names the host file it was first found as (or renamed to) for
// the rest of the run, even once that file is gone, so that a file made again
// under the name is made in the spelling it had. The current directory binds
// the upper-case DOS form of itself to its real spelling, and a file found
// along PATH binds its directory, so that a board directory named in upper
// case is the directory that was found, whatever other spellings stand beside it.

std::map<std::string, std::string> Bound;  // normalised DOS path -> host path

// The key of the first count components: upper case, joined by '\', a rooted
// path with its drive.
std::string PartsKey(const DosPathParts& dos, std::size_t count) {
    std::string key = dos.Rooted ? "C:" : "";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 || dos.Rooted) key += '\\';
        for (char c : dos.Parts[i]) key += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    if (dos.Rooted && count == 0) key += '\\';
    return key;
}

void BindParts(const DosPathParts& dos, std::size_t count, const std::string& hostPath) {
    if (count == 0 && !dos.Rooted) return;
    Bound[PartsKey(dos, count)] = hostPath;
}

// Resolves components to a host path ("" stands for the current directory),
// from the longest bound part of the path on. A last component that is not
// there keeps its spelling; a directory on the way that is not there is 259;
// two spellings of a component, neither exact, are TwoSpellings.
int ResolveParts(const DosPathParts& dos, std::size_t count, std::string& host, const char* doing) {
    // A name bound for the run is its file; then a path spelt exactly as on
    // disk; then the walk from the longest bound directory on the way.
    if (count > 0) {
        auto it = Bound.find(PartsKey(dos, count));
        if (it != Bound.end()) {
            host = it->second;
            return 0;
        }
    }
    std::string base = dos.Rooted ? "/" : "";
    std::string whole = base;
    for (std::size_t i = 0; i < count; ++i) whole = JoinHost(whole, dos.Parts[i]);
    struct stat st;
    if (count == 0 || host::Stat(whole.c_str(), &st) == 0) {
        host = whole;
        return 0;
    }
    std::size_t start = 0;
    for (std::size_t k = count - 1; k > 0; --k) {
        auto it = Bound.find(PartsKey(dos, k));
        if (it != Bound.end()) {
            base = it->second;
            start = k;
            break;
        }
    }
    for (std::size_t i = start; i < count; ++i) {
        const std::string& component = dos.Parts[i];
        bool last = i + 1 == count;
        std::string exact = JoinHost(base, component);
        if (component == "." || component == "..") {
            base = exact;
            continue;
        }
        int statErr = 0;
        if (!last) {
            if (host::Stat(exact.c_str(), &st) == 0) {
                base = exact;
                continue;
            }
            statErr = errno;
        }
        std::string found;
        int rc = MatchEntry(base, component, found, doing);
        if (rc == 0) {
            base = JoinHost(base, found);
        } else if (rc == TwoSpellings) {
            host = exact;
            return rc;
        } else if (last || (statErr != ENOENT && statErr != ENOTDIR)) {
            base = exact;  // as given; the call that follows tells what is wrong
        } else {
            for (std::size_t j = i + 1; j < count; ++j) exact = JoinHost(exact, dos.Parts[j]);
            host = exact;
            NoteFailure("No such directory", doing, exact);
            return PathNotFound;
        }
    }
    host = base;
    return 0;
}

// Resolves a whole DOS path; one that names an entry that is there is bound
// to it for the rest of the run.
int Resolve(const std::string& dosPath, std::string& host, const char* doing) {
    DosPathParts dos;
    if (int rc = SplitDosPath(dosPath, dos)) return rc;
    if (int rc = ResolveParts(dos, dos.Parts.size(), host, doing)) return rc;
    if (host.empty()) host = ".";
    struct stat st;
    if (!dos.Parts.empty() && host::Lstat(host.c_str(), &st) == 0) BindParts(dos, dos.Parts.size(), host);
    return 0;
}

// The DOS path's host path bound as a new name: a later Resolve of it gives
// that path, whatever else comes to stand beside it.
void BindDos(const std::string& dosPath, const std::string& hostPath) {
    DosPathParts dos;
    if (SplitDosPath(dosPath, dos) == 0 && !dos.Parts.empty()) BindParts(dos, dos.Parts.size(), hostPath);
}

// --- Opening only regular files.

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

// Opens a host file without blocking (a FIFO or a device never holds the run
// up) and keeps it only when it is a regular file: -1 and errno otherwise
// (EISDIR for a directory, EINVAL for anything else, with the failure text
// saying what it is). With noFollow a symbolic link is refused (ELOOP).
// With singleName a file that has a second hard link is refused (EMLINK),
// so that nothing written here reaches a file of another name.
int OpenRegular(const std::string& path, int flags, mode_t mode, const char* doing, bool noFollow,
                bool singleName) {
    int fd = host::Open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0), mode);
    if (fd < 0) {
        int err = errno;
        if (err == ELOOP && noFollow)
            NoteFailure("A symbolic link stands at the name", doing, path);
        else
            NoteErrno(err, doing, path);
        errno = err;
        return -1;
    }
    struct stat st;
    int err = 0;
    if (host::Fstat(fd, &st) < 0) {
        err = errno;
        NoteErrno(err, doing, path);
    } else if (!S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        NoteFailure(std::string("Not a regular file but ") + KindOf(st.st_mode), doing, path);
    } else if (singleName && st.st_nlink > 1) {
        err = EMLINK;
        NoteFailure("The file has another name (a hard link)", doing, path);
    } else if (host::ClearNonBlocking(fd) < 0) {
        err = errno;
        NoteErrno(err, doing, path);
    }
    if (err != 0) {
        host::Close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// --- Handles.

// Every transfer is made at the handle's own position (pread, pwrite), so that
// a move is no system call of its own. Copies made with gathering go into a
// pipe of the handle's, as references to the source's pages (splice), and are
// held there, for the places from HeldAt on, until a copy comes that does not
// follow them or the pipe is full, or the handle is used otherwise.
struct OpenHandle {
    int Fd = -1;
    std::string Path;
    long long Pos = 0;
    int Gather[2] = {-1, -1};  // the pipe, made at the first gathered copy
    long long HeldBytes = 0;
    long long HeldAt = 0;
    bool NoGather = false;     // no pipe to be had, or no splicing: copies go straight through
    bool NoCopyRange = false;  // the file system has refused copy_file_range into this file
};
std::vector<OpenHandle> Handles;  // indexed by DOS handle

OpenHandle* HandleOf(int handle, const char* doing) {
    if (handle >= FirstHandle && handle < int(Handles.size()) && Handles[handle].Fd >= 0)
        return &Handles[handle];
    NoteFailure("Invalid handle " + std::to_string(handle), doing, "");
    return nullptr;
}

// Files the descriptor under the lowest free handle; closes it when none is left.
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
    std::vector<unsigned char> buffer(64 * 1024);
    long long at = open.HeldAt, left = open.HeldBytes;
    int rc = 0;
    while (left > 0 && rc == 0) {
        const std::size_t want = std::size_t(std::min<long long>(left, (long long)buffer.size()));
        ssize_t n = host::Read(open.Gather[0], buffer.data(), want);
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            NoteErrno(err, "writing", open.Path);
            rc = ServiceCode(err);
            break;
        }
        ssize_t w = host::WriteAt(open.Fd, buffer.data(), std::size_t(n), off_t(at));
        if (w < 0) {
            int err = errno;
            NoteErrno(err, "writing", open.Path);
            rc = ServiceCode(err);
        } else if (w < n) {
            NoteFailure("Only " + std::to_string(w) + " of " + std::to_string(n) + " bytes written", "writing",
                        open.Path);
            rc = DiskFull;
        }
        at += n;
        left -= n;
    }
    ClosePipe(open);
    open.NoGather = true;
    return rc;
}

// Writes the copies a handle holds back, in one splice. A disk that takes
// them only in part is full; what it did not take is dropped with the pipe.
int WriteHeld(OpenHandle& open) {
    if (open.HeldBytes == 0) return 0;
    const long long size = open.HeldBytes;
    off_t at = off_t(open.HeldAt);
    ssize_t n = host::Splice(open.Gather[0], nullptr, open.Fd, &at, std::size_t(size));
    if (n < 0 && errno == EINVAL) return DrainHeld(open);
    if (n == size) {
        open.HeldBytes = 0;
        return 0;
    }
    ClosePipe(open);
    if (n < 0) {
        return HostFailure("writing", open.Path);
    }
    NoteFailure("Only " + std::to_string(n) + " of " + std::to_string(size) + " bytes written", "writing", open.Path);
    return DiskFull;
}

// --- Copies from file to file.

constexpr int GatherPipeBytes = 1 << 20;            // the room asked for the pipe of held copies
constexpr std::size_t CopyBufferBytes = 128 * 1024; // the buffer of a copy the host cannot make itself

// copy_file_range is not to be had between these files: another file system,
// or a kernel or file system without it.
bool CopyRangeRefused(int err) { return err == EXDEV || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS; }

// Copies in the host where it can, else through a buffer: done receives the
// bytes copied, fewer than count only where the source ends.
int CopyDirect(OpenHandle& from, long long fromPosition, OpenHandle& to, long long toPosition, long long count,
               long long& done) {
    done = 0;
    off_t in = off_t(fromPosition), out = off_t(toPosition);
    while (!to.NoCopyRange && done < count) {
        ssize_t n = host::CopyRange(from.Fd, &in, to.Fd, &out, std::size_t(count - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0) {
            // The end of the source, unless the file system has given up on
            // the copy: a byte read there tells.
            unsigned char byte = 0;
            ssize_t r = host::ReadAt(from.Fd, &byte, 1, in);
            if (r < 0) {
                return HostFailure("reading", from.Path);
            }
            if (r == 0) return 0;
        } else if (!CopyRangeRefused(errno)) {
            return HostFailure("copying " + from.Path + " to", to.Path);
        }
        to.NoCopyRange = true;
    }
    if (done == count) return 0;
    std::vector<unsigned char> buffer(std::size_t(std::min<long long>(count - done, CopyBufferBytes)));
    while (done < count) {
        std::size_t want = std::size_t(std::min<long long>(count - done, (long long)buffer.size()));
        ssize_t n = host::ReadAt(from.Fd, buffer.data(), want, off_t(fromPosition + done));
        if (n < 0) {
            return HostFailure("reading", from.Path);
        }
        if (n == 0) return 0;
        ssize_t w = host::WriteAt(to.Fd, buffer.data(), std::size_t(n), off_t(toPosition + done));
        if (w < 0) {
            return HostFailure("writing", to.Path);
        }
        done += w;
        if (w < n) {
            NoteFailure("Only " + std::to_string(w) + " of " + std::to_string(n) + " bytes written", "writing",
                        to.Path);
            return DiskFull;
        }
    }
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
    if (to.HeldBytes > 0 && to.HeldAt + to.HeldBytes != toPosition)
        if (int rc = WriteHeld(to)) return rc;
    if (to.Gather[0] < 0 && !to.NoGather && host::OpenPipe(to.Gather, GatherPipeBytes) < 0) {
        to.Gather[0] = to.Gather[1] = -1;
        to.NoGather = true;
    }
    if (to.HeldBytes == 0) to.HeldAt = toPosition;
    off_t in = off_t(fromPosition);
    while (!to.NoGather && done < count) {
        ssize_t n = host::Splice(from.Fd, &in, to.Gather[1], nullptr, std::size_t(count - done));
        if (n > 0) {
            done += n;
            to.HeldBytes += n;
            continue;
        }
        if (n == 0) return 0;
        if (errno == EAGAIN && to.HeldBytes > 0) {
            if (int rc = WriteHeld(to)) return rc;
            to.HeldAt = toPosition + done;
            continue;
        }
        if (errno != EAGAIN && errno != EINVAL) {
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

// --- Text files.

struct TextFile {
    int Fd = -1;
    bool Writing = false;
    std::string Path;
    std::string Buffer;  // bytes read ahead, or written and not yet on the disk
    std::size_t Pos = 0;
    bool Ended = false;  // the host file or a Ctrl-Z has ended it
};
std::vector<TextFile> TextFiles(1);  // indexed by channel; 0 is never one

TextFile* TextOf(int channel) {
    if (channel > 0 && channel < int(TextFiles.size()) && TextFiles[channel].Fd >= 0)
        return &TextFiles[channel];
    NoteFailure("Bad file number " + std::to_string(channel), "using a text file", "");
    return nullptr;
}

int AddTextFile(int fd, bool writing, const std::string& path, int& channel) {
    int c = 1;
    while (c < int(TextFiles.size()) && TextFiles[c].Fd >= 0) ++c;
    if (c == int(TextFiles.size())) TextFiles.emplace_back();
    TextFiles[c] = TextFile{};
    TextFiles[c].Fd = fd;
    TextFiles[c].Writing = writing;
    TextFiles[c].Path = path;
    channel = c;
    return 0;
}

constexpr std::size_t TextWriteBytes = 4096;  // what a text file holds back at most

// Writes what a text file holds back.
int WriteTextBuffer(TextFile& file) {
    if (file.Buffer.empty()) return 0;
    std::string bytes;
    bytes.swap(file.Buffer);
    ssize_t n = host::Write(file.Fd, bytes.data(), bytes.size());
    if (n < 0) {
        return HostRunTimeFailure("writing", file.Path);
    }
    if (std::size_t(n) < bytes.size()) {
        NoteFailure("Only " + std::to_string(n) + " of " + std::to_string(bytes.size()) + " bytes written",
                    "writing", file.Path);
        return RtDiskFull;
    }
    return 0;
}

// The next byte without taking it: -1 when the file has ended (a Ctrl-Z ends
// it for good). Run-time number on a read failure.
int PeekByte(TextFile& file, int& byte) {
    byte = -1;
    if (file.Ended) return 0;
    if (file.Pos >= file.Buffer.size()) {
        char chunk[4096];
        ssize_t n = host::Read(file.Fd, chunk, sizeof chunk);
        if (n < 0) {
            return HostRunTimeFailure("reading", file.Path);
        }
        if (n == 0) {
            file.Ended = true;
            return 0;
        }
        file.Buffer.assign(chunk, std::size_t(n));
        file.Pos = 0;
    }
    byte = static_cast<unsigned char>(file.Buffer[file.Pos]);
    if (byte == CtrlZ) {
        file.Ended = true;
        byte = -1;
    }
    return 0;
}

// A list is written only into a regular file of its own name, never through
// a symbolic link or into a file that has another name as well.
int OpenTextWith(const std::string& dosPath, bool writing, int& channel) {
    const char* doing = writing ? "creating" : "opening";
    std::string path;
    if (int rc = Resolve(dosPath, path, doing)) return RunTimeFromService(rc);
    int fd = writing ? OpenRegular(path, O_WRONLY | O_CREAT, 0666, doing, true, true)
                     : OpenRegular(path, O_RDONLY, 0, doing, false, false);
    if (fd < 0) {
        int err = errno;
        return err == EINVAL || err == EISDIR || err == EMLINK || err == ELOOP ? RtAccessError : RunTimeCode(err);
    }
    if (writing && host::Ftruncate(fd, 0) < 0) {
        int err = errno;
        NoteErrno(err, doing, path);
        host::Close(fd);
        return RunTimeCode(err);
    }
    if (writing) BindDos(dosPath, path);
    return AddTextFile(fd, writing, path, channel);
}

} // namespace

int DosVersion() { return DosMajor * 100 + DosMinor; }

int CurrentDrive() { return DriveC; }

int ResolveDosPath(const std::string& dosPath, std::string& hostPath) {
    std::string path;
    if (int rc = Resolve(dosPath, path, "finding")) return rc;
    hostPath = path;
    return 0;
}

int CreateFile(const std::string& dosPath, int attributes, int& handle) {
    std::string path;
    if (int rc = Resolve(dosPath, path, "creating")) return rc;
    if (attributes & 0x18) {
        NoteFailure("Not a file attribute", "creating", path);
        return AccessDenied;
    }
    mode_t mode = (attributes & 0x01) ? 0444 : 0666;
    // Truncated only once it is known to be a regular file of one name.
    int fd = OpenRegular(path, O_RDWR | O_CREAT, mode, "creating", true, true);
    if (fd < 0) return errno == EINVAL || errno == ELOOP ? AccessDenied : ServiceCode(errno);
    if (host::Ftruncate(fd, 0) < 0) {
        int err = errno;
        NoteErrno(err, "creating", path);
        host::Close(fd);
        return ServiceCode(err);
    }
    BindDos(dosPath, path);
    return AddHandle(fd, path, handle);
}

int OpenFile(const std::string& dosPath, int openMode, int& handle) {
    static const int accessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    int access = openMode & 0x07;
    if (access > 2) {
        NoteFailure("Invalid access code " + std::to_string(access), "opening", dosPath.substr(0, dosPath.find('\0')));
        return InvalidAccess;
    }
    std::string path;
    if (int rc = Resolve(dosPath, path, "opening")) return rc;
    int fd = OpenRegular(path, accessFlags[access], 0, "opening", false, false);
    if (fd < 0) return errno == EINVAL ? AccessDenied : ServiceCode(errno);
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
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    OpenHandle* open = HandleOf(handle, "seeking");
    if (!open) return InvalidHandle;
    if (method < 0 || method > 2) {
        NoteFailure("Invalid seek method " + std::to_string(method), "seeking", open->Path);
        return InvalidFunction;
    }
    if (int rc = WriteHeld(*open)) return rc;
    // From the current position is from the position this layer keeps.
    off_t at = method == 1 ? host::Seek(open->Fd, off_t(open->Pos + distance), SEEK_SET)
                           : host::Seek(open->Fd, off_t(distance), whence[method]);
    if (at < 0) {
        return HostFailure("seeking", open->Path);
    }
    open->Pos = at;
    position = at;
    return 0;
}

namespace {

int ReadAt(OpenHandle& open, long long position, unsigned char* buffer, unsigned& count) {
    if (int rc = WriteHeld(open)) return rc;
    ssize_t n = host::ReadAt(open.Fd, buffer, count, off_t(position));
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
    if (int rc = WriteHeld(open)) return rc;
    if (count == 0) {
        if (host::Ftruncate(open.Fd, off_t(position)) < 0) {
            return HostFailure("cutting", open.Path);
        }
        open.Pos = position;
        return 0;
    }
    ssize_t n = host::WriteAt(open.Fd, buffer, count, off_t(position));
    if (n < 0) {
        return HostFailure("writing", open.Path);
    }
    if (unsigned(n) < count)
        NoteFailure("Only " + std::to_string(n) + " of " + std::to_string(count) + " bytes written", "writing",
                    open.Path);
    open.Pos = position + n;
    count = unsigned(n);
    return 0;
}

} // namespace

int ReadFile(int handle, unsigned char* buffer, unsigned& count) {
    OpenHandle* open = HandleOf(handle, "reading");
    if (!open) return InvalidHandle;
    return ReadAt(*open, open->Pos, buffer, count);
}

int WriteFile(int handle, const unsigned char* buffer, unsigned& count) {
    OpenHandle* open = HandleOf(handle, "writing");
    if (!open) return InvalidHandle;
    return WriteAt(*open, open->Pos, buffer, count);
}

int ReadFileAt(int handle, long long position, unsigned char* buffer, unsigned& count) {
    OpenHandle* open = HandleOf(handle, "reading");
    if (!open) return InvalidHandle;
    return ReadAt(*open, position, buffer, count);
}

int WriteFileAt(int handle, long long position, const unsigned char* buffer, unsigned& count) {
    OpenHandle* open = HandleOf(handle, "writing");
    if (!open) return InvalidHandle;
    return WriteAt(*open, position, buffer, count);
}

int CopyFileBytes(int fromHandle, long long fromPosition, int toHandle, long long toPosition, long long count,
                  long long& moved, bool gather) {
    OpenHandle* from = HandleOf(fromHandle, "copying from");
    if (!from) return InvalidHandle;
    OpenHandle* to = HandleOf(toHandle, "copying to");
    if (!to) return InvalidHandle;
    if (fromHandle == toHandle || count < 0 || fromPosition < 0 || toPosition < 0) {
        NoteFailure("Invalid copy", "copying", from->Path);
        return InvalidFunction;
    }
    // The source as it stands, with what it holds back written.
    if (int rc = WriteHeld(*from)) return rc;
    long long done = 0;
    int rc = 0;
    if (gather) {
        rc = CopyGathered(*from, fromPosition, *to, toPosition, count, done);
    } else {
        rc = WriteHeld(*to);
        if (rc == 0) rc = CopyDirect(*from, fromPosition, *to, toPosition, count, done);
    }
    if (rc != 0) return rc;
    from->Pos = fromPosition + done;
    to->Pos = toPosition + done;
    moved = done;
    return 0;
}

int SyncFile(int handle) {
    OpenHandle* open = HandleOf(handle, "syncing");
    if (!open) return InvalidHandle;
    if (int rc = WriteHeld(*open)) return rc;
    if (host::Fsync(open->Fd) < 0 && errno != EINVAL && errno != EROFS) {  // those keep nothing to flush
        return HostFailure("syncing", open->Path);
    }
    return 0;
}

// Owner and group first: a change of owner clears the set-user and
// set-group bits, which the mode then puts back.
int CopyOwnership(const std::string& modelDosPath, int handle) {
    OpenHandle* open = HandleOf(handle, "setting the owner of");
    if (!open) return InvalidHandle;
    std::string model;
    if (int rc = Resolve(modelDosPath, model, "reading the owner of")) return rc;
    struct stat st;
    if (host::Stat(model.c_str(), &st) < 0) {
        return HostFailure("reading the owner of", model);
    }
    struct stat now;
    if (host::Fstat(open->Fd, &now) < 0) {
        return HostFailure("reading the owner of", open->Path);
    }
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) && host::Fchown(open->Fd, st.st_uid, st.st_gid) < 0) {
        // Only the owner's own groups, or root, may give a file away: where the
        // process may not, the file stays its own.
        if (errno != EPERM) {
            return HostFailure("setting the owner of", open->Path);
        }
        if (now.st_gid != st.st_gid) host::Fchown(open->Fd, static_cast<uid_t>(-1), st.st_gid);
    }
    if (host::Fchmod(open->Fd, st.st_mode & 07777) < 0) {
        return HostFailure("setting permissions of", open->Path);
    }
    return 0;
}

// A plain name counts once however many spellings of it a case-sensitive
// directory holds: it names one file, the one the path rules pick.
int CountEntries(const std::string& dosPattern) {
    DosPathParts dos;
    if (SplitDosPath(dosPattern, dos) != 0 || dos.Parts.empty() || dos.EndsInSeparator) return 0;
    std::string dir;
    if (ResolveParts(dos, dos.Parts.size() - 1, dir, "searching") != 0) return 0;
    const std::string& pattern = dos.Parts.back();
    bool wild = HasWildcards(pattern);
    DIR* d = host::OpenDir(DirForListing(dir).c_str());
    if (!d) return 0;
    int count = 0;
    while (struct dirent* e = host::ReadDir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (wild ? MatchesPattern(pattern, name) : SameIgnoringCase(pattern, name)) {
            ++count;
            if (!wild) break;
        }
    }
    host::CloseDir(d);
    return count;
}

int FindFile(const std::string& dosPath) {
    DosPathParts dos;
    if (int rc = SplitDosPath(dosPath, dos)) return rc;
    if (dos.Parts.empty() || dos.EndsInSeparator) return FileNotFound;
    struct stat st;
    if (HasWildcards(dos.Parts.back())) {
        std::string dir;
        if (int rc = ResolveParts(dos, dos.Parts.size() - 1, dir, "searching")) return rc;
        DIR* d = host::OpenDir(DirForListing(dir).c_str());
        if (!d) return errno == ENOENT || errno == ENOTDIR ? PathNotFound : ServiceCode(errno);
        bool found = false;
        while (struct dirent* e = host::ReadDir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || !MatchesPattern(dos.Parts.back(), name)) continue;
            if (host::Stat(JoinHost(dir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                found = true;
                break;
            }
        }
        host::CloseDir(d);
        return found ? 0 : FileNotFound;
    }
    std::string path;
    if (int rc = ResolveParts(dos, dos.Parts.size(), path, "searching")) return rc;
    if (path.empty()) path = ".";
    if (host::Stat(path.c_str(), &st) < 0) return errno == ENOTDIR ? PathNotFound : ServiceCode(errno);
    if (!S_ISREG(st.st_mode)) return FileNotFound;
    // The file and its directory are the ones found, for the rest of the run.
    BindParts(dos, dos.Parts.size(), path);
    std::size_t slash = path.rfind('/');
    if (dos.Parts.size() > 1 || dos.Rooted)
        BindParts(dos, dos.Parts.size() - 1, slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
    return 0;
}

int CurrentDirectory(std::string& directory) {
    std::vector<char> buffer(256);
    while (!host::GetCwd(buffer.data(), buffer.size())) {
        int err = errno;
        if (err != ERANGE || buffer.size() >= (1u << 20)) {
            NoteErrno(err, "reading", "the working directory");
            return err == ENOENT ? PathNotFound : ServiceCode(err);
        }
        buffer.resize(buffer.size() * 2);
    }
    std::string cwd = buffer.data();
    std::string dos;
    for (std::size_t i = (!cwd.empty() && cwd[0] == '/') ? 1 : 0; i < cwd.size(); ++i)
        dos += cwd[i] == '/' ? '\\' : cwd[i];
    directory = dos;
    DosPathParts parts;
    if (SplitDosPath("C:\\" + dos, parts) == 0) BindParts(parts, parts.Parts.size(), cwd);
    return 0;
}

bool GetPathVariable(std::string& value) {
    const char* raw = std::getenv("PATH");
    if (!raw) return false;
    std::string host = raw;
    if (host.find(';') != std::string::npos) {
        value = host;
        return true;
    }
    std::string dos;
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t end = host.find(':', start);
        if (end == std::string::npos) end = host.size();
        std::string entry = host.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        if (!dos.empty()) dos += ';';
        if (entry[0] == '/') dos += "C:";
        for (char c : entry) dos += c == '/' ? '\\' : c;
    }
    value = dos;
    return true;
}

int RenameFile(const std::string& fromDosPath, const std::string& toDosPath) {
    std::string from, to;
    if (int rc = Resolve(fromDosPath, from, "renaming")) return RunTimeFromService(rc);
    if (int rc = Resolve(toDosPath, to, "renaming to")) return RunTimeFromService(rc);
    if (host::RenameNoReplace(from.c_str(), to.c_str()) < 0) {
        return HostRunTimeFailure("renaming " + from + " to", to);
    }
    BindDos(toDosPath, to);
    return 0;
}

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
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = host::Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        return HostRunTimeFailure("opening", dir);
    }
    int rc = 0;
    if (host::Fsync(fd) < 0 && errno != EINVAL && errno != EROFS) {
        int err = errno;
        NoteErrno(err, "syncing", dir);
        rc = RunTimeCode(err);
    }
    host::Close(fd);
    return rc;
}

int CreateTextFile(const std::string& dosPath, int& channel) { return OpenTextWith(dosPath, true, channel); }

int OpenTextFile(const std::string& dosPath, int& channel) { return OpenTextWith(dosPath, false, channel); }

int WriteTextLine(int channel, const std::string& line) {
    TextFile* file = TextOf(channel);
    if (!file) return BadFileNumber;
    if (!file->Writing) {
        NoteFailure("Bad file mode", "writing", file->Path);
        return BadFileMode;
    }
    file->Buffer += line;
    file->Buffer += "\r\n";
    return file->Buffer.size() >= TextWriteBytes ? WriteTextBuffer(*file) : 0;
}

int ReadTextLine(int channel, std::string& line, std::size_t limit) {
    TextFile* file = TextOf(channel);
    if (!file) return BadFileNumber;
    if (file->Writing) {
        NoteFailure("Bad file mode", "reading", file->Path);
        return BadFileMode;
    }
    int byte;
    if (int rc = PeekByte(*file, byte)) return rc;
    if (byte < 0) {
        NoteFailure("Input past end of file", "reading", file->Path);
        return InputPastEnd;
    }
    std::string text;
    for (;;) {
        if (int rc = PeekByte(*file, byte)) return rc;
        if (byte < 0) break;  // a last line without its end
        if (byte != '\n' && byte != '\r' && text.size() > limit) break;  // the rest is not read
        ++file->Pos;
        if (byte == '\n') break;
        if (byte == '\r') {
            if (int rc = PeekByte(*file, byte)) return rc;
            if (byte == '\n') ++file->Pos;
            break;
        }
        text += char(byte);
    }
    line = text;
    return 0;
}

// A read failure here is left for the next ReadTextLine to report, so that a
// loop reading to the end cannot stop early without a word.
bool TextFileAtEnd(int channel) {
    TextFile* file = TextOf(channel);
    if (!file) return true;
    if (file->Writing) return true;
    int byte;
    if (PeekByte(*file, byte) != 0) return false;
    return byte < 0;
}

int CloseTextFile(int channel) {
    TextFile* file = TextOf(channel);
    if (!file) return BadFileNumber;
    int rc = file->Writing ? WriteTextBuffer(*file) : 0;
    TextFile was = *file;
    *file = TextFile{};
    if (host::Close(was.Fd) < 0 && rc == 0) {
        return HostRunTimeFailure("closing", was.Path);
    }
    return rc;
}

void CloseAllTextFiles() {
    for (std::size_t c = 1; c < TextFiles.size(); ++c)
        if (TextFiles[c].Fd >= 0) CloseTextFile(int(c));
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
int BoardLock = -1;  // the locked directory, held to the end of the process
}

int LockDirectory(const std::string& dosPathInIt) {
    std::string path;
    if (int rc = Resolve(dosPathInIt, path, "locking the directory of")) return RunTimeFromService(rc);
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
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

std::string HostDirOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Copies the whole of one open file into another; run-time number.
int CopyContents(int from, int to, const std::string& fromPath, const std::string& toPath) {
    std::vector<char> block(128 * 1024);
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
    if (rc == 0 && host::Fsync(out) < 0 && errno != EINVAL && errno != EROFS) {
        int e = errno;
        NoteErrno(e, "syncing", via);
        rc = RunTimeCode(e);
    }
    host::Close(in);
    if (host::Close(out) < 0 && rc == 0) {
        int e = errno;
        NoteErrno(e, "closing", via);
        rc = RunTimeCode(e);
    }
    if (rc == 0 && host::RenameNoReplace(via.c_str(), to.c_str()) < 0) {
        int e = errno;
        NoteErrno(e, "renaming " + via + " to", to);
        rc = RunTimeCode(e);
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
    host::Unlink(via.c_str());  // a leftover of a run that was killed
    int in = OpenRegular(a, O_RDONLY, 0, "copying", true, false);
    if (in < 0) return RunTimeCode(errno);
    int out = OpenRegular(via, O_RDWR | O_CREAT | O_EXCL, 0600, "creating", true, true);
    if (out < 0) {
        int e = errno;
        host::Close(in);
        return RunTimeCode(e);
    }
    int rc = CopyContents(in, out, a, via);
    struct stat st;
    if (rc == 0 && host::Fstat(in, &st) == 0) {
        if (host::Fchown(out, st.st_uid, st.st_gid) < 0 && errno == EPERM)
            host::Fchown(out, static_cast<uid_t>(-1), st.st_gid);
        host::Fchmod(out, st.st_mode & 07777);
    }
    if (rc == 0 && host::Fsync(out) < 0 && errno != EINVAL && errno != EROFS) {
        int e = errno;
        NoteErrno(e, "syncing", via);
        rc = RunTimeCode(e);
    }
    host::Close(in);
    host::Close(out);
    if (rc == 0 && host::RenameReplace(b.c_str(), a.c_str()) < 0) {
        int e = errno;
        NoteErrno(e, "renaming " + b + " to", a);
        rc = RunTimeCode(e);
    }
    if (rc != 0) {
        host::Unlink(via.c_str());
        return rc;
    }
    // a holds b's file now; the copy of a's file takes b's name.
    if (host::RenameReplace(via.c_str(), b.c_str()) < 0) {
        int e = errno;
        NoteFailure(std::string(std::strerror(e)) + " renaming " + via + " to " + b + "; what " + a +
                        " held before is kept in " + via, "trading", "");
        return RunTimeCode(e);
    }
    return 0;
}

int DosFormOfDirectory(const std::string& hostDirectory, std::string& dosPath) {
    std::string host = hostDirectory;
    if (host.empty() || host[0] != '/') {
        std::vector<char> buffer(4096);
        std::string base = host::GetCwd(buffer.data(), buffer.size()) ? buffer.data() : "/";
        host = JoinHost(base, host);
    }
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    std::string dos = "C:";
    for (char c : host) dos += c == '/' ? '\\' : c;
    if (dos == "C:") dos += '\\';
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
    if (host::Lstat(path.c_str(), &st) == 0) return 0;  // the name is there already, as it is spelt
    std::string dir = HostDirOf(path);
    std::string name = path.substr(path.rfind('/') + 1);
    std::string like = model.substr(model.rfind('/') + 1);
    for (std::size_t i = 0; i < name.size() && i < like.size(); ++i) {
        char m = like[i];
        char& c = name[i];
        if (m >= 'a' && m <= 'z' && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (m >= 'A' && m <= 'Z' && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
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
