#pragma once
// The order the operator arranges on the screen (--arrange): the levels in
// their places, the cursor, the part of the list shown, and the moves the
// keys make. Nothing here draws or reads a key.

#include <cstdint>
#include <string>
#include <vector>

struct Arrangement {
    std::vector<std::int32_t> Order;  // the record number at each place, first to last
    std::vector<std::int32_t> OnDisk; // SECLEVEL.DAT's own order: 0, 1, 2, ...
    std::vector<std::int32_t> Sorted; // the order answer A gives
    std::vector<std::string> Names;   // each record's level name, code page 437, blank-padded to 10
    int Cursor = 0;                   // the place under the cursor, from 0
    int Top = 0;                      // the first place shown
    int Rows = 1;                     // how many places the list shows at once
    std::string Search;               // the start of a name last searched for
};

// The levels of names (by record number) in SECLEVEL.DAT's order, the
// cursor on the first; sorted is the order A gives.
Arrangement StartArrangement(const std::vector<std::string>& names, const std::vector<std::int32_t>& sorted);

// The list shows rows places at once (at least 1); the cursor stays in view.
void ShowRows(Arrangement& list, int rows);

// The cursor by so many places (up when negative), stopping at the ends.
void CursorBy(Arrangement& list, int places);
// The cursor to a place (clamped to the list).
void CursorToPlace(Arrangement& list, int place);
// Page Down (pages 1) or Page Up (-1): the list and the cursor a screenful on,
// the cursor at the last or first level once the list can go no further.
void PageBy(Arrangement& list, int pages);

// The level under the cursor one place down (1) or up (-1), the cursor with
// it; false (nothing moved) at the end of the list.
bool MoveLevel(Arrangement& list, int by);

// The level name begins with start, letters compared without their case
// (A-Z and the code page 437 letters that have both cases).
bool NameBegins(const std::string& name, const std::string& start);
// The cursor to the next level after it (forward 1) or before it (-1) whose
// name begins with start, going round the end of the list; false, and the
// cursor where it was, when none does. The search is kept for the next.
bool FindLevel(Arrangement& list, const std::string& start, int direction);

// The list in another whole order (A's, or the one on disk), the cursor
// staying on the level it was on.
void TakeOrder(Arrangement& list, const std::vector<std::int32_t>& order);

// The list's order is not SECLEVEL.DAT's.
bool Rearranged(const Arrangement& list);
