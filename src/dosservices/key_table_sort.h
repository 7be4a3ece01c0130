#pragma once
// Sorting a key table's entries 1 to n by a key field, by exchanging their
// descriptors.

#include <cstdint>

// The order code of an ascending sort, the only order the program asks for.
constexpr std::uint16_t SortAscending = 1;

// Entries 1 to n put in ascending order of the keyLength bytes from keyStart
// (1-based) of their texts, bytes compared unsigned; equal keys in an order
// fixed by the sort's steps. ECode (TableCode): BadTable, BadEntry for an n
// above the capacity (nothing changed).
void SortEntries(std::uint16_t n, std::uint16_t tableNumber, std::uint16_t orderCode, std::uint16_t keyStart,
                 std::uint16_t keyLength, std::uint16_t& eCode);
