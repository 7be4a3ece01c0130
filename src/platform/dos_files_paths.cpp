// DOS paths on the host: drive C: is "/", each component matched ignoring
// case (an exact spelling first), the names bound for the run, presence, the
// current directory and PATH.

#include "platform/dos_platform.h"
#include "platform/dos_files_internal.h"
#include "platform/ascii_case.h"
#include "platform/dos_files_drives.h"

#include "platform/host_calls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

namespace platform::dosfiles {
// --- DOS paths.

namespace {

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
        } else if (*p == '?' || (*p && LowerCase(*p) == LowerCase(*n))) {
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

bool MatchesPattern(const std::string& pattern, const char* name, std::size_t length) {
    if (WildMatch(pattern.c_str(), name)) return true;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && !std::memchr(name, '.', length))
        return WildMatch(pattern.substr(0, pattern.size() - 2).c_str(), name);
    return false;
}

} // namespace

// Splits a DOS path into its components (a NUL ends it; '\' and '/' both
// separate). The drives are the host's (dos_files_drives.h); a path on a
// drive other than the current one is taken from that drive's root.
int SplitDosPath(const std::string& dosPath, DosPathParts& out) {
    std::string_view name(dosPath.data(), std::min(dosPath.find('\0'), dosPath.size()));
    bool otherDrive = false;
    if (name.size() >= 2 && name[1] == ':') {
        if (int rc = DriveRoot(name[0], out.Root)) return rc;
        out.Drive = UpperCase(name[0]);
        otherDrive = out.Drive != CurrentDriveLetter();
        name.remove_prefix(2);
    }
    out.Rooted = otherDrive || (!name.empty() && (name[0] == '\\' || name[0] == '/'));
    out.Parts.reserve(out.Parts.size() + 1 +
                      static_cast<std::size_t>(
                          std::count_if(name.begin(), name.end(), [](char c) { return c == '\\' || c == '/'; })));
    std::size_t at = 0; // where the component being read begins
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '\\' && name[i] != '/') continue;
        if (i > at) out.Parts.emplace_back(name.substr(at, i - at));
        at = i + 1;
    }
    out.EndsInSeparator = !name.empty() && (name.back() == '\\' || name.back() == '/');
    return 0;
}

std::string JoinHost(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name; // a root
    return base + "/" + name;
}

std::string HostDirOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash < HostRootLength(path) ? path.substr(0, slash + 1) : path.substr(0, slash);
}

std::string DirForListing(const std::string& base) { return base.empty() ? "." : base; }

namespace {

// The entry of a directory that a component names: the exact spelling when it
// is there, else the one entry equal to it ignoring case. Two or more such
// entries and no exact one: TwoSpellings, with both named in the failure text.
int MatchEntry(const std::string& dir, const std::string& component, std::string& found, const char* doing,
               bool& listed) {
    const DirectoryListing* names = ListingOf(dir);
    listed = names != nullptr;
    if (!names) return FileNotFound;
    std::vector<std::string> alike;
    bool exact = false;
    SpellingsOf(*names, component, [&](const char* name, std::uint32_t) {
        exact = component == name;
        if (!exact) alike.emplace_back(name);
        return !exact;
    });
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

} // namespace

// --- Names bound for the run.
//
// A DOS path names the host file it was first found as (or renamed to) for
// the rest of the run, even once that file is gone, so that a file made again
// under the name is made in the spelling it had. The current directory binds
// the upper-case DOS form of itself to its real spelling, and a file found
// along PATH binds its directory, so that a board directory named in upper
// case is the directory that was found, whatever other spellings stand beside it.

std::map<std::string, std::string> Bound; // normalised DOS path -> host path

namespace {

// The key of the first count components: upper case, joined by '\', a rooted
// path with its drive.
std::string PartsKey(const DosPathParts& dos, std::size_t count) {
    std::string key;
    std::size_t length = 3; // the drive, its colon and a separator
    for (std::size_t i = 0; i < count; ++i) length += dos.Parts[i].size() + 1;
    key.reserve(length);
    if (dos.Rooted) {
        key += dos.Drive ? dos.Drive : CurrentDriveLetter();
        key += ':';
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 || dos.Rooted) key += '\\';
        key += dos.Parts[i];
    }
    if (dos.Rooted && count == 0) key += '\\';
    for (char& c : key) c = UpperCase(c);
    return key;
}

} // namespace

