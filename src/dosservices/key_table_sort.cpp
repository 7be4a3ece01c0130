// Sorting a key table's entries by a key field: an iterative quicksort with the
// middle entry as pivot and an explicit stack of upper bounds. The texts stay
// where they are; entries exchange descriptors, and each stored text's owner
// field follows its descriptor.
//
// The order of equal keys is fixed by the exact steps below (two different
// entries with equal keys compare as less), so they must not be "improved".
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

#include <cstring>

#include "dosservices/key_table.h"
#include "dosservices/key_table_layout.h"

using namespace KeyTableLayout;

namespace {

constexpr std::uint16_t CodeDone = 0;
constexpr std::uint16_t CodeBadTable = 3;
constexpr std::uint16_t CodeBadEntry = 8;

// Upper bounds of the parts waiting at each level; level 0 is never used.
std::uint16_t BoundStack[MaxSlotCount + 1];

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

} // namespace

// The stack of bounds: each partition pushes its pivot's place as the bound of
// the part below it, which is sorted next; when a part is done, the part from
// the entry after the last pivot up to the bound beneath is taken up.
void SortEntries(std::uint16_t n, std::uint16_t tableNumber, std::uint16_t /*orderCode*/, std::uint16_t keyStart,
                 std::uint16_t keyLength, std::uint16_t& eCode) {
    if (tableNumber >= TableCount || TableStates[tableNumber].SlotCount == 0) {
        eCode = CodeBadTable;
        return;
    }
    const TableState& table = TableStates[tableNumber];
    if (n > table.SlotCount - 1) {
        eCode = CodeBadEntry;
        return;
    }
    const SortKey key{&table, keyStart == 0 ? 0u : keyStart - 1u, keyLength};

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
    eCode = CodeDone;
}
