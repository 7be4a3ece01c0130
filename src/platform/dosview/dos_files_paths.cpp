// DOS paths on the host: drive C: is "/", each component matched ignoring
// case (an exact spelling first), the names bound for the run, presence, the
// current directory and PATH.

#include "platform/dosview/dos_platform.h"
#include "platform/dosview/dos_files_internal.h"
#include "platform/ascii_case.h"
#include "platform/dosview/dos_files_drives.h"

#include "platform/host/host_calls.h"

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
Failure SplitDosPath(const std::string& dosPath, DosPathParts& out) {
    std::string_view name(dosPath.data(), std::min(dosPath.find('\0'), dosPath.size()));
    bool otherDrive = false;
    if (name.size() >= 2 && name[1] == ':') {
        if (Failure failure = DriveRoot(name[0], out.Root)) return failure;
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
    return {};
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
// entries and no exact one: TwoSpellings, with both named in the failure's
// words. None there (or no listing): NotFound.
Failure MatchEntry(const std::string& dir, const std::string& component, std::string& found, bool& listed) {
    const DirectoryListing* names = ListingOf(dir);
    listed = names != nullptr;
    if (!names) return HostFailure("searching", DirForListing(dir));
    std::vector<std::string> alike;
    bool exact = false;
    SpellingsOf(*names, component, [&](const char* name, std::uint32_t) {
        exact = component == name;
        if (!exact) alike.emplace_back(name);
        return !exact;
    });
    if (exact) {
        found = component;
        return {};
    }
    if (alike.empty()) return FailureOf(ErrorKind::NotFound, "searching", JoinHost(dir, component));
    std::sort(alike.begin(), alike.end());
    if (alike.size() > 1)
        return OwnFailure(ErrorKind::TwoSpellings,
                          "Two spellings of " + component + ": " + alike[0] + " and " + alike[1]);
    found = alike[0];
    return {};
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

namespace {
// Process-wide, as the names are: a DOS path names one host file for the
// whole run, whichever call resolves it (ForgetRun clears it for a new
// run). Only this file reads or changes it.
std::map<std::string, std::string> Bound; // normalised DOS path -> host path
} // namespace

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
Seen SeenByMatch(const Failure& match, bool listed) {
    if (!match) return Seen::There;
    return listed && match.Kind == ErrorKind::NotFound ? Seen::NotThere : Seen::NotKnown;
}

// Resolves components to a host path ("" stands for the current directory),
// from the longest bound part of the path on. A last component that is not
// there keeps its spelling; a directory on the way that is not there is
// NotADirectory; two spellings of a component, neither exact, are
// TwoSpellings. The walk: components start..count-1, one by one from base.
Failure WalkParts(const DosPathParts& dos, std::size_t start, std::size_t count, std::string base, std::string& host,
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
            if (host::PathFacts(exact.c_str(), st) == 0) {
                base = exact;
                continue;
            }
            statErr = LastKind();
        }
        std::string found;
        bool listed = false;
        Failure match = MatchEntry(base, component, found, listed);
        if (last) seen = SeenByMatch(match, listed);
        if (!match) {
            base = JoinHost(base, found);
        } else if (match.Kind == ErrorKind::TwoSpellings) {
            host = exact;
            return match;
        } else if (last || (statErr != ErrorKind::NotFound && statErr != ErrorKind::NotADirectory)) {
            base = exact; // as given; the call that follows tells what is wrong
        } else {
            for (std::size_t j = i + 1; j < count; ++j) exact = JoinHost(exact, dos.Parts[j]);
            host = exact;
            return OwnFailure(ErrorKind::NotADirectory, "No such directory", doing, exact);
        }
    }
    host = base;
    return {};
}

Failure ResolveParts(const DosPathParts& dos, std::size_t count, std::string& host, const char* doing,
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
            return {};
        }
    }
    std::string root;
    if (dos.Rooted && dos.Root.empty())
        if (Failure failure = DriveRoot(CurrentDriveLetter(), root)) return failure;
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
    if (count == 0 || host::PathFacts(whole.c_str(), st) == 0) {
        if (count > 0) *seenAt = Seen::There;
        host = whole;
        return {};
    }
    return WalkParts(dos, 0, count, base, host, doing, *seenAt);
}

} // namespace