void BindParts(const DosPathParts& dos, std::size_t count, const std::string& hostPath) {
    if (count == 0 && !dos.Rooted) return;
    Bound[PartsKey(dos, count)] = hostPath;
}

void ForgetBindings() { Bound.clear(); }

namespace {

// What a resolve learnt of the entry at the path it gave: there, not there
// (its directory's listing has no such name), not known, or a name bound
// for the run already.
enum class Seen { NotKnown, There, NotThere, Bound };

// What the match of a path's last component tells of its entry.
Seen SeenByMatch(int rc, bool listed) {
    if (rc == 0) return Seen::There;
    return rc == FileNotFound && listed ? Seen::NotThere : Seen::NotKnown;
}

// Resolves components to a host path ("" stands for the current directory),
// from the longest bound part of the path on. A last component that is not
// there keeps its spelling; a directory on the way that is not there is 259;
// two spellings of a component, neither exact, are TwoSpellings.
// The walk: components start..count-1, one by one from base.
int WalkParts(const DosPathParts& dos, std::size_t start, std::size_t count, std::string base, std::string& host,
              const char* doing, Seen& seen) {
    host::FileFacts st;
    for (std::size_t i = start; i < count; ++i) {
        const std::string& component = dos.Parts[i];
        bool last = i + 1 == count;
        std::string exact = JoinHost(base, component);
        if (component == "." || component == "..") {
            base = exact;
            continue;
        }
        ErrorKind statErr = ErrorKind::None;
        if (!last) {
            if (host::Stat(exact.c_str(), st) == 0) {
                base = exact;
                continue;
            }
            statErr = LastKind();
        }
        std::string found;
        bool listed = false;
        int rc = MatchEntry(base, component, found, doing, listed);
        if (last) seen = SeenByMatch(rc, listed);
        if (rc == 0) {
            base = JoinHost(base, found);
        } else if (rc == TwoSpellings) {
            host = exact;
            return rc;
        } else if (last || (statErr != ErrorKind::NotFound && statErr != ErrorKind::NotADirectory)) {
            base = exact; // as given; the call that follows tells what is wrong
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

int ResolveParts(const DosPathParts& dos, std::size_t count, std::string& host, const char* doing,
                 Seen* seenAt = nullptr) {
    Seen seen = Seen::NotKnown;
    if (!seenAt) seenAt = &seen;
    // A name bound for the run is its file; then a path in a directory bound
    // for the run is walked from there (that directory is the one the run
    // found, whatever other spellings stand beside it); then a path spelt
    // exactly as on disk; then the walk from the root.
    const std::string key = count > 0 ? PartsKey(dos, count) : std::string();
    if (count > 0) {
        auto it = Bound.find(key);
        if (it != Bound.end()) {
            host = it->second;
            *seenAt = Seen::Bound;
            return 0;
        }
    }
    std::string root;
    if (dos.Rooted && dos.Root.empty() && DriveRoot(CurrentDriveLetter(), root) != 0) return InvalidDrive;
    std::string base = !dos.Rooted ? "" : dos.Root.empty() ? root : dos.Root;
    // The key of the first k components ends where the key's separator
    // before component k stands.
    std::size_t cut = key.size();
    for (std::size_t k = count > 0 ? count - 1 : 0; k > 0; --k) {
        cut = key.rfind('\\', cut - 1);
        auto it = Bound.find(key.substr(0, cut));
        if (it != Bound.end()) return WalkParts(dos, k, count, it->second, host, doing, *seenAt);
    }
    std::string whole = base;
    for (std::size_t i = 0; i < count; ++i) whole = JoinHost(whole, dos.Parts[i]);
    host::FileFacts st;
    if (count == 0 || host::Stat(whole.c_str(), st) == 0) {
        if (count > 0) *seenAt = Seen::There;
        host = whole;
        return 0;
    }
    return WalkParts(dos, 0, count, base, host, doing, *seenAt);
}

} // namespace

// Resolves a whole DOS path; one that names an entry that is there is bound
// to it for the rest of the run (a name bound already stays as it is).
int Resolve(const std::string& dosPath, std::string& host, const char* doing) {
    DosPathParts dos;
    if (int rc = SplitDosPath(dosPath, dos)) return rc;
    Seen seen = Seen::NotKnown;
    if (int rc = ResolveParts(dos, dos.Parts.size(), host, doing, &seen)) return rc;
    if (host.empty()) host = ".";
    host::FileFacts st;
    if (dos.Parts.empty() || seen == Seen::Bound || seen == Seen::NotThere) return 0;
    std::string name;
    const int dir = DirectoryOf(host, name);
    if (seen == Seen::There || host::StatAt(dir, name.c_str(), st) == 0) BindParts(dos, dos.Parts.size(), host);
    return 0;
}

// The DOS path's host path bound as a new name: a later Resolve of it gives
// that path, whatever else comes to stand beside it.
void BindDos(const std::string& dosPath, const std::string& hostPath) {
    DosPathParts dos;
    if (SplitDosPath(dosPath, dos) == 0 && !dos.Parts.empty()) BindParts(dos, dos.Parts.size(), hostPath);
}

} // namespace platform::dosfiles

namespace platform {

using namespace dosfiles;

int DosVersion() { return DosMajor * 100 + DosMinor; }

int CurrentDrive() { return CurrentDriveLetter() - 'A' + 1; }

int ResolveDosPath(const std::string& dosPath, std::string& hostPath) {
    std::string path;
    if (int rc = Resolve(dosPath, path, "finding")) return rc;
    hostPath = path;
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
    const DirectoryListing* names = ListingOf(dir);
    if (!names) {
        // Out of descriptors or memory, or with a path longer than the host
        // takes, the name may well be there: a failure.
        const host::Error err = host::LastError();
        if (err.Kind != ErrorKind::TooManyOpen && err.Kind != ErrorKind::NoMemory && err.Kind != ErrorKind::NameTooLong)
            return 0;
        NoteHostError(err, "searching", DirForListing(dir));
        return -RunTimeCode(err);
    }
    int count = 0;
    if (wild) {
        EachName(*names, [&](const char* name, std::size_t length) {
            count += MatchesPattern(pattern, name, length);
            return true;
        });
    } else {
        SpellingsOf(*names, pattern, [&](const char*, std::uint32_t) {
            count = 1;
            return false;
        });
    }
    return count;
}

namespace {

// A regular file whose name the last component matches as a DOS pattern.
int FindByPattern(const DosPathParts& dos) {
    std::string dir;
    if (int rc = ResolveParts(dos, dos.Parts.size() - 1, dir, "searching")) return rc;
    const DirectoryListing* names = ListingOf(dir);
    if (!names)
        return LastKind() == ErrorKind::NotFound || LastKind() == ErrorKind::NotADirectory
                   ? PathNotFound
                   : ServiceCode(host::LastError());
    host::FileFacts st;
    bool found = false;
    EachName(*names, [&](const char* name, std::size_t length) {
        found = MatchesPattern(dos.Parts.back(), name, length) && host::Stat(JoinHost(dir, name).c_str(), st) == 0 &&
                st.Kind == host::FileKind::Regular;
        return !found;
    });
    return found ? 0 : FileNotFound;
}

} // namespace

namespace {

// The directory of a file looked for, held open for the look: "" for a
// name in the working directory; opened tells whether the look opened it.
int HoldForTheLook(const DosPathParts& dos, std::string& dir, bool& opened) {
    opened = false;
    if (dos.Parts.size() == 1 && !dos.Rooted) return 0;
    if (int rc = ResolveParts(dos, dos.Parts.size() - 1, dir, "searching")) return rc;
    if (dir.empty()) dir = ".";
    if (HeldDirectoryFd(dir) != NotHeld) return 0;
    if (HoldHostDirectory(dir, dir, false) < 0)
        return LastKind() == ErrorKind::NotFound || LastKind() == ErrorKind::NotADirectory
                   ? PathNotFound
                   : ServiceCode(host::LastError());
    opened = true;
    return 0;
}

// 0 where a regular file stands at the host path (a link followed).
int RegularFileAt(const std::string& path) {
    std::string name;
    host::FileFacts st;
    if (host::StatAtFollowing(DirectoryOf(path, name), name.c_str(), st) < 0)
        return LastKind() == ErrorKind::NotADirectory ? PathNotFound : ServiceCode(host::LastError());
    return st.Kind == host::FileKind::Regular ? 0 : FileNotFound;
}

} // namespace

// A file in a directory is looked for through a descriptor of the
// directory's own, opened now: kept where the file is found (the directory of
// a file found along PATH is then the one the run found, from this first look
// on), closed where it is not.
int FindFile(const std::string& dosPath) {
    DosPathParts dos;
    if (int rc = SplitDosPath(dosPath, dos)) return rc;
    if (dos.Parts.empty() || dos.EndsInSeparator) return FileNotFound;
    if (HasWildcards(dos.Parts.back())) return FindByPattern(dos);
    std::string dir, path;
    bool opened = false;
    if (int rc = HoldForTheLook(dos, dir, opened)) return rc;
    int rc = ResolveParts(dos, dos.Parts.size(), path, "searching");
    if (rc == 0) rc = RegularFileAt(path.empty() ? "." : path);
    if (rc != 0) {
        if (opened) LetGoOfDirectory(dir);
        return rc;
    }
    // The file and its directory are the ones found, for the rest of the run.
    BindParts(dos, dos.Parts.size(), path.empty() ? "." : path);
    if (dir.empty()) return 0;
    BindParts(dos, dos.Parts.size() - 1, dir);
    // A directory named from the working directory ("WC" in PATH) is named
    // by its whole path too, as the board's directory is written.
    std::string cwd;
    if (HostRootLength(dir) == 0 && WorkingDirectory(cwd).Kind == ErrorKind::None) AlsoNamed(dir, JoinHost(cwd, dir));
    return 0;
}

namespace dosfiles {

host::Error WorkingDirectory(std::string& path) {
    // On the stack for a name of up to 4095 bytes, else in a buffer twice as
    // big each time the host says it is too small.
    char first[4096];
    std::vector<char> buffer;
    char* at = first;
    std::size_t size = sizeof first;
    while (!host::GetCwd(at, size)) {
        const host::Error err = host::LastError();
        if (err.Kind != ErrorKind::BufferTooSmall || size >= (std::size_t{1} << 20)) {
            NoteHostError(err, "reading", "the working directory");
            return err;
        }
        buffer.resize(size * 2);
        at = buffer.data();
        size = buffer.size();
    }
    path = at;
    return {};
}

} // namespace dosfiles

int CurrentDirectory(std::string& directory) {
    std::string cwd;
    if (const host::Error err = WorkingDirectory(cwd); err.Kind != ErrorKind::None)
        return err.Kind == ErrorKind::NotFound ? PathNotFound : ServiceCode(err);
    std::string dos;
    for (std::size_t i = HostRootLength(cwd); i < cwd.size(); ++i) dos += cwd[i] == '/' ? '\\' : cwd[i];
    directory = dos;
    DosPathParts parts;
    if (SplitDosPath(std::string(1, CurrentDriveLetter()) + ":\\" + dos, parts) == 0)
        BindParts(parts, parts.Parts.size(), cwd);
    // The working directory itself is held, opened as ".": the directory the
    // process is in, whatever its path comes to name. (Where "." cannot be
    // opened, it cannot be listed either: no board is found in it.)
    HoldHostDirectory(".", cwd, false);
    return 0;
}

bool GetPathVariable(std::string& value) {
    const char* raw = std::getenv("PATH");
    if (!raw) return false;
    std::string host = raw;
    if (PathIsDosList(host, value)) return true;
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

} // namespace platform
