// The names each directory holds, listed once a run: every case-insensitive
// lookup of a name is answered from the listing, which the layer's own
// creations, renames and removals keep up to date. The board's directory is
// locked for the run, so no other lvlorder changes it; a change by another
// program that matters is caught by the board's change check before the
// commit. A directory is known by its device and inode, whatever path names
// it; the identity a path gave is kept for the run too, as the listing is. A
// directory the run holds open (dos_files_directories.cpp) is known and
// listed through its handle alone.
// The first listing of the board's directory is taken for MAKEWILD.DAT's
// lookup, before the lock can be taken on the directory that lookup finds;
// once the lock is held, a listing whose directory's times have moved since
// is taken again.
//
// A listing is the host's one buffer of names (each with its NUL, in the
// host's order) and a hash map from each name with its letters made small to
// where it begins: a lookup looks at the few names of its spelling, not
// every name the directory holds. A name the run removes leaves the map and
// has its bytes overwritten with NULs where it stands (it is no name any
// more, and the order of the others stays); one the run makes is added at
// the end.

#include "platform/dosview/dos_files_internal.h"

#include "platform/ascii_case.h"
#include "platform/host/host_calls.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

namespace platform::dosfiles {

namespace {

using DirectoryId = std::pair<std::uint64_t, std::uint64_t>;
// Process-wide, as the directories are: each is listed once a run, whatever
// asks (ForgetRun clears it for a new run). Never destroyed: the program's
// exit has no reason to give back a crowded directory's names one by one.
std::map<DirectoryId, DirectoryListing>& Listings = *new std::map<DirectoryId, DirectoryListing>;
std::map<std::string, DirectoryId> Ids; // the path a directory was known by

constexpr std::uint32_t NoName = std::numeric_limits<std::uint32_t>::max();

// The name with its ASCII letters made small: the key of every spelling of it.
std::string Folded(const char* name, std::size_t length) {
    std::string folded(name, length);
    for (char& c : folded) c = LowerCase(c);
    return folded;
}

// Every name of the listing in the map. (Not reserved first: the map works
// out the room in floating point, which would load the maths library.)
void MakeIndex(DirectoryListing& listing) {
    listing.ByFoldedName.clear();
    EachName(listing, [&](const char* name, std::size_t length) {
        listing.ByFoldedName.emplace(Folded(name, length), static_cast<std::uint32_t>(name - listing.Names.data()));
        return true;
    });
}

// Where the exact spelling of name begins in the listing, or NoName.
std::uint32_t ExactAt(const DirectoryListing& listing, const std::string& name) {
    std::uint32_t found = NoName;
    SpellingsOf(listing, name, [&](const char* spelling, std::uint32_t at) {
        if (std::strcmp(spelling, name.c_str()) != 0) return true;
        found = at;
        return false;
    });
    return found;
}

// The directory's identity; false (host::LastError set) when it is no
// directory. A directory not met before is looked at now, and what was seen
// is given in *seen when it is asked for (*looked tells whether it was).
bool IdOf(const std::string& dir, DirectoryId& id, host::FileFacts* seen = nullptr, bool* looked = nullptr) {
    if (HeldIdentity(dir, id.first, id.second)) return true; // as it was opened
    if (host::Handle held; HeldDirectoryOf(dir, held) == Holding::HoldFailed) return false;
    if (auto known = Ids.find(dir); known != Ids.end()) {
        id = known->second;
        return true;
    }
    host::FileFacts facts;
    host::FileFacts& st = seen ? *seen : facts;
    if (host::PathFacts(dir.c_str(), st) < 0) return false;
    if (looked) *looked = true;
    if (st.Kind != host::FileKind::Directory) {
        host::SetLastError(host::ErrorOf(ErrorKind::NotADirectory));
        return false;
    }
    id = {st.Device, st.Index};
    Ids.emplace(dir, id);
    return true;
}

// The listing of the directory a host path's entry stands in, if it is held.
DirectoryListing* HeldListingOf(const std::string& hostPath, std::string& name) {
    if (Listings.empty()) return nullptr;
    DirectoryId id;
    if (!IdOf(HostDirOf(hostPath), id)) return nullptr;
    auto it = Listings.find(id);
    if (it == Listings.end()) return nullptr;
    name = hostPath.substr(hostPath.rfind('/') + 1);
    return &it->second;
}

} // namespace

void SpellingsOf(const DirectoryListing& listing, const std::string& name,
                 const std::function<bool(const char* spelling, std::uint32_t at)>& each) {
    if (name.empty()) return;
    const auto [first, last] = listing.ByFoldedName.equal_range(Folded(name.data(), name.size()));
    for (auto it = first; it != last; ++it)
        if (!each(listing.Names.data() + it->second, it->second)) return;
}

const DirectoryListing* ListingOf(const std::string& dir) {
    const std::string path = DirForListing(dir);
    DirectoryId id;
    host::FileFacts st;
    bool looked = false;
    if (!IdOf(path, id, &st, &looked)) return nullptr;
    auto it = Listings.find(id);
    if (it != Listings.end()) return &it->second;
    DirectoryListing listing;
    // A held directory is listed through its handle; another by its path.
    host::Handle heldDir;
    const bool held = HeldDirectoryOf(path, heldDir) == Holding::Held;
    // The times the listing goes by: those just seen, else looked at now.
    if (!looked && (held ? host::OpenFileFacts(heldDir, st) : host::PathFacts(path.c_str(), st)) < 0) return nullptr;
    listing.Path = path;
    listing.Modified = st.Modified;
    listing.Changed = st.Changed;
    if (host::ListDirectory(held ? heldDir : host::WorkingDir, held ? "." : path.c_str(), listing.Names) < 0)
        return nullptr;                   // a listing cut short is none
    if (listing.Names.size() >= NoName) { // more than the map can place
        host::SetLastError(host::ErrorOf(ErrorKind::NoMemory));
        return nullptr;
    }
    MakeIndex(listing);
    return &(Listings[id] = std::move(listing));
}

void NoteEntryMade(const std::string& hostPath) {
    std::string name;
    DirectoryListing* listing = HeldListingOf(hostPath, name);
    if (!listing || name.empty() || ExactAt(*listing, name) != NoName) return;
    const auto at = static_cast<std::uint32_t>(listing->Names.size());
    listing->Names.append(name.c_str(), name.size() + 1);
    listing->ByFoldedName.emplace(Folded(name.data(), name.size()), at);
}

void NoteEntryGone(const std::string& hostPath) {
    std::string name;
    DirectoryListing* listing = HeldListingOf(hostPath, name);
    if (!listing) return;
    const auto [first, last] = listing->ByFoldedName.equal_range(Folded(name.data(), name.size()));
    for (auto it = first; it != last; ++it)
        if (name == listing->Names.data() + it->second) {
            std::memset(listing->Names.data() + it->second, 0, name.size());
            listing->ByFoldedName.erase(it);
            return;
        }
}

void NoteEntryMoved(const std::string& fromHostPath, const std::string& toHostPath) {
    NoteEntryGone(fromHostPath);
    NoteEntryMade(toHostPath);
}

void RecheckListings() {
    for (auto it = Listings.begin(); it != Listings.end();) {
        host::FileFacts st;
        const DirectoryListing& listing = it->second;
        host::Handle dir;
        const bool held = HeldDirectoryOf(listing.Path, dir) == Holding::Held;
        const bool same = (held ? host::OpenFileFacts(dir, st) : host::PathFacts(listing.Path.c_str(), st)) == 0 &&
                          DirectoryId{st.Device, st.Index} == it->first && st.Modified == listing.Modified &&
                          st.Changed == listing.Changed;
        it = same ? std::next(it) : Listings.erase(it);
    }
}

void ForgetListings() {
    Listings.clear();
    Ids.clear();
}

} // namespace platform::dosfiles
