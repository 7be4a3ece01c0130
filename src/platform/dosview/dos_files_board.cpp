// The board's files as a whole: renames, deletes, directory syncs, what
// stands at a name, second names and trades (the board's directory and its
// lock: dos_files_directories.cpp).

#include "platform/dosview/dos_platform.h"
#include "platform/dosview/dos_files_internal.h"
#include "platform/dosview/dos_files_open.h"
#include "platform/ascii_case.h"
#include "platform/dosview/dos_files_drives.h"

#include "platform/host/host_calls.h"

#include <vector>

namespace platform::dosfiles {

void FillFacts(const host::FileFacts& host, FileFacts& facts) {
    facts.Exists = true;
    facts.Regular = host.Kind == host::FileKind::Regular;
    facts.SymbolicLink = host.Kind == host::FileKind::SymbolicLink;
    facts.Kind = facts.Regular ? "a regular file" : KindOf(host.Kind);
    facts.Links = static_cast<unsigned long>(host.Links);
    facts.Device = host.Device;
    facts.Inode = host.Index;
    facts.Bytes = host.Bytes;
    facts.Owner = host.Owner;
    facts.Group = host.Group;
    facts.Mode = host.Permissions;
    facts.Modified = host.Modified;
    facts.Changed = host.Changed;
}

} // namespace platform::dosfiles

