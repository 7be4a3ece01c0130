// The directories the run holds open: the working directory, a board
// directory named on the command line, a PATH directory found to hold the
// file searched for. Each is opened once, at the first look into it (a link
// named on the way followed then, and only then), and from then on its
// listing, the facts of its entries, their opens, links, renames and
// removals, its sync and the board lock all go through that one descriptor,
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
    int Fd = -1;                    // -1: the first look failed, and no other is taken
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

int HeldDirectoryFd(const std::string& hostDir) {
    if (Held.empty()) return NotHeld;
    const HeldDirectory* held = Find(hostDir);
    if (!held) return NotHeld;
    if (held->Fd < 0) host::SetLastError(held->Failed);
    return held->Fd < 0 ? HoldFailed : held->Fd;
}

bool HeldIdentity(const std::string& hostDir, std::uint64_t& device, std::uint64_t& index) {
    const HeldDirectory* held = Held.empty() ? nullptr : Find(hostDir);
    if (!held || held->Fd < 0) return false;
    device = held->Device;
    index = held->Index;
    return true;
}

int HoldHostDirectory(const std::string& openAs, const std::string& hostDir, bool keepFailure) {
    if (const int fd = HeldDirectoryFd(hostDir); fd != NotHeld) return fd;
    HeldDirectory held;
    held.Paths.push_back(hostDir);
    held.Fd = host::Open(openAs.c_str(), host::ReadOnly | host::Directory | host::CloseOnExec, 0);
    host::FileFacts st;
    if (held.Fd >= 0 && host::Fstat(held.Fd, st) < 0) {
        const host::Error err = host::LastError();
        host::Close(held.Fd);
        host::SetLastError(err);
        held.Fd = -1;
    }
    if (held.Fd < 0) {
        held.Failed = host::LastError();
        if (keepFailure) Held.push_back(held);
        host::SetLastError(held.Failed);
        return -1;
    }
    held.Device = st.Device;
    held.Index = st.Index;
    Held.push_back(held);
    return held.Fd;
}

void AlsoNamed(const std::string& hostDir, const std::string& otherPath) {
    HeldDirectory* held = Held.empty() ? nullptr : Find(hostDir);
    if (held && !Find(otherPath)) held->Paths.push_back(otherPath);
}

void LetGoOfDirectory(const std::string& hostDir) {
    for (std::size_t i = 0; i < Held.size(); ++i) {
        if (Held[i].Paths.front() != hostDir || static_cast<int>(i) == Board) continue;
        if (Held[i].Fd >= 0) host::Close(Held[i].Fd);
        Held.erase(Held.begin() + static_cast<std::ptrdiff_t>(i));
        if (Board > static_cast<int>(i)) --Board;
        return;
    }
}

int DirectoryOf(const std::string& path, std::string& name) {
    const int fd = Held.empty() ? NotHeld : HeldDirectoryFd(HostDirOf(path));
    if (fd != NotHeld) {
        name = path.substr(path.rfind('/') + 1);
        return fd;
    }
    name = path;
    return host::WorkingDir;
}

void ForgetHeldDirectories() {
    for (const HeldDirectory& held : Held)
        if (held.Fd >= 0) host::Close(held.Fd);
    Held.clear();
    Board = -1;
    BoardLocked = false;
}

} // namespace platform::dosfiles

namespace platform {

using namespace dosfiles;

Failure HoldDirectory(const std::string& dosPathInIt) {
    std::string path;
    if (Failure failure = Resolve(dosPathInIt, path, "opening the directory of")) return failure;
    if (Board >= 0) return {};
    const std::string dir = HostDirOf(path);
    // The directory the run found the file in, held since; else opened now.
    if (HoldHostDirectory(dir, dir, false) < 0) return HostFailure("opening", dir);
    Board = static_cast<int>(Find(dir) - Held.data());
    return {};
}

namespace {

// The board directory's lock taken: HeldByAnother where another holds it.
Failure TakeBoardLock(const HeldDirectory& board) {
    if (host::LockExclusive(board.Fd) == 0) return {};
    Failure failure = HostFailure("locking", board.Paths.front());
    if (failure.Kind == ErrorKind::WouldBlock)
        failure =
            OwnFailure(ErrorKind::HeldByAnother, "Another lvlorder holds the lock", "locking", board.Paths.front());
    return failure;
}

} // namespace

Failure LockDirectory(const std::string& dosPathInIt) {
    if (Failure failure = HoldDirectory(dosPathInIt)) return failure;
    if (BoardLocked) return {};
    if (Failure failure = TakeBoardLock(Held[static_cast<std::size_t>(Board)])) return failure;
    BoardLocked = true;
    RecheckListings();
    return {};
}

Failure ProbeDirectoryLock(const std::string& dosPathInIt) {
    if (Failure failure = HoldDirectory(dosPathInIt)) return failure;
    if (BoardLocked) return {};
    const HeldDirectory& board = Held[static_cast<std::size_t>(Board)];
    if (Failure failure = TakeBoardLock(board)) return failure;
    if (host::UnlockExclusive(board.Fd) < 0) return HostFailure("unlocking", board.Paths.front());
    return {};
}

} // namespace platform
