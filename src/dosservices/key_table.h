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

constexpr std::uint16_t CreateTable = 1;
constexpr std::uint16_t ReleaseTable = 3;

void ManageTable(std::uint16_t action, std::uint16_t tableNumber, std::int32_t& tableBytes, std::uint16_t capacity,
                 std::uint16_t& eCode);
void PutEntry(std::uint16_t tableNumber, std::uint16_t entryNumber, const std::string& text, std::uint16_t& eCode);
void GetEntry(std::uint16_t& lengthOut, std::uint16_t tableNumber, std::uint16_t entryNumber, std::string& buffer,
              std::uint16_t& eCode);
