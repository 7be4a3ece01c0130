#pragma once
// Sorting a key table's entries 1 to n by a key field, by exchanging their
// descriptors.

#include <cstdint>

// The order code of an ascending sort, the only order the program asks for.
constexpr std::uint16_t SortAscending = 1;

void SortEntries(std::uint16_t n, std::uint16_t tableNumber, std::uint16_t orderCode, std::uint16_t keyStart,
                 std::uint16_t keyLength, std::uint16_t& eCode);
