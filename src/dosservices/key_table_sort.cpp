// Sorting a key table's entries by a key field: an iterative quicksort with the
// middle entry as pivot and an explicit stack of upper bounds. The texts stay
// where they are; entries exchange descriptors, and each stored text's owner
// field follows its descriptor.
//
// The order of equal keys is fixed by the exact steps below (two different
// entries with equal keys compare as less), so they must not be "improved".
//
// Two ways through the same steps:
//  - where every entry's text holds the whole key field and more (the level
//    keys: a 10-byte name and the record number), a comparison of two
//    different entries is the order of their key bytes, equal keys counting
//    as less. The keys are ranked once (a library sort), and the steps run on
//    the ranks, moving only the entries' places. A part whose pivot holds the
//    highest key in the part (known from the partition that made the part)
//    needs no scan: the up-scan would pass every entry, so the pivot goes to
//    the part's top, as the scans would put it. That is what equal keys cost
//    the plain steps (a scan of the whole part to set aside one entry), so
//    1000 equal names take as long as 1000 different ones, in the same order.
//    The descriptors and owner fields are then written once, in the order
//    found;
//  - anything else (short texts, empty entries, a key length of 0) takes the
//    plain steps on the table itself.
//
// Choices for calls the program never makes:
//  - the bound stack has room for as many levels as the largest table has
//    slots, so it cannot overflow: each bound pushed (the pivot's place) lies
//    below the bound beneath it and is at least 1, so the bounds fall strictly
//    from N + 1 and never take more than N levels (N - 1 for N equal keys).
//    The working values are ordinary locals; the reserve behind the index is
//    not used;
//  - N above the table's capacity gives ECode 8 and changes nothing;
//  - key bytes that lie past the end of a text (short texts, a key start
//    behind the text, empty entries) are missing: a missing byte is below every
//    present byte, and where both texts' bytes are missing the remaining pairs
//    count as equal. Nothing outside the texts is read;
//  - every order code sorts in ascending order.

#include "dosservices/key_table_sort.h"

#include <algorithm>
#include <cstring>

#include "dosservices/key_table.h"
#include "dosservices/key_table_layout.h"
#include "platform/result_codes.h"

using namespace KeyTableLayout;

namespace {

// The sort's rows of words (below), n + 1 words each, laid one after the
// other for the sort at hand by LayOutWords: a small table's sort touches one
// page of them, not one page a row.
constexpr std::size_t WordRows = 4;
std::uint16_t WordRoom[WordRows * (MaxSlotCount + 1)];

// Upper bounds of the parts waiting at each level; level 0 is never used.
std::uint16_t* BoundStack = WordRoom;

struct SortKey {
    const TableState* Table = nullptr;
    std::size_t Offset = 0; // key start - 1
    std::size_t Length = 0; // 0: the whole text
};

// Less than 0, 0 or greater than 0 as entry a's key is less than, equal to or
// greater than entry b's.
int CompareEntries(const SortKey& key, std::uint16_t a, std::uint16_t b) {
    if (a == b) return 0;
    const unsigned char* textA;
    const unsigned char* textB;
    std::size_t lengthA, lengthB;
    EntryText(*key.Table, a, textA, lengthA);
    EntryText(*key.Table, b, textB, lengthB);

    const std::size_t n = key.Length != 0 ? key.Length : lengthA;
    if (n == 0) return lengthB == 0 ? 0 : -1;
    const std::size_t pairs = n <= lengthB ? n : lengthB;
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::size_t at = key.Offset + i;
        const bool hasA = at < lengthA;
        const bool hasB = at < lengthB;
        if (!hasA && !hasB) break;
        if (!hasA) return -1;
        if (!hasB) return 1;
        if (textA[at] != textB[at]) return textA[at] < textB[at] ? -1 : 1;
    }
    if (n <= lengthB) return n == lengthB ? 0 : -1;
    return 1;
}

// Exchanges the texts of entries a and b by exchanging their descriptors.
void SwapEntries(const SortKey& key, std::uint16_t a, std::uint16_t b) {
    if (a == b) return;
    const TableState& table = *key.Table;
    unsigned char* storedA = StoredTextOf(table, a);
    unsigned char* storedB = StoredTextOf(table, b);
    if (storedA != nullptr) WriteWord(storedA + OwnerField, static_cast<std::uint16_t>(DescriptorBytes * b));
    if (storedB != nullptr) WriteWord(storedB + OwnerField, static_cast<std::uint16_t>(DescriptorBytes * a));
    unsigned char held[DescriptorBytes];
    std::memcpy(held, DescriptorAt(table, a), DescriptorBytes);
    std::memcpy(DescriptorAt(table, a), DescriptorAt(table, b), DescriptorBytes);
    std::memcpy(DescriptorAt(table, b), held, DescriptorBytes);
}

