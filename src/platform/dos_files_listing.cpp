// The names each directory holds, listed once a run: every case-insensitive
// lookup of a name is answered from the listing, which the layer's own
// creations, renames and removals keep up to date. The board's directory is
// locked for the run, so no other lvlorder changes it; a change by another
// program that matters is caught by the board's change check before the
// commit. A directory is known by its device and inode, whatever path names
// it; the identity a path gave is kept for the run too, as the listing is. A
// directory the run holds open (dos_files_directories.cpp) is known and
// listed through its descriptor alone.
// The first listing of the board's directory is taken for MAKEWILD.DAT's
// lookup, before the lock can be taken on the directory that lookup finds;
// once the lock is held, a listing whose directory's times have moved since
// is taken again.
//
// A listing is the host's one buffer of names (each with its NUL, in the
// host's order) and an index of where they begin, placed by a hash of the
// name with its letters in one case: a lookup probes the few names of its
// hash, not every name the directory holds. A name the run removes has its
// bytes overwritten with NULs where it stands (it is no name any more, and
// the order of the others stays); one the run makes is added at the end.

#include "platform/dos_files_internal.h"

#include "platform/ascii_case.h"
#include "platform/host_calls.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

namespace platform::dosfiles {

namespace {

using DirectoryId = std::pair<std::uint64_t, std::uint64_t>;
std::map<DirectoryId, DirectoryListing> Listings;
std::map<std::string, DirectoryId> Ids; // the path a directory was known by

constexpr std::uint32_t NoName = std::numeric_limits<std::uint32_t>::max();

// A hash of the name (length bytes, of which readable may be read) that is
// the same for every spelling of it: each byte with its 0x20 bit set, which
// takes an ASCII capital to its small letter (and leaves a byte without a
// case to itself or to another byte, which only puts another name beside it
// in the index), eight bytes at a time.
std::uint64_t FoldedHash(const char* name, std::size_t length, std::size_t readable) {
    constexpr std::uint64_t Fold = 0x2020202020202020u, Multiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t h = length;
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, name + at, 8);
        h = (h ^ (word | Fold)) * Multiplier;
        h ^= h >> 29;
    }
    if (const std::size_t rest = length - at; rest > 0) {
        std::uint64_t word = 0;
        if (at + 8 <= readable) {
            std::memcpy(&word, name + at, 8); // the name's last bytes and those after it, which are dropped
            word &= ~std::uint64_t{0} >> (8 * (8 - rest));
        } else {
            for (std::size_t i = 0; i < rest; ++i)
                word |= std::uint64_t(static_cast<unsigned char>(name[at + i])) << (8 * i);
        }
        h = (h ^ (word | Fold)) * Multiplier;
        h ^= h >> 29;
    }
    return h * Multiplier;
}

// Equal ignoring case: name (NUL-terminated) and the length bytes of wanted.
bool SameIgnoringCase(const char* name, const char* wanted, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (name[i] == 0 || LowerCase(name[i]) != LowerCase(wanted[i])) return false;
    return name[length] == 0;
}

// An index place holds where a name begins, plus one; 0 is an empty place.
void Place(DirectoryListing& listing, std::uint32_t at, std::size_t length) {
    const std::size_t mask = listing.Index.size() - 1;
    std::size_t slot =
        static_cast<std::size_t>(FoldedHash(listing.Names.data() + at, length, listing.Names.size() - at)) & mask;
    while (listing.Index[slot] != 0) slot = (slot + 1) & mask;
    listing.Index[slot] = at + 1;
    ++listing.Indexed;
}

// The index made again, with room for room names at most three quarters
// full (room 0: as many as names of eleven bytes on average make, and made
// again with twice the places where they are shorter); the names the run
// removed are left out.
void MakeIndex(DirectoryListing& listing, std::size_t room = 0) {
    if (room == 0) room = listing.Names.size() / 12;
    std::size_t slots = 16;
    while (3 * slots < 4 * room) slots *= 2;
    listing.Index = std::vector<std::uint32_t>(slots);
    listing.Indexed = 0;
    const char* names = listing.Names.data();
    for (std::size_t at = 0; at < listing.Names.size();) {
        const std::size_t length = std::strlen(names + at);
        if (length > 0) {
            if (4 * (listing.Indexed + 1) > 3 * slots) return MakeIndex(listing, slots);
            Place(listing, static_cast<std::uint32_t>(at), length);
        }
        at += length + 1;
    }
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
    if (HeldDirectoryFd(dir) == HoldFailed) return false;
    if (auto known = Ids.find(dir); known != Ids.end()) {
        id = known->second;
        return true;
    }
    host::FileFacts facts;
    host::FileFacts& st = seen ? *seen : facts;
    if (host::Stat(dir.c_str(), st) < 0) return false;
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
    if (name.empty() || listing.Index.empty()) return;
    const std::size_t mask = listing.Index.size() - 1;
    const char* names = listing.Names.data();
    for (std::size_t slot = static_cast<std::size_t>(FoldedHash(name.data(), name.size(), name.size() + 1)) & mask;
         listing.Index[slot] != 0; slot = (slot + 1) & mask) {
        const std::uint32_t at = listing.Index[slot] - 1;
        if (SameIgnoringCase(names + at, name.data(), name.size()) && !each(names + at, at)) return;
    }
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
    // A held directory is listed through its descriptor; another by its path.
    const int held = HeldDirectoryFd(path);
    // The times the listing goes by: those just seen, else looked at now.
    if (!looked && (held >= 0 ? host::Fstat(held, st) : host::Stat(path.c_str(), st)) < 0) return nullptr;
    listing.Path = path;
    listing.Modified = st.Modified;
    listing.Changed = st.Changed;
    if (host::ListDirectory(held >= 0 ? held : host::WorkingDir, held >= 0 ? "." : path.c_str(), listing.Names) < 0)
        return nullptr;                   // a listing cut short is none
    if (listing.Names.size() >= NoName) { // more than the index can place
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
    if (4 * (listing->Indexed + 1) > 3 * listing->Index.size())
        MakeIndex(*listing, listing->Indexed + 1);
    else
        Place(*listing, at, name.size());
}

void NoteEntryGone(const std::string& hostPath) {
    std::string name;
    DirectoryListing* listing = HeldListingOf(hostPath, name);
    if (!listing) return;
    const std::uint32_t at = ExactAt(*listing, name);
    if (at != NoName) std::memset(listing->Names.data() + at, 0, name.size());
}

void NoteEntryMoved(const std::string& fromHostPath, const std::string& toHostPath) {
    NoteEntryGone(fromHostPath);
    NoteEntryMade(toHostPath);
}

void RecheckListings() {
    for (auto it = Listings.begin(); it != Listings.end();) {
        host::FileFacts st;
        const DirectoryListing& listing = it->second;
        const int held = HeldDirectoryFd(listing.Path);
        const bool same = (held >= 0 ? host::Fstat(held, st) : host::Stat(listing.Path.c_str(), st)) == 0 &&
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
