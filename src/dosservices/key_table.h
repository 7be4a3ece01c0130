#pragma once
// Numbered tables of byte texts, each in one memory block of its own: an index
// of 5-byte entry descriptors, a 256-byte reserve, and a string heap of
// 65,536-byte blocks. Results in ECode; nothing throws.

#include <cstdint>
#include <string>

struct TableState {
    std::uint16_t Paragraphs = 0;   // size of the block; 0: no table
    std::uint16_t SlotCount = 0;    // capacity + 1; 0: no table
    unsigned char* Block = nullptr; // the block; the index lies at its start
    unsigned char* FirstHeapBlock = nullptr;
};
constexpr int TableCount = 20;
extern TableState TableStates[TableCount];

// The actions of ManageTable.
constexpr std::uint16_t CreateTable = 1;
constexpr std::uint16_t ReleaseTable = 3;

// CreateTable: a table of capacity entries in one block of tableBytes (which
// receives the free bytes of its string heap); ReleaseTable: the table's
// memory given back. ECode (TableCode): NoBudget, BadTable, TableInUse,
// BadCapacity, NoMemory, ReleaseRefused, BadAction for another action.
void ManageTable(std::uint16_t action, std::uint16_t tableNumber, std::int32_t& tableBytes, std::uint16_t capacity,
                 std::uint16_t& eCode);
// The text stored as entry entryNumber (1 to the capacity), in place of what
// the entry held. ECode: BadTable, BadEntry, NoRoom when the heap has no room.
void PutEntry(std::uint16_t tableNumber, std::uint16_t entryNumber, const std::string& text, std::uint16_t& eCode);
// The entry's text into the start of buffer, the rest of buffer blanks;
// lengthOut the bytes copied (as much of the text as fits; with an empty
// buffer the text's whole length). ECode: BadTable, BadEntry.
void GetEntry(std::uint16_t& lengthOut, std::uint16_t tableNumber, std::uint16_t entryNumber, std::string& buffer,
              std::uint16_t& eCode);
