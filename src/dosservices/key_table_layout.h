#pragma once
// The byte layout of a key table's block, shared by the table services and
// the sort. Internal to the DOS services.
//
//   index        one 5-byte entry descriptor per entry, entry e at 5 * e:
//                  byte 0 block number, 1-2 offset of the text, 3-4 length
//   reserve      256 bytes behind the index (cleared with it, otherwise unused)
//   string heap  from the first 16-byte boundary behind the cleared area:
//                heap blocks of 65,536 bytes, each with a 10-byte header:
//                  0-1 size (65,535 for a full block, 16 * paragraphs for the
//                      partial last one), 2-3 free bytes, 4-5 next block,
//                  6-7 previous block, 8 discarded flag, 9 unused
//                and stored texts behind it, each a 3-byte header
//                  0 state (0 live, 1 discarded), 1-2 owner (5 * entry) when
//                  live, the text's length when discarded
//                followed by the text.
// Every 16-bit value is stored low byte first.

#include <cstddef>
#include <cstdint>

#include "dosservices/key_table.h"

namespace KeyTableLayout {

constexpr std::size_t DescriptorBytes = 5;
constexpr std::size_t ReserveBytes = 256;
constexpr std::size_t ParagraphBytes = 16;
constexpr std::size_t HeapBlockBytes = 65536;
constexpr std::size_t HeapBlockParagraphs = HeapBlockBytes / ParagraphBytes;
constexpr std::uint16_t FullBlockSize = 65535;
constexpr std::size_t HeapHeaderBytes = 10;
constexpr std::size_t TextHeaderBytes = 3;
constexpr std::uint32_t MaxSlotCount = 13050;

// Heap block header fields.
constexpr std::size_t SizeField = 0;
constexpr std::size_t FreeField = 2;
constexpr std::size_t NextField = 4;
constexpr std::size_t PreviousField = 6;
constexpr std::size_t DiscardedField = 8;

// Stored text header fields.
constexpr std::size_t StateField = 0;
constexpr std::size_t OwnerField = 1;
constexpr unsigned char LiveText = 0;
constexpr unsigned char DiscardedText = 1;

inline std::uint16_t ReadWord(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

inline void WriteWord(unsigned char* at, std::uint16_t value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}

struct EntryDescriptor {
    std::uint8_t BlockNumber = 0;
    std::uint16_t Offset = 0; // 0: no text
    std::uint16_t Length = 0;
};

inline unsigned char* DescriptorAt(const TableState& table, std::uint32_t entry) {
    return table.Block + DescriptorBytes * entry;
}

inline EntryDescriptor ReadDescriptor(const TableState& table, std::uint32_t entry) {
    const unsigned char* at = DescriptorAt(table, entry);
    return EntryDescriptor{at[0], ReadWord(at + 1), ReadWord(at + 3)};
}

inline void WriteDescriptor(const TableState& table, std::uint32_t entry, const EntryDescriptor& d) {
    unsigned char* at = DescriptorAt(table, entry);
    at[0] = d.BlockNumber;
    WriteWord(at + 1, d.Offset);
    WriteWord(at + 3, d.Length);
}

// Number of heap blocks, worked out from the block's size and where the heap
// begins.
inline std::size_t HeapBlockCount(const TableState& table) {
    if (table.Block == nullptr || table.FirstHeapBlock == nullptr) return 0;
    std::size_t heapStart = static_cast<std::size_t>(table.FirstHeapBlock - table.Block);
    std::size_t total = static_cast<std::size_t>(table.Paragraphs) * ParagraphBytes;
    if (heapStart >= total) return 0;
    return (total - heapStart + HeapBlockBytes - 1) / HeapBlockBytes;
}

inline unsigned char* HeapBlockAt(const TableState& table, std::size_t blockNumber) {
    return table.FirstHeapBlock + HeapBlockBytes * blockNumber;
}

// The text an entry's descriptor names. False (and nothing) when the entry is
// empty or its descriptor does not lie inside one of the heap's blocks.
inline bool EntryText(const TableState& table, std::uint32_t entry, const unsigned char*& text, std::size_t& length) {
    text = nullptr;
    length = 0;
    EntryDescriptor d = ReadDescriptor(table, entry);
    if (d.Offset == 0 || d.Length == 0) return false;
    if (d.BlockNumber >= HeapBlockCount(table)) return false;
    const unsigned char* block = HeapBlockAt(table, d.BlockNumber);
    std::size_t size = ReadWord(block + SizeField);
    if (d.Offset < HeapHeaderBytes + TextHeaderBytes || static_cast<std::size_t>(d.Offset) + d.Length > size)
        return false;
    text = block + d.Offset;
    length = d.Length;
    return true;
}

// The header of the stored text an entry's descriptor names, or nullptr.
inline unsigned char* StoredTextOf(const TableState& table, std::uint32_t entry) {
    const unsigned char* text;
    std::size_t length;
    if (!EntryText(table, entry, text, length)) return nullptr;
    return const_cast<unsigned char*>(text) - TextHeaderBytes;
}

} // namespace KeyTableLayout
