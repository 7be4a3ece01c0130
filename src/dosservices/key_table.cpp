// Numbered tables of byte texts in memory blocks of their own.
//
// Where DOS would keep segments, the heap block headers keep paragraph numbers
// counted from the start of the table's block: "next block" is the paragraph at
// which the following heap block begins (0 for the last block), "previous
// block" the paragraph of the block before (0, the table's own block, for the
// first). A table's block is at most 65,535 paragraphs, so both fit in 16 bits.
//
// Choices for calls the program never makes:
//  - action words 2 and 4 to 8 do nothing and give ECode 0;
//  - a create on a number that already holds a table gives ECode 2 and leaves
//    that table and TableBytes as they were;
//  - a budget of 1,048,561 bytes or more (or a negative one) does not fit the
//    16-bit paragraph count: ECode 7, TableBytes unchanged, no memory taken;
//  - a budget whose cleared index and reserve reach the end of the block, so
//    that no heap block fits behind them: ECode 7, TableBytes unchanged; the
//    memory has been taken (as for the other ECode 7) and a release gives it
//    back;
//  - a capacity of 65,535 (whose slot count does not fit in 16 bits) is a
//    capacity above 13,049: ECode 7;
//  - a text too long for any block (n + 3 not below the free count, counted
//    without 16-bit wrap-around) gives ECode 10.

#include "dosservices/key_table.h"

#include <algorithm>
#include <cstring>

#include "dosservices/key_table_layout.h"
#include "platform/memory_platform.h"
#include "platform/result_codes.h"

using namespace KeyTableLayout;

TableState TableStates[TableCount];

