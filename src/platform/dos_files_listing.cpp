// The names each directory holds, listed once a run: every case-insensitive
// lookup of a name is answered from the listing, which the layer's own
// creations, renames and removals keep up to date. The board's directory is
// locked for the run, so no other lvlorder changes it; a change by another
// program that matters is caught by the board's change check before the
// commit. A directory is known by its device and inode, whatever path names
// it; the identity a path gave is kept for the run too, as the listing is.

#include "platform/dos_files_internal.h"

#include "platform/host_calls.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace platform::dosfiles {

namespace {

using DirectoryId = std::pair<std::uint64_t, std::uint64_t>;
std::map<DirectoryId, std::vector<std::string>> Listings;
std::map<std::string, DirectoryId> Ids; // the path a directory was known by

// The directory's identity; false (host::LastError set) when it is no
// directory.
bool IdOf(const std::string& dir, DirectoryId& id) {
    if (auto known = Ids.find(dir); known != Ids.end()) {
        id = known->second;
        return true;
    }
    host::FileFacts st;
    if (host::Stat(dir.c_str(), st) < 0) return false;
    if (st.Kind != host::FileKind::Directory) {
        host::SetLastError(host::ErrorOf(ErrorKind::NotADirectory));
        return false;
    }
    id = {st.Device, st.Index};
    Ids.emplace(dir, id);
    return true;
}

// The listing of the directory a host path's entry stands in, if it is held.
std::vector<std::string>* HeldListingOf(const std::string& hostPath, std::string& name) {
    if (Listings.empty()) return nullptr;
    DirectoryId id;
    if (!IdOf(HostDirOf(hostPath), id)) return nullptr;
    auto it = Listings.find(id);
    if (it == Listings.end()) return nullptr;
    name = hostPath.substr(hostPath.rfind('/') + 1);
    return &it->second;
}

} // namespace

const std::vector<std::string>* ListingOf(const std::string& dir) {
    const std::string path = DirForListing(dir);
    DirectoryId id;
    if (!IdOf(path, id)) return nullptr;
    auto it = Listings.find(id);
    if (it != Listings.end()) return &it->second;
    std::vector<std::string> names;
    if (host::ListDirectory(path.c_str(), names) < 0) return nullptr; // a listing cut short is none
    return &(Listings[id] = std::move(names));
}

void NoteEntryMade(const std::string& hostPath) {
    std::string name;
    std::vector<std::string>* names = HeldListingOf(hostPath, name);
    if (names && std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
}

void NoteEntryGone(const std::string& hostPath) {
    std::string name;
    std::vector<std::string>* names = HeldListingOf(hostPath, name);
    if (names) std::erase(*names, name);
}

void NoteEntryMoved(const std::string& fromHostPath, const std::string& toHostPath) {
    NoteEntryGone(fromHostPath);
    NoteEntryMade(toHostPath);
}

void ForgetListings() {
    Listings.clear();
    Ids.clear();
}

} // namespace platform::dosfiles