// Resolves a whole DOS path; one that names an entry that is there is bound
// to it for the rest of the run (a name bound already stays as it is).
Failure Resolve(const std::string& dosPath, std::string& host, const char* doing) {
    DosPathParts dos;
    if (Failure failure = SplitDosPath(dosPath, dos)) return failure;
    Seen seen = Seen::NotKnown;
    if (Failure failure = ResolveParts(dos, dos.Parts.size(), host, doing, &seen)) return failure;
    if (host.empty()) host = ".";
    host::FileFacts st;
    if (dos.Parts.empty() || seen == Seen::Bound || seen == Seen::NotThere) return {};
    std::string name;
    const host::Handle dir = DirectoryOf(host, name);
    if (seen == Seen::There || host::EntryFacts(dir, name.c_str(), st) == 0) BindParts(dos, dos.Parts.size(), host);
    return {};
}

// The DOS path's host path bound as a new name: a later Resolve of it gives
// that path, whatever else comes to stand beside it.
void BindDos(const std::string& dosPath, const std::string& hostPath) {
    DosPathParts dos;
    if (!SplitDosPath(dosPath, dos) && !dos.Parts.empty()) BindParts(dos, dos.Parts.size(), hostPath);
}

} // namespace platform::dosfiles

namespace platform {

using namespace dosfiles;

int DosVersion() { return DosMajor * 100 + DosMinor; }

int CurrentDrive() { return CurrentDriveLetter() - 'A' + 1; }

Failure ResolveDosPath(const std::string& dosPath, std::string& hostPath) {
    std::string path;
    if (Failure failure = Resolve(dosPath, path, "finding")) return failure;
    hostPath = path;
    return {};
}

// A plain name counts once however many spellings of it a case-sensitive
// directory holds: it names one file, the one the path rules pick.
int CountEntries(const std::string& dosPattern, Failure& why) {
    why = {};
    DosPathParts dos;
    if (SplitDosPath(dosPattern, dos) || dos.Parts.empty() || dos.EndsInSeparator) return 0;
    std::string dir;
    if (ResolveParts(dos, dos.Parts.size() - 1, dir, "searching")) return 0;
    const std::string& pattern = dos.Parts.back();
    bool wild = HasWildcards(pattern);
    const DirectoryListing* names = ListingOf(dir);
    if (!names) {
        // Out of descriptors or memory, or with a path longer than the host
        // takes, the name may well be there: a failure.
        const host::Error err = host::LastError();
        if (err.Kind != ErrorKind::TooManyOpen && err.Kind != ErrorKind::NoMemory && err.Kind != ErrorKind::NameTooLong)
            return 0;
        why = Failure{err.Kind, err.Code, "searching", DirForListing(dir), {}};
        return 0;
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
Failure FindByPattern(const DosPathParts& dos) {
    std::string dir;
    if (Failure failure = ResolveParts(dos, dos.Parts.size() - 1, dir, "searching")) return failure;
    const DirectoryListing* names = ListingOf(dir);
    if (!names) {
        Failure failure = HostFailure("searching", DirForListing(dir));
        if (failure.Kind == ErrorKind::NotFound) failure.Kind = ErrorKind::NotADirectory; // the directory is not there
        return failure;
    }
    host::FileFacts st;
    bool found = false;
    EachName(*names, [&](const char* name, std::size_t length) {
        found = MatchesPattern(dos.Parts.back(), name, length) &&
                host::PathFacts(JoinHost(dir, name).c_str(), st) == 0 && st.Kind == host::FileKind::Regular;
        return !found;
    });
    return found ? Failure{} : FailureOf(ErrorKind::NotFound, "searching", JoinHost(dir, dos.Parts.back()));
}

} // namespace

namespace {

// The directory of a file looked for, held open for the look: "" for a
// name in the working directory; opened tells whether the look opened it.
Failure HoldForTheLook(const DosPathParts& dos, std::string& dir, bool& opened) {
    opened = false;
    if (dos.Parts.size() == 1 && !dos.Rooted) return {};
    if (Failure failure = ResolveParts(dos, dos.Parts.size() - 1, dir, "searching")) return failure;
    if (dir.empty()) dir = ".";
    if (host::Handle held; HeldDirectoryOf(dir, held) != Holding::NotHeld) return {};
    if (!HoldHostDirectory(dir, dir, false)) {
        Failure failure = HostFailure("searching", dir);
        if (failure.Kind == ErrorKind::NotFound) failure.Kind = ErrorKind::NotADirectory; // the directory is not there
        return failure;
    }
    opened = true;
    return {};
}

// None where a regular file stands at the host path (a link followed).
Failure RegularFileAt(const std::string& path) {
    std::string name;
    host::FileFacts st;
    if (host::EntryFactsFollowing(DirectoryOf(path, name), name.c_str(), st) < 0) return HostFailure("searching", path);
    return st.Kind == host::FileKind::Regular ? Failure{} : FailureOf(ErrorKind::NotFound, "searching", path);
}

} // namespace

// A file in a directory is looked for through a handle of the
// directory's own, opened now: kept where the file is found (the directory of
// a file found along PATH is then the one the run found, from this first look
// on), closed where it is not.
Failure FindFile(const std::string& dosPath) {
    DosPathParts dos;
    if (Failure failure = SplitDosPath(dosPath, dos)) return failure;
    if (dos.Parts.empty() || dos.EndsInSeparator) return FailureOf(ErrorKind::NotFound, "searching", dosPath);
    if (HasWildcards(dos.Parts.back())) return FindByPattern(dos);
    std::string dir, path;
    bool opened = false;
    if (Failure failure = HoldForTheLook(dos, dir, opened)) return failure;
    Failure failure = ResolveParts(dos, dos.Parts.size(), path, "searching");
    if (!failure) failure = RegularFileAt(path.empty() ? "." : path);
    if (failure) {
        if (opened) LetGoOfDirectory(dir);
        return failure;
    }
    // The file and its directory are the ones found, for the rest of the run.
    BindParts(dos, dos.Parts.size(), path.empty() ? "." : path);
    if (dir.empty()) return {};
    BindParts(dos, dos.Parts.size() - 1, dir);
    // A directory named from the working directory ("WC" in PATH) is named
    // by its whole path too, as the board's directory is written.
    std::string cwd;
    if (HostRootLength(dir) == 0 && !WorkingDirectory(cwd)) AlsoNamed(dir, JoinHost(cwd, dir));
    return {};
}

namespace dosfiles {

Failure WorkingDirectory(std::string& path) {
    // On the stack for a name of up to 4095 bytes, else in a buffer twice as
    // big each time the host says it is too small.
    char first[4096];
    std::vector<char> buffer;
    char* at = first;
    std::size_t size = sizeof first;
    while (!host::WorkingDirectoryPath(at, size)) {
        if (LastKind() != ErrorKind::BufferTooSmall || size >= (std::size_t{1} << 20))
            return HostFailure("reading", "the working directory");
        buffer.resize(size * 2);
        at = buffer.data();
        size = buffer.size();
    }
    path = at;
    return {};
}

} // namespace dosfiles

Failure CurrentDirectory(std::string& directory) {
    std::string cwd;
    if (Failure failure = WorkingDirectory(cwd)) {
        if (failure.Kind == ErrorKind::NotFound) failure.Kind = ErrorKind::NotADirectory; // the directory is gone
        return failure;
    }
    std::string dos;
    for (std::size_t i = HostRootLength(cwd); i < cwd.size(); ++i) dos += cwd[i] == '/' ? '\\' : cwd[i];
    directory = dos;
    DosPathParts parts;
    if (!SplitDosPath(std::string(1, CurrentDriveLetter()) + ":\\" + dos, parts))
        BindParts(parts, parts.Parts.size(), cwd);
    // The working directory itself is held, opened as ".": the directory the
    // process is in, whatever its path comes to name. (Where "." cannot be
    // opened, it cannot be listed either: no board is found in it.)
    HoldHostDirectory(".", cwd, false);
    return {};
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
