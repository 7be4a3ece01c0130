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
#include <cstring>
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

// A failure of the path resolution (a service word) as a run-time number.
int RunTimeFromService(int code) {
    switch (code) {
    case 0: return 0;
    case FileNotFound: return RtFileNotFound;
    case PathNotFound:
    case InvalidDrive: return RtPathNotFound;
    case AccessDenied: return RtPermissionDenied;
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
// is there, else the first in byte order equal to it ignoring case.
bool MatchEntry(const std::string& dir, const std::string& component, std::string& found) {
    DIR* d = host::OpenDir(DirForListing(dir).c_str());
    if (!d) return false;
    bool any = false;
    while (struct dirent* e = host::ReadDir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name == component) {
            found = name;
            any = true;
            break;
        }
        if (SameIgnoringCase(name, component) && (!any || name < found)) {
            found = name;
            any = true;
        }
    }
    host::CloseDir(d);
    return any;
}

// Resolves components to a host path ("" stands for the current directory).
// A last component that is not there keeps its spelling; a directory on the
// way that is not there is 259.
int ResolveParts(const DosPathParts& dos, std::size_t count, std::string& host, const char* doing) {
    std::string base = dos.Rooted ? "/" : "";
    std::string whole = base;
    for (std::size_t i = 0; i < count; ++i) whole = JoinHost(whole, dos.Parts[i]);
    struct stat st;
    if (count == 0 || host::Stat(whole.c_str(), &st) == 0) {  // spelt exactly as on disk
        host = whole;
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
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
        if (MatchEntry(base, component, found)) {
            base = JoinHost(base, found);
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

int Resolve(const std::string& dosPath, std::string& host, const char* doing) {
    DosPathParts dos;
    if (int rc = SplitDosPath(dosPath, dos)) return rc;
    if (int rc = ResolveParts(dos, dos.Parts.size(), host, doing)) return rc;
    if (host.empty()) host = ".";
    return 0;
}

// --- Handles.

struct OpenHandle {
    int Fd = -1;
    std::string Path;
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
    Handles[h] = {fd, path};
    handle = h;
    return 0;
}

// --- Text files.

struct TextFile {
    int Fd = -1;
    bool Writing = false;
    std::string Path;
    std::string Buffer;  // bytes read ahead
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

// The next byte without taking it: -1 when the file has ended (a Ctrl-Z ends
// it for good). Run-time number on a read failure.
int PeekByte(TextFile& file, int& byte) {
    byte = -1;
    if (file.Ended) return 0;
    if (file.Pos >= file.Buffer.size()) {
        char chunk[4096];
        ssize_t n = host::Read(file.Fd, chunk, sizeof chunk);
        if (n < 0) {
            int err = errno;
            NoteErrno(err, "reading", file.Path);
            return RunTimeCode(err);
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

int OpenTextWith(const std::string& dosPath, bool writing, int& channel) {
    const char* doing = writing ? "creating" : "opening";
    std::string path;
    if (int rc = Resolve(dosPath, path, doing)) return RunTimeFromService(rc);
    int flags = writing ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
    int fd = host::Open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        int err = errno;
        NoteErrno(err, doing, path);
        return RunTimeCode(err);
    }
    if (!writing) {
        struct stat st;
        if (host::Fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            host::Close(fd);
            NoteErrno(EISDIR, doing, path);
            return RtAccessError;
        }
    }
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
    int fd = host::Open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        int err = errno;
        NoteErrno(err, "creating", path);
        return ServiceCode(err);
    }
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
    int fd = host::Open(path.c_str(), accessFlags[access] | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        int err = errno;
        NoteErrno(err, "opening", path);
        return ServiceCode(err);
    }
    if (access == 0) {  // a directory opens for reading on the host, never on DOS
        struct stat st;
        if (host::Fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            host::Close(fd);
            NoteErrno(EISDIR, "opening", path);
            return AccessDenied;
        }
    }
    return AddHandle(fd, path, handle);
}

int CloseFile(int handle) {
    OpenHandle* open = HandleOf(handle, "closing");
    if (!open) return InvalidHandle;
    OpenHandle was = *open;
    *open = OpenHandle{};
    if (host::Close(was.Fd) < 0) {
        int err = errno;
        NoteErrno(err, "closing", was.Path);
        return ServiceCode(err);
    }
    return 0;
}

int SeekFile(int handle, long long distance, int method, long long& position) {
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    OpenHandle* open = HandleOf(handle, "seeking");
    if (!open) return InvalidHandle;
    if (method < 0 || method > 2) {
        NoteFailure("Invalid seek method " + std::to_string(method), "seeking", open->Path);
        return InvalidFunction;
    }
    off_t at = host::Seek(open->Fd, off_t(distance), whence[method]);
    if (at < 0) {
        int err = errno;
        NoteErrno(err, "seeking", open->Path);
        return ServiceCode(err);
    }
    position = at;
    return 0;
}

int ReadFile(int handle, unsigned char* buffer, unsigned& count) {
    OpenHandle* open = HandleOf(handle, "reading");
    if (!open) return InvalidHandle;
    ssize_t n = host::Read(open->Fd, buffer, count);
    if (n < 0) {
        int err = errno;
        NoteErrno(err, "reading", open->Path);
        return ServiceCode(err);
    }
    count = unsigned(n);
    return 0;
}

// One write, as DOS makes one: a full disk shows as a smaller count. A count of
// 0 writes nothing (DOS would cut the file at the position; nothing here needs
// that).
int WriteFile(int handle, const unsigned char* buffer, unsigned& count) {
    OpenHandle* open = HandleOf(handle, "writing");
    if (!open) return InvalidHandle;
    if (count == 0) return 0;
    ssize_t n = host::Write(open->Fd, buffer, count);
    if (n < 0) {
        int err = errno;
        NoteErrno(err, "writing", open->Path);
        return ServiceCode(err);
    }
    if (unsigned(n) < count)
        NoteFailure("Only " + std::to_string(n) + " of " + std::to_string(count) + " bytes written", "writing",
                    open->Path);
    count = unsigned(n);
    return 0;
}

int SyncFile(int handle) {
    OpenHandle* open = HandleOf(handle, "syncing");
    if (!open) return InvalidHandle;
    if (host::Fsync(open->Fd) < 0 && errno != EINVAL && errno != EROFS) {  // those keep nothing to flush
        int err = errno;
        NoteErrno(err, "syncing", open->Path);
        return ServiceCode(err);
    }
    return 0;
}

int CopyPermissions(const std::string& modelDosPath, int handle) {
    OpenHandle* open = HandleOf(handle, "setting permissions of");
    if (!open) return InvalidHandle;
    std::string model;
    if (int rc = Resolve(modelDosPath, model, "reading permissions of")) return rc;
    struct stat st;
    if (host::Stat(model.c_str(), &st) < 0) {
        int err = errno;
        NoteErrno(err, "reading permissions of", model);
        return ServiceCode(err);
    }
    if (host::Fchmod(open->Fd, st.st_mode & 07777) < 0) {
        int err = errno;
        NoteErrno(err, "setting permissions of", open->Path);
        return ServiceCode(err);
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
    if (host::Stat(path.c_str(), &st) < 0) return errno == ENOTDIR ? PathNotFound : ServiceCode(errno);
    return S_ISREG(st.st_mode) ? 0 : FileNotFound;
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
        int err = errno;
        NoteErrno(err, "renaming " + from + " to", to);
        return RunTimeCode(err);
    }
    return 0;
}

int DeleteFile(const std::string& dosPath) {
    std::string path;
    if (int rc = Resolve(dosPath, path, "deleting")) return RunTimeFromService(rc);
    if (host::Unlink(path.c_str()) < 0) {
        int err = errno;
        NoteErrno(err, "deleting", path);
        return RunTimeCode(err);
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
        int err = errno;
        NoteErrno(err, "opening", dir);
        return RunTimeCode(err);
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
    std::string bytes = line + "\r\n";
    ssize_t n = host::Write(file->Fd, bytes.data(), bytes.size());
    if (n < 0) {
        int err = errno;
        NoteErrno(err, "writing", file->Path);
        return RunTimeCode(err);
    }
    if (std::size_t(n) < bytes.size()) {
        NoteFailure("Only " + std::to_string(n) + " of " + std::to_string(bytes.size()) + " bytes written",
                    "writing", file->Path);
        return RtDiskFull;
    }
    return 0;
}

int ReadTextLine(int channel, std::string& line) {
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
    TextFile was = *file;
    *file = TextFile{};
    if (host::Close(was.Fd) < 0) {
        int err = errno;
        NoteErrno(err, "closing", was.Path);
        return RunTimeCode(err);
    }
    return 0;
}

void CloseAllTextFiles() {
    for (std::size_t c = 1; c < TextFiles.size(); ++c)
        if (TextFiles[c].Fd >= 0) CloseTextFile(int(c));
}

std::string LastFailureText() { return LastFailure; }

} // namespace platform