namespace platform {

using namespace dosfiles;

Failure DeleteFile(const std::string& dosPath) {
    std::string path;
    if (Failure failure = Resolve(dosPath, path, "deleting")) return failure;
    std::string name;
    const host::Handle dir = DirectoryOf(path, name);
    if (host::RemoveEntry(dir, name.c_str()) < 0) return HostFailure("deleting", path);
    NoteEntryGone(path);
    return {};
}

Failure SyncDirectory(const std::string& dosPathInIt) {
    std::string path;
    if (Failure failure = Resolve(dosPathInIt, path, "syncing the directory of")) return failure;
    const std::string dir = HostDirOf(path);
    host::Handle fd;
    const bool held = HeldDirectoryOf(dir, fd) != Holding::NotHeld;
    if (!held) fd = host::Open(dir.c_str(), host::ReadOnly | host::Directory | host::CloseOnExec, 0);
    if (!fd) return HostFailure("opening", dir);
    Failure failure;
    if (host::SyncToDisk(fd) < 0 && LastKind() != ErrorKind::Invalid && LastKind() != ErrorKind::ReadOnly)
        failure = HostFailure("syncing", dir);
    if (!held) host::Close(fd);
    return failure;
}

// --- The board's files as a whole.

void dosfiles::FactsOfEntry(host::Handle dir, const std::string& name, const host::FileFacts& host, FileFacts& facts) {
    FillFacts(host, facts);
    if (!facts.SymbolicLink) return;
    std::vector<char> target(4096);
    std::int64_t n = host::ReadLinkTarget(dir, name.c_str(), target.data(), target.size());
    if (n > 0) facts.LinkTarget.assign(target.data(), std::size_t(n));
}

Failure InspectFile(const std::string& dosPath, FileFacts& facts) {
    facts = FileFacts{};
    std::string path;
    if (Failure failure = Resolve(dosPath, path, "looking at")) return failure;
    facts.HostPath = path;
    std::string name;
    const host::Handle dir = DirectoryOf(path, name);
    host::FileFacts st;
    if (host::EntryFacts(dir, name.c_str(), st) < 0) {
        Failure failure = HostFailure("looking at", path);
        if (failure.Kind == ErrorKind::NotFound) return {};
        return failure;
    }
    FactsOfEntry(dir, name, st, facts);
    return {};
}

bool MayGiveOwner(const FileFacts& facts, std::string& ownerName) {
    const auto owner = static_cast<std::uint32_t>(facts.Owner);
    const std::uint32_t self = host::EffectiveUser();
    if (self == 0 || self == owner) return true;
    char name[256];
    ownerName = host::UserName(owner, name, sizeof name) == 0 ? std::string(name) : std::to_string(facts.Owner);
    return false;
}

bool MayGiveGroup(const FileFacts& facts, std::string& groupName) {
    const auto group = static_cast<std::uint32_t>(facts.Group);
    if (host::EffectiveUser() == 0 || host::InGroup(group)) return true;
    host::Handle dirFd;
    const bool held = !facts.HostPath.empty() && HeldDirectoryOf(HostDirOf(facts.HostPath), dirFd) == Holding::Held;
    host::FileFacts dir;
    if (held && host::OpenFileFacts(dirFd, dir) == 0 && (dir.Permissions & host::Permission::SetGroup) != 0 &&
        dir.Group == group)
        return true;
    char name[256];
    groupName = host::GroupName(group, name, sizeof name) == 0 ? std::string(name) : std::to_string(facts.Group);
    return false;
}

namespace {

// Copies the whole of one open file, from its start, into another.
Failure CopyContents(host::Handle from, host::Handle to, const std::string& fromPath, const std::string& toPath) {
    std::vector<char> block(std::size_t{128} * 1024);
    for (std::int64_t at = 0;;) {
        std::int64_t n = host::ReadAt(from, block.data(), block.size(), at);
        if (n < 0) return HostFailure("reading", fromPath);
        if (n == 0) return {};
        at += n;
        for (std::int64_t done = 0; done < n;) {
            std::int64_t w = host::Write(to, block.data() + done, std::size_t(n - done));
            if (w <= 0)
                return w < 0 ? HostFailure("writing", toPath) : FailureOf(ErrorKind::NoSpace, "writing", toPath);
            done += w;
        }
    }
}

bool NothingToKeepHere(ErrorKind kind) { return kind == ErrorKind::NotSupported || kind == ErrorKind::NotPermitted; }

// A whole copy of the file open at in, made as the new file via (never over
// an existing one), with its owner, group, mode (no set-id bits) and
// attributes, and synced. A copy that fails is removed by the caller.
Failure SyncedCopy(host::Handle in, const std::string& from, const std::string& via) {
    Failure failure;
    const host::Handle out =
        OpenRegular(via, host::ReadWrite | host::Create | host::Exclusive,
                    host::Permission::OwnerRead | host::Permission::OwnerWrite, "creating", OneNameOnly, failure);
    if (!out) return failure;
    failure = CopyContents(in, out, from, via);
    host::FileFacts st;
    if (!failure && host::OpenFileFacts(in, st) == 0) {
        if (host::SetOwners(out, st.Owner, st.Group) < 0 && LastKind() == ErrorKind::NotPermitted)
            host::SetOwners(out, host::KeepOwner, st.Group);
        host::SetPermissions(out, st.Permissions & ~(host::Permission::SetUser | host::Permission::SetGroup));
        if (host::CopyAttributes(in, out) < 0 && !NothingToKeepHere(LastKind()))
            failure = HostFailure("copying the extended attributes to", via);
    }
    if (!failure && host::SyncToDisk(out) < 0 && LastKind() != ErrorKind::Invalid && LastKind() != ErrorKind::ReadOnly)
        failure = HostFailure("syncing", via);
    if (host::Close(out) < 0 && !failure) failure = HostFailure("closing", via);
    return failure;
}

// A copy of the file at a name, opened without following a link there. Where
// a handle of the run holds that very file (SECLEVEL.DAT, locked), the copy
// is made through the handle's own: a second host handle's close would
// end a lock that the process holds (the portable record lock; see
// host_posix_calls.h).
Failure SyncedCopyOf(const std::string& from, const std::string& via) {
    std::string name;
    const host::Handle dir = DirectoryOf(from, name);
    host::FileFacts at;
    if (host::EntryFacts(dir, name.c_str(), at) == 0 && at.Kind == host::FileKind::Regular)
        if (OpenHandle* open = HandleHolding(at)) {
            if (Failure failure = WriteHeld(*open)) return failure;
            return SyncedCopy(open->File, from, via);
        }
    Failure failure;
    const host::Handle in = OpenRegular(from, host::ReadOnly, 0, "copying", NoSymbolicLink, failure);
    if (!in) return failure;
    failure = SyncedCopy(in, from, via);
    host::Close(in);
    return failure;
}

bool NoHardLinks(ErrorKind kind) {
    return kind == ErrorKind::NotPermitted || kind == ErrorKind::NotSupported || kind == ErrorKind::TooManyLinks ||
           kind == ErrorKind::CrossDevice;
}

} // namespace

Failure LinkOrCopyFile(int fromHandle, const std::string& fromDosPath, const std::string& toDosPath,
                       const std::string& viaDosPath) {
    OpenHandle* open = HandleOf(fromHandle);
    if (!open) return OwnFailure(ErrorKind::BadFileNumber, "Invalid handle " + std::to_string(fromHandle));
    const host::Handle fromFd = open->File;
    std::string from, to, via;
    if (Failure failure = Resolve(fromDosPath, from, "linking")) return failure;
    if (Failure failure = Resolve(toDosPath, to, "linking to")) return failure;
    std::string fromName, toName;
    const host::Handle fromDir = DirectoryOf(from, fromName), toDir = DirectoryOf(to, toName);
    if (host::Link(fromDir, fromName.c_str(), toDir, toName.c_str()) == 0) {
        // The name may have been given to another file since it was opened:
        // the second name must be the open file's.
        host::FileFacts held, linked;
        if (host::OpenFileFacts(fromFd, held) < 0 || host::EntryFacts(toDir, toName.c_str(), linked) < 0) {
            Failure failure = HostFailure("looking at", to);
            host::RemoveEntry(toDir, toName.c_str());
            return failure;
        }
        if (held.Device != linked.Device || held.Index != linked.Index) {
            host::RemoveEntry(toDir, toName.c_str());
            return OwnFailure(ErrorKind::ChangedByAnother, "Another file has taken the name", "linking", from);
        }
        NoteEntryMade(to);
        BindDos(toDosPath, to);
        return {};
    }
    if (Failure failure = HostFailure("linking " + from + " to", to); !NoHardLinks(failure.Kind)) return failure;
    // No hard links here (a FAT file system, say): a whole copy of the open
    // file, synced, given its name in one step.
    if (Failure failure = Resolve(viaDosPath, via, "creating")) return failure;
    std::string viaName;
    const host::Handle viaDir = DirectoryOf(via, viaName);
    Failure failure = SyncedCopy(fromFd, from, via);
    if (!failure && host::RenameNoReplace(viaDir, viaName.c_str(), toDir, toName.c_str()) < 0)
        failure = HostFailure("renaming " + via + " to", to);
    if (failure) {
        if (host::RemoveEntry(viaDir, viaName.c_str()) == 0) NoteEntryGone(via);
        return failure;
    }
    NoteEntryMoved(via, to);
    BindDos(toDosPath, to);
    return {};
}

namespace {

// A board file's rename by one of the host's two renames (replacing what
// stands at the new name, or not), the view's listing and names following.
Failure RenameBy(int (*rename)(host::Handle, const char*, host::Handle, const char*), const std::string& fromDosPath,
                 const std::string& toDosPath) {
    std::string from, to;
    if (Failure failure = Resolve(fromDosPath, from, "renaming")) return failure;
    if (Failure failure = Resolve(toDosPath, to, "renaming to")) return failure;
    std::string fromName, toName;
    const host::Handle fromDir = DirectoryOf(from, fromName), toDir = DirectoryOf(to, toName);
    if (rename(fromDir, fromName.c_str(), toDir, toName.c_str()) < 0)
        return HostFailure("renaming " + from + " to", to);
    NoteEntryMoved(from, to);
    BindDos(toDosPath, to);
    return {};
}

} // namespace

Failure ReplaceFile(const std::string& fromDosPath, const std::string& toDosPath) {
    return RenameBy(host::RenameReplace, fromDosPath, toDosPath);
}

Failure RenameFile(const std::string& fromDosPath, const std::string& toDosPath) {
    return RenameBy(host::RenameNoReplace, fromDosPath, toDosPath);
}

Failure ExchangeFiles(const std::string& aDosPath, const std::string& bDosPath, const std::string& viaDosPath) {
    std::string a, b, via;
    if (Failure failure = Resolve(aDosPath, a, "trading")) return failure;
    if (Failure failure = Resolve(bDosPath, b, "trading")) return failure;
    std::string aName, bName, viaName;
    const host::Handle aDir = DirectoryOf(a, aName), bDir = DirectoryOf(b, bName);
    if (aDir == bDir && host::RenameExchange(aDir, aName.c_str(), bName.c_str()) == 0) return {};
    Failure exchange = aDir == bDir ? HostFailure("trading " + a + " and", b)
                                    : FailureOf(ErrorKind::Invalid, "trading " + a + " and", b);
    if (exchange.Kind != ErrorKind::Invalid && exchange.Kind != ErrorKind::NotSupported) return exchange;
    if (Failure failure = Resolve(viaDosPath, via, "creating")) return failure;
    const host::Handle viaDir = DirectoryOf(via, viaName);
    if (host::RemoveEntry(viaDir, viaName.c_str()) == 0) NoteEntryGone(via); // a leftover of a run that was killed
    Failure failure = SyncedCopyOf(a, via);
    if (!failure && host::RenameReplace(bDir, bName.c_str(), aDir, aName.c_str()) < 0)
        failure = HostFailure("renaming " + b + " to", a);
    if (failure) {
        if (host::RemoveEntry(viaDir, viaName.c_str()) == 0) NoteEntryGone(via);
        return failure;
    }
    NoteEntryMoved(b, a);
    // a holds b's file now; the copy of a's file takes b's name.
    if (host::RenameReplace(viaDir, viaName.c_str(), bDir, bName.c_str()) < 0) {
        failure = HostFailure("trading", "");
        failure.Why = host::ErrorText({failure.Kind, failure.HostCode}) + " renaming " + via + " to " + b + "; what " +
                      a + " held before is kept in " + via;
        return failure;
    }
    NoteEntryMoved(via, b);
    return {};
}

Failure TradeFiles(const std::string& aDosPath, const std::string& bDosPath) {
    std::string a, b;
    if (Failure failure = Resolve(aDosPath, a, "trading")) return failure;
    if (Failure failure = Resolve(bDosPath, b, "trading")) return failure;
    std::string aName, bName;
    const host::Handle aDir = DirectoryOf(a, aName), bDir = DirectoryOf(b, bName);
    if (aDir != bDir || HostDirOf(a) != HostDirOf(b))
        return FailureOf(ErrorKind::NotSupported, "trading " + a + " and", b);
    if (host::RenameExchange(aDir, aName.c_str(), bName.c_str()) == 0) return {};
    Failure failure = HostFailure("trading " + a + " and", b);
    if (failure.Kind == ErrorKind::Invalid) failure.Kind = ErrorKind::NotSupported;
    return failure;
}

Failure ReplaceKeepingFile(const std::string& fromDosPath, const std::string& toDosPath,
                           const std::string& keepDosPath) {
    std::string from, to, keep;
    if (Failure failure = Resolve(fromDosPath, from, "renaming")) return failure;
    if (Failure failure = Resolve(toDosPath, to, "renaming to")) return failure;
    if (Failure failure = Resolve(keepDosPath, keep, "keeping")) return failure;
    std::string fromName, toName, keepName;
    const host::Handle dir = DirectoryOf(from, fromName);
    if (DirectoryOf(to, toName) != dir || DirectoryOf(keep, keepName) != dir || HostDirOf(from) != HostDirOf(to) ||
        HostDirOf(from) != HostDirOf(keep))
        return FailureOf(ErrorKind::NotSupported, "renaming " + from + " to", to);
    if (host::ReplaceKeeping(dir, fromName.c_str(), toName.c_str(), keepName.c_str()) < 0) {
        Failure failure = HostFailure("renaming " + from + " to", to);
        // A replace stopped halfway may have moved a name, or another
        // program taken one: the listing learns what stands now.
        for (const std::string* path : {&from, &to, &keep}) {
            std::string name;
            host::FileFacts st;
            if (host::EntryFacts(DirectoryOf(*path, name), name.c_str(), st) == 0)
                NoteEntryMade(*path);
            else
                NoteEntryGone(*path);
        }
        return failure;
    }
    NoteEntryMoved(to, keep);
    NoteEntryMoved(from, to);
    BindDos(keepDosPath, keep);
    BindDos(toDosPath, to);
    return {};
}

Failure DosFormOfDirectory(const std::string& hostDirectory, std::string& dosPath) {
    std::string host = hostDirectory;
    if (HostRootLength(host) == 0) {
        // Relative to the working directory, however long its name is; one
        // the host cannot name is a failure, never the root.
        std::string cwd;
        if (Failure failure = WorkingDirectory(cwd)) return failure;
        host = JoinHost(cwd, host);
    }
    while (host.size() > HostRootLength(host) && host.back() == '/') host.pop_back();
    std::string dos = DosFormOfHostPath(host);
    if (dos.size() == 2) dos += '\\';
    DosPathParts parts;
    if (Failure failure = SplitDosPath(dos, parts)) return failure;
    BindParts(parts, parts.Parts.size(), host);
    // The first look into the directory: opened by the path as given, and
    // held from here on (a failure to open it stands for it, so that no later
    // look opens another).
    HoldHostDirectory(hostDirectory, host, true);
    dosPath = dos;
    return {};
}

Failure SpellLike(const std::string& dosPath, const std::string& modelDosPath) {
    std::string path, model;
    if (Failure failure = Resolve(modelDosPath, model, "looking at")) return failure;
    if (Failure failure = Resolve(dosPath, path, "naming")) return failure;
    host::FileFacts st;
    std::string entry;
    const host::Handle at = DirectoryOf(path, entry);
    if (host::EntryFacts(at, entry.c_str(), st) == 0) return {}; // the name is there already, as it is spelt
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
    return {};
}

void ForgetRun() {
    ForgetBindings();
    ForgetListings();
    ForgetHeldDirectories();
}

} // namespace platform