namespace {

constexpr std::uint32_t MaxParagraphs = 65535;

void CreateTableBlock(std::uint16_t tableNumber, std::int32_t& tableBytes, std::uint16_t capacity,
                      std::uint16_t& eCode) {
    if (tableBytes == 0) {
        eCode = TableCode::NoBudget;
        return;
    }
    const std::uint32_t budget = static_cast<std::uint32_t>(tableBytes);
    const std::uint64_t wanted = (static_cast<std::uint64_t>(budget) + ParagraphBytes - 1) / ParagraphBytes;
    if (tableNumber >= TableCount) {
        eCode = TableCode::BadTable;
        return;
    }
    TableState& table = TableStates[tableNumber];
    if (table.Paragraphs != 0) {
        eCode = TableCode::TableInUse;
        return;
    }
    if (wanted > MaxParagraphs) {
        eCode = TableCode::BadCapacity;
        return;
    }
    const std::uint16_t paragraphs = static_cast<std::uint16_t>(wanted);

    unsigned largest = 0;
    unsigned char* block = platform::AllocateParagraphs(paragraphs, largest);
    if (block == nullptr) {
        tableBytes = static_cast<std::int32_t>(std::min<unsigned>(largest, MaxParagraphs));
        eCode = TableCode::NoMemory;
        return;
    }
    table.Paragraphs = paragraphs;
    table.Block = block;

    const std::uint32_t slotCount = static_cast<std::uint32_t>(capacity) + 1;
    if (slotCount > MaxSlotCount || DescriptorBytes * slotCount + ReserveBytes >= budget) {
        eCode = TableCode::BadCapacity;
        return;
    }
    // Index and reserve, cleared as whole words plus one more word.
    const std::size_t cleared = 2 * ((DescriptorBytes * slotCount + ReserveBytes) / 2 + 1);
    const std::size_t heapStartParagraph = (cleared + ParagraphBytes - 1) / ParagraphBytes;
    if (heapStartParagraph >= paragraphs) {
        eCode = TableCode::BadCapacity;
        return;
    }
    table.SlotCount = static_cast<std::uint16_t>(slotCount);
    std::memset(block, 0, cleared);

    const std::size_t heapParagraphs = paragraphs - heapStartParagraph;
    const std::size_t fullBlocks = heapParagraphs / HeapBlockParagraphs;
    const std::size_t partialParagraphs = heapParagraphs % HeapBlockParagraphs;
    const std::size_t blockCount = fullBlocks + (partialParagraphs != 0 ? 1 : 0);

    table.FirstHeapBlock = block + heapStartParagraph * ParagraphBytes;
    std::uint32_t freeTotal = 0;
    for (std::size_t k = 0; k < blockCount; ++k) {
        unsigned char* header = HeapBlockAt(table, k);
        const std::uint16_t size =
            k < fullBlocks ? FullBlockSize : static_cast<std::uint16_t>(partialParagraphs * ParagraphBytes);
        const std::size_t ownParagraph = heapStartParagraph + k * HeapBlockParagraphs;
        const std::size_t nextParagraph = k + 1 < blockCount ? ownParagraph + HeapBlockParagraphs : 0;
        const std::size_t previousParagraph = k == 0 ? 0 : ownParagraph - HeapBlockParagraphs;
        WriteWord(header + SizeField, size);
        WriteWord(header + FreeField, static_cast<std::uint16_t>(size - HeapHeaderBytes));
        WriteWord(header + NextField, static_cast<std::uint16_t>(nextParagraph));
        WriteWord(header + PreviousField, static_cast<std::uint16_t>(previousParagraph));
        header[DiscardedField] = 0;
        header[DiscardedField + 1] = 0;
        freeTotal += size - HeapHeaderBytes;
    }
    tableBytes = static_cast<std::int32_t>(freeTotal);
    eCode = TableCode::Done;
}

void ReleaseTableBlock(std::uint16_t tableNumber, std::uint16_t& eCode) {
    if (tableNumber >= TableCount) {
        eCode = TableCode::BadTable;
        return;
    }
    TableState& table = TableStates[tableNumber];
    if (table.Paragraphs != 0 && !platform::ReleaseParagraphs(table.Block)) {
        eCode = TableCode::ReleaseRefused;
        return;
    }
    table = TableState{};
    eCode = TableCode::Done;
}

// The checks that PutEntry and GetEntry share. Null when eCode tells why not.
TableState* CheckEntry(std::uint16_t tableNumber, std::uint16_t entryNumber, std::uint16_t& eCode) {
    if (tableNumber >= TableCount || TableStates[tableNumber].SlotCount == 0) {
        eCode = TableCode::BadTable;
        return nullptr;
    }
    TableState& table = TableStates[tableNumber];
    if (entryNumber > table.SlotCount - 1) {
        eCode = TableCode::BadEntry;
        return nullptr;
    }
    return &table;
}

// Squeezes the discarded texts out of the flagged blocks, block by block from
// block 0, until one has more than need bytes free. Returns that block's
// number, or -1 when none has.
int CompactHeap(const TableState& table, std::size_t need) {
    const std::size_t blockCount = HeapBlockCount(table);
    for (std::size_t k = 0; k < blockCount; ++k) {
        unsigned char* block = HeapBlockAt(table, k);
        if (block[DiscardedField] == 0) continue;
        const std::size_t size = ReadWord(block + SizeField);
        const std::size_t end = size - ReadWord(block + FreeField);
        std::size_t r = HeapHeaderBytes;
        std::size_t w = HeapHeaderBytes;
        while (r + TextHeaderBytes <= end) {
            unsigned char* stored = block + r;
            if (stored[StateField] == DiscardedText) {
                r += TextHeaderBytes + ReadWord(stored + OwnerField);
                continue;
            }
            const std::uint32_t entry = ReadWord(stored + OwnerField) / DescriptorBytes;
            if (entry >= table.SlotCount) break; // never outside the index
            EntryDescriptor d = ReadDescriptor(table, entry);
            const std::size_t span = TextHeaderBytes + d.Length;
            if (r + span > end) break; // never past the used part
            if (r != w) {
                std::memmove(block + w, block + r, span);
                d.Offset = static_cast<std::uint16_t>(w + TextHeaderBytes);
                WriteDescriptor(table, entry, d);
            }
            r += span;
            w += span;
        }
        WriteWord(block + FreeField, static_cast<std::uint16_t>(size - w));
        if (size - w > need) return static_cast<int>(k);
    }
    return -1;
}

} // namespace