// The pivot's final place after the up- and down-scans of the part lo..hi-1
// around its middle entry p have met, with the pivot moved there. Neither scan
// stops at p (an entry compares equal to itself), so every comparison of the
// partition is made against the same pivot text.
std::uint16_t Partition(const SortKey& key, std::uint16_t lo, std::uint16_t hi) {
    std::uint16_t i = lo - 1;
    std::uint16_t j = hi;
    const std::uint16_t p = (i + j) / 2;
    for (;;) {
        do { // up-scan: past the entries not above the pivot
            ++i;
        } while (i != j && CompareEntries(key, i, p) <= 0);
        if (i == j) break;
        do { // down-scan: past the entries not below the pivot
            --j;
        } while (j != i && CompareEntries(key, j, p) >= 0);
        if (j == i) break;
        SwapEntries(key, i, j);
    }
    const std::uint16_t m = i; // where the scans met
    const std::uint16_t q = m > p ? m - 1 : m;
    if (m != p) SwapEntries(key, p, q);
    return q;
}

// A part of fewer than three entries: the two of a pair in order.
void SortSmallPart(const SortKey& key, std::uint16_t lo, std::uint16_t hi) {
    if (hi - lo == 2 && CompareEntries(key, lo, lo + 1) > 0) SwapEntries(key, lo, lo + 1);
}

// --- The steps on the keys' ranks.

// Rank of the key at each place (equal keys share a rank), the entry whose
// text stands at each place, and each pending part's highest rank, by the
// level whose bound begins it.
constexpr std::size_t WholeRow = std::size_t{MaxSlotCount} + 1;
std::uint16_t* RankAt = WordRoom + WholeRow;
std::uint16_t* HolderAt = WordRoom + 2 * WholeRow;
std::uint16_t* PendingTop = WordRoom + 3 * WholeRow;

// The rows for entries 1..n (and levels up to n).
void LayOutWords(std::uint16_t n) {
    const std::size_t row = std::size_t{n} + 1;
    BoundStack = WordRoom;
    RankAt = WordRoom + row;
    HolderAt = WordRoom + 2 * row;
    PendingTop = WordRoom + 3 * row;
}
const unsigned char* KeyOf[MaxSlotCount + 1];
unsigned char HeldIndex[DescriptorBytes * (MaxSlotCount + 1)];

// Every entry 1..n has a text that holds the key field and at least one byte
// more; the key bytes are then noted in KeyOf.
bool KeysAreWhole(const SortKey& key, std::uint16_t n) {
    if (key.Length == 0) return false;
    const std::size_t need = std::max(key.Offset + key.Length, key.Length + 1);
    for (std::uint16_t e = 1; e <= n; ++e) {
        const unsigned char* text;
        std::size_t length;
        if (!EntryText(*key.Table, e, text, length) || length < need) return false;
        KeyOf[e] = text + key.Offset;
    }
    return true;
}

// Ranks the keys of entries 1..n; returns the highest rank.
std::uint16_t RankKeys(const SortKey& key, std::uint16_t n) {
    const std::size_t length = key.Length;
    std::uint16_t* byKey = PendingTop; // free until the steps run
    for (std::uint16_t e = 1; e <= n; ++e) byKey[e - 1] = e;
    std::sort(byKey, byKey + n,
              [length](std::uint16_t a, std::uint16_t b) { return std::memcmp(KeyOf[a], KeyOf[b], length) < 0; });
    std::uint16_t rank = 0;
    for (std::uint16_t k = 0; k < n; ++k) {
        if (k > 0 && std::memcmp(KeyOf[byKey[k - 1]], KeyOf[byKey[k]], length) != 0) ++rank;
        RankAt[byKey[k]] = rank;
    }
    for (std::uint16_t e = 1; e <= n; ++e) HolderAt[e] = e;
    return rank;
}

void Exchange(std::uint16_t a, std::uint16_t b) {
    std::swap(RankAt[a], RankAt[b]);
    std::swap(HolderAt[a], HolderAt[b]);
}

