// The directories the run holds open: the working directory, a board
// directory named on the command line, a PATH directory found to hold the
// file searched for. Each is opened once, at the first look into it (a link
// named on the way followed then, and only then), and from then on its
// listing, the facts of its entries, their opens, links, renames and
// removals, its sync and the board lock all go through that one handle,
// whatever becomes of the path that named it: a directory renamed or traded
// for another (a link to another board) under the run is not followed. The
// path it was found by stays its name in what the run says.

#include "platform/dosview/dos_platform.h"
#include "platform/dosview/dos_files_internal.h"

#include "platform/host/host_calls.h"

#include <vector>

namespace platform::dosfiles {

namespace {

struct HeldDirectory {
    host::Handle Dir;               // NoHandle: the first look failed, and no other is taken
    host::Error Failed;             // why it failed
    std::vector<std::string> Paths; // the host paths that name it: the one it was found by first
    std::uint64_t Device = 0, Index = 0;
};
std::vector<HeldDirectory> Held;

// The board's directory, locked or only held: an index in Held, or -1.
int Board = -1;
bool BoardLocked = false;

HeldDirectory* Find(const std::string& hostDir) {
    for (HeldDirectory& held : Held)
        for (const std::string& path : held.Paths)
            if (path == hostDir) return &held;
    return nullptr;
}

} // namespace

Holding HeldDirectoryOf(const std::string& hostDir, host::Handle& dir) {
    if (Held.empty()) return Holding::NotHeld;
    const HeldDirectory* held = Find(hostDir);
    if (!held) return Holding::NotHeld;
    if (!held->Dir) {
        host::SetLastError(held->Failed);
        return Holding::HoldFailed;
    }
    dir = held->Dir;
    return Holding::Held;
}

bool HeldIdentity(const std::string& hostDir, std::uint64_t& device, std::uint64_t& index) {
    const HeldDirectory* held = Held.empty() ? nullptr : Find(hostDir);
    if (!held || !held->Dir) return false;
    device = held->Device;
    index = held->Index;
    return true;
}

host::Handle HoldHostDirectory(const std::string& openAs, const std::string& hostDir, bool keepFailure) {
    host::Handle dir;
    switch (HeldDirectoryOf(hostDir, dir)) {
    case Holding::Held:
        return dir;
    case Holding::HoldFailed:
        return host::NoHandle;
    case Holding::NotHeld:
        break;
    }
    HeldDirectory held;
    held.Paths.push_back(hostDir);
    held.Dir = host::Open(openAs.c_str(), host::ReadOnly | host::Directory | host::CloseOnExec, 0);
    host::FileFacts st;
    if (held.Dir && host::OpenFileFacts(held.Dir, st) < 0) {
        const host::Error err = host::LastError();
        host::Close(held.Dir);
        host::SetLastError(err);
        held.Dir = host::NoHandle;
    }
    if (!held.Dir) {
        held.Failed = host::LastError();
        if (keepFailure) Held.push_back(held);
        host::SetLastError(held.Failed);
        return host::NoHandle;
    }
    held.Device = st.Device;
    held.Index = st.Index;
    Held.push_back(held);
    return held.Dir;
}

void AlsoNamed(const std::string& hostDir, const std::string& otherPath) {
    HeldDirectory* held = Held.empty() ? nullptr : Find(hostDir);
    if (held && !Find(otherPath)) held->Paths.push_back(otherPath);
}

void LetGoOfDirectory(const std::string& hostDir) {
    for (std::size_t i = 0; i < Held.size(); ++i) {
        if (Held[i].Paths.front() != hostDir || static_cast<int>(i) == Board) continue;
        if (Held[i].Dir) host::Close(Held[i].Dir);
        Held.erase(Held.begin() + static_cast<std::ptrdiff_t>(i));
        if (Board > static_cast<int>(i)) --Board;
        return;
    }
}

host::Handle DirectoryOf(const std::string& path, std::string& name) {
    host::Handle dir;
    const Holding holding = Held.empty() ? Holding::NotHeld : HeldDirectoryOf(HostDirOf(path), dir);
    if (holding != Holding::NotHeld) {
        name = path.substr(path.rfind('/') + 1);
        return dir;
    }
    name = path;
    return host::WorkingDir;
}

void ForgetHeldDirectories() {
    for (const HeldDirectory& held : Held)
        if (held.Dir) host::Close(held.Dir);
    Held.clear();
    Board = -1;
    BoardLocked = false;
}

} // namespace platform::dosfiles

namespace platform {

using namespace dosfiles;

namespace {

// HoldDirectory, with the name of the file in it (the board's configuration
// file, for its lock).
Failure HoldBoardDirectory(const std::string& dosPathInIt, std::string& fileName) {
    std::string path;
    if (Failure failure = Resolve(dosPathInIt, path, "opening the directory of")) return failure;
    fileName = path.substr(path.rfind('/') + 1);
    if (Board >= 0) return {};
    const std::string dir = HostDirOf(path);
    // The directory the run found the file in, held since; else opened now.
    if (!HoldHostDirectory(dir, dir, false)) return HostFailure("opening", dir);
    Board = static_cast<int>(Find(dir) - Held.data());
    return {};
}

// The board's lock taken through its directory, for the board's
// configuration file in it: the host decides what carries it. HeldByAnother
// where another holds it.
Failure TakeBoardLock(const HeldDirectory& board, const std::string& configName) {
    if (host::LockBoard(board.Dir, configName.c_str()) == 0) return {};
    Failure failure = HostFailure("locking", board.Paths.front());
    if (failure.Kind == ErrorKind::WouldBlock)
        failure =
            OwnFailure(ErrorKind::HeldByAnother, "Another lvlorder holds the lock", "locking", board.Paths.front());
    return failure;
}

} // namespace

Failure HoldDirectory(const std::string& dosPathInIt) {
    std::string fileName;
    return HoldBoardDirectory(dosPathInIt, fileName);
}

Failure LockDirectory(const std::string& dosPathInIt) {
    std::string configName;
    if (Failure failure = HoldBoardDirectory(dosPathInIt, configName)) return failure;
    if (BoardLocked) return {};
    if (Failure failure = TakeBoardLock(Held[static_cast<std::size_t>(Board)], configName)) return failure;
    BoardLocked = true;
    RecheckListings();
    return {};
}

Failure ProbeDirectoryLock(const std::string& dosPathInIt) {
    std::string configName;
    if (Failure failure = HoldBoardDirectory(dosPathInIt, configName)) return failure;
    if (BoardLocked) return {};
    const HeldDirectory& board = Held[static_cast<std::size_t>(Board)];
    if (Failure failure = TakeBoardLock(board, configName)) return failure;
    if (host::UnlockBoard(board.Dir) < 0) return HostFailure("unlocking", board.Paths.front());
    return {};
}

} // namespace platform
