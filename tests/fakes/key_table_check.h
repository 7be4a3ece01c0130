#pragma once
// The key table's invariants, checked after a step of the unit tests and the
// fuzz target alike: what every later put, get and sort relies on.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "dosservices/key_table.h"
#include "dosservices/key_table_layout.h"

// What a table should hold: not live (no table), or live with a capacity and
// the non-empty texts last put in its entries.
struct KeyTableModel {
    bool Live = false;
    std::uint16_t Capacity = 0;
    std::map<std::uint16_t, std::string> Entries;
};

// "" when table agrees with the model, else the first thing that does not:
// a table that is not live has no slots; a live one has capacity + 1; its
// heap blocks are chained from the first to the last (each one's next and
// previous the paragraphs of its neighbours, the last one ending the table's
// block); every entry of the model holds exactly its text, stored live and
// owned by its entry; with every, the entries never put are empty.
inline std::string KeyTableFault(std::uint16_t table, const KeyTableModel& model, bool every) {
    using namespace KeyTableLayout;
    const TableState& state = TableStates[table];
    auto where = [&](std::uint32_t entry) {
        return "table " + std::to_string(table) + " entry " + std::to_string(entry) + ": ";
    };
    if (!model.Live) return state.SlotCount == 0 ? "" : where(0) + "a table that is not live has no slots";
    if (state.SlotCount != model.Capacity + 1u) return where(0) + "slots are capacity + 1";
    const std::size_t blocks = HeapBlockCount(state);
    const std::size_t heapStart = static_cast<std::size_t>(state.FirstHeapBlock - state.Block);
    if (heapStart % ParagraphBytes != 0) return where(0) + "the heap begins on a paragraph";
    std::size_t end = heapStart;
    for (std::size_t k = 0; k < blocks; ++k) {
        const unsigned char* header = HeapBlockAt(state, k);
        const std::size_t own = (heapStart + k * HeapBlockBytes) / ParagraphBytes;
        const std::size_t next = k + 1 < blocks ? own + HeapBlockParagraphs : 0;
        const std::size_t previous = k == 0 ? 0 : own - HeapBlockParagraphs;
        const std::string block = "heap block " + std::to_string(k) + ": ";
        if (ReadWord(header + NextField) != next) return where(0) + block + "next is the following block";
        if (ReadWord(header + PreviousField) != previous) return where(0) + block + "previous is the one before";
        if (ReadWord(header + FreeField) > ReadWord(header + SizeField) - HeapHeaderBytes)
            return where(0) + block + "free bytes within the block";
        end = heapStart + k * HeapBlockBytes +
              (ReadWord(header + SizeField) == FullBlockSize ? HeapBlockBytes : ReadWord(header + SizeField));
    }
    if (blocks > 0 && end != static_cast<std::size_t>(state.Paragraphs) * ParagraphBytes)
        return where(0) + "the last heap block ends the table's block";
    for (const auto& [entry, text] : model.Entries) {
        const unsigned char* stored;
        std::size_t length;
        if (!EntryText(state, entry, stored, length) || length != text.size() ||
            std::memcmp(stored, text.data(), length) != 0)
            return where(entry) + "an entry holds the text last put";
        const unsigned char* header = StoredTextOf(state, entry);
        if (header[StateField] != LiveText) return where(entry) + "a stored text is live";
        if (ReadWord(header + OwnerField) != DescriptorBytes * entry)
            return where(entry) + "a stored text's owner is its entry (" +
                   std::to_string(ReadWord(header + OwnerField)) + ")";
    }
    if (!every) return "";
    const unsigned char* stored;
    std::size_t length;
    for (std::uint32_t entry = 0; entry <= model.Capacity; ++entry)
        if (EntryText(state, entry, stored, length) && !model.Entries.count(static_cast<std::uint16_t>(entry)))
            return where(entry) + "an entry never put is empty";
    return "";
}