// Partition's steps on the ranks: an entry compares as not above the pivot
// when its rank is at most the pivot's (the pivot itself, equal keys), below
// it when its rank is lower.
std::uint16_t PartitionRanks(std::uint16_t lo, std::uint16_t hi) {
    std::uint16_t i = lo - 1;
    std::uint16_t j = hi;
    const std::uint16_t p = (i + j) / 2;
    const std::uint16_t pivot = RankAt[p];
    for (;;) {
        do {
            ++i;
        } while (i != j && RankAt[i] <= pivot);
        if (i == j) break;
        do {
            --j;
        } while (j != i && (j == p || RankAt[j] > pivot));
        if (j == i) break;
        Exchange(i, j);
    }
    const std::uint16_t m = i;
    const std::uint16_t q = m > p ? m - 1 : m;
    if (m != p) Exchange(p, q);
    return q;
}

// SortEntries' steps on the ranks. top is the highest rank the current part
// can hold: every rank of a part below a pivot is at most the pivot's, every
// rank above it at most the top of the part it was cut from.
void SortRanks(std::uint16_t n, std::uint16_t highest) {
    BoundStack[1] = static_cast<std::uint16_t>(n + 1);
    std::uint16_t level = 1;
    std::uint16_t lo = 1;
    std::uint16_t top = highest;
    do {
        std::uint16_t hi = BoundStack[level];
        while (hi - lo >= 3) {
            const std::uint16_t p = (lo - 1 + hi) / 2;
            std::uint16_t q;
            std::uint16_t aboveTop = top;
            if (RankAt[p] == top) {
                // No entry of the part is above the pivot: the up-scan
                // passes them all and the pivot goes to the top.
                q = hi - 1;
                if (q != p) Exchange(p, q);
            } else {
                q = PartitionRanks(lo, hi);
                top = RankAt[q];
            }
            BoundStack[++level] = q;
            PendingTop[level] = aboveTop;
            hi = q;
        }
        if (hi - lo == 2 && RankAt[lo] > RankAt[lo + 1]) Exchange(lo, lo + 1);
        lo = BoundStack[level] + 1;
        top = PendingTop[level];
        --level;
    } while (level > 0);
}

// The descriptors in the order found, each stored text owned by its new entry.
void PlaceTexts(const TableState& table, std::uint16_t n) {
    std::memcpy(HeldIndex, DescriptorAt(table, 0), DescriptorBytes * (n + 1u));
    for (std::uint16_t e = 1; e <= n; ++e) {
        if (HolderAt[e] == e) continue;
        std::memcpy(DescriptorAt(table, e), HeldIndex + DescriptorBytes * HolderAt[e], DescriptorBytes);
        WriteWord(StoredTextOf(table, e) + OwnerField, static_cast<std::uint16_t>(DescriptorBytes * e));
    }
}

} // namespace

// The stack of bounds: each partition pushes its pivot's place as the bound of
// the part below it, which is sorted next; when a part is done, the part from
// the entry after the last pivot up to the bound beneath is taken up.
void SortEntries(std::uint16_t n, std::uint16_t tableNumber, std::uint16_t /*orderCode*/, std::uint16_t keyStart,
                 std::uint16_t keyLength, std::uint16_t& eCode) {
    if (tableNumber >= TableCount || TableStates[tableNumber].SlotCount == 0) {
        eCode = TableCode::BadTable;
        return;
    }
    const TableState& table = TableStates[tableNumber];
    if (n > table.SlotCount - 1) {
        eCode = TableCode::BadEntry;
        return;
    }
    const SortKey key{&table, keyStart == 0 ? 0u : keyStart - 1u, keyLength};
    LayOutWords(n);
    if (KeysAreWhole(key, n)) {
        SortRanks(n, RankKeys(key, n));
        PlaceTexts(table, n);
        eCode = TableCode::Done;
        return;
    }

    BoundStack[1] = static_cast<std::uint16_t>(n + 1);
    std::uint16_t level = 1;
    std::uint16_t lo = 1;
    do {
        std::uint16_t hi = BoundStack[level];
        while (hi - lo >= 3) {
            hi = Partition(key, lo, hi);
            BoundStack[++level] = hi;
        }
        SortSmallPart(key, lo, hi);
        lo = BoundStack[level] + 1;
        --level;
    } while (level > 0);
    eCode = TableCode::Done;
}