void ManageTable(std::uint16_t action, std::uint16_t tableNumber, std::int32_t& tableBytes, std::uint16_t capacity,
                 std::uint16_t& eCode) {
    if (action < 1 || action > 8) {
        eCode = TableCode::BadAction;
        return;
    }
    if (action == CreateTable) {
        CreateTableBlock(tableNumber, tableBytes, capacity, eCode);
    } else if (action == ReleaseTable) {
        ReleaseTableBlock(tableNumber, eCode);
    } else {
        eCode = TableCode::Done;
    }
}

void PutEntry(std::uint16_t tableNumber, std::uint16_t entryNumber, const std::string& text, std::uint16_t& eCode) {
    TableState* found = CheckEntry(tableNumber, entryNumber, eCode);
    if (found == nullptr) return;
    const TableState& table = *found;

    if (unsigned char* old = StoredTextOf(table, entryNumber)) {
        const EntryDescriptor d = ReadDescriptor(table, entryNumber);
        old[StateField] = DiscardedText;
        WriteWord(old + OwnerField, d.Length);
        HeapBlockAt(table, d.BlockNumber)[DiscardedField] = 1;
    }
    WriteDescriptor(table, entryNumber, EntryDescriptor{});

    const std::size_t n = text.size();
    if (n == 0) {
        eCode = TableCode::Done;
        return;
    }
    const std::size_t need = n + TextHeaderBytes;

    int chosen = -1;
    const std::size_t blockCount = HeapBlockCount(table);
    for (std::size_t k = 0; k < blockCount && chosen < 0; ++k)
        if (ReadWord(HeapBlockAt(table, k) + FreeField) > need) chosen = static_cast<int>(k);
    if (chosen < 0) chosen = CompactHeap(table, need);
    if (chosen < 0) {
        eCode = TableCode::NoRoom;
        return;
    }

    unsigned char* block = HeapBlockAt(table, static_cast<std::size_t>(chosen));
    const std::uint16_t size = ReadWord(block + SizeField);
    const std::uint16_t free = ReadWord(block + FreeField);
    const std::size_t p = static_cast<std::size_t>(size - free);
    block[p + StateField] = LiveText;
    WriteWord(block + p + OwnerField, static_cast<std::uint16_t>(DescriptorBytes * entryNumber));
    // A counted text: no terminating NUL is stored.
    std::memcpy(block + p + TextHeaderBytes, text.data(), n); // NOLINT(bugprone-not-null-terminated-result)
    WriteWord(block + FreeField, static_cast<std::uint16_t>(free - need));
    WriteDescriptor(table, entryNumber,
                    EntryDescriptor{static_cast<std::uint8_t>(chosen), static_cast<std::uint16_t>(p + TextHeaderBytes),
                                    static_cast<std::uint16_t>(n)});
    eCode = TableCode::Done;
}

void GetEntry(std::uint16_t& lengthOut, std::uint16_t tableNumber, std::uint16_t entryNumber, std::string& buffer,
              std::uint16_t& eCode) {
    const TableState* table = CheckEntry(tableNumber, entryNumber, eCode);
    if (table == nullptr) return;
    const unsigned char* text;
    std::size_t length;
    EntryText(*table, entryNumber, text, length);
    if (buffer.empty()) {
        lengthOut = static_cast<std::uint16_t>(length);
        eCode = TableCode::Done;
        return;
    }
    const std::size_t n = std::min(length, buffer.size());
    if (n != 0) std::memcpy(buffer.data(), text, n);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), ' ');
    lengthOut = static_cast<std::uint16_t>(n);
    eCode = TableCode::Done;
}
