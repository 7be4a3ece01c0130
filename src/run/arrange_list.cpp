/*
 * Keeps the order being edited as record numbers, one for each place, and moves a cursor and a
 * window of Rows places over it. StartArrangement builds the state and ShowRows gives the window
 * its height; the later moves work on that same Arrangement. They set the cursor through
 * CursorToPlace, which clamps it and then brings Top along. Names stays in record order, so a
 * place reaches its name through Order.
 */
#include "run/arrange_list.h"

#include <algorithm>
#include <cstddef>

namespace {

int Count(const Arrangement& list) { return static_cast<int>(list.Order.size()); }

std::size_t At(int place) { return static_cast<std::size_t>(place); }

// The first place shown, so that the cursor is in view and the last page is full.
void KeepCursorShown(Arrangement& list) {
    if (list.Cursor < list.Top) list.Top = list.Cursor;
    if (list.Cursor >= list.Top + list.Rows) list.Top = list.Cursor - list.Rows + 1;
    // Matters when the window grows: with 30 levels, Top 20 and Rows going from 10 to 20, Top
    // falls back to 10.
    list.Top = std::clamp(list.Top, 0, std::max(0, Count(list) - list.Rows));
}

// Code page 437's letters that have both cases: the small one, then the capital.
constexpr unsigned char CasePairs[][2] = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                          {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};

unsigned char Folded(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    for (const auto& pair : CasePairs)
        if (c == pair[0]) return pair[1];
    return c;
}

} // namespace

Arrangement StartArrangement(const std::vector<std::string>& names, const std::vector<std::int32_t>& sorted) {
    Arrangement list;
    list.Names = names;
    for (std::size_t record = 0; record < names.size(); ++record)
        list.OnDisk.push_back(static_cast<std::int32_t>(record));
    list.Order = list.OnDisk;
    list.Sorted = sorted;
    return list;
}

void ShowRows(Arrangement& list, int rows) {
    list.Rows = std::max(1, rows);
    KeepCursorShown(list);
}

void CursorToPlace(Arrangement& list, int place) {
    list.Cursor = std::clamp(place, 0, std::max(0, Count(list) - 1));
    KeepCursorShown(list);
}

void CursorBy(Arrangement& list, int places) { CursorToPlace(list, list.Cursor + places); }

void PageBy(Arrangement& list, int pages) {
    const int last = std::max(0, Count(list) - list.Rows);
    const int top = std::clamp(list.Top + pages * list.Rows, 0, last);
    // The cursor moves as far as the window did, keeping its row: with 25 levels, 10 rows, Top 10
    // and Cursor 12, a page down gives Top 15 and Cursor 17, and the next one goes to 24.
    int cursor = list.Cursor + (top - list.Top);
    if (top == list.Top) cursor = pages > 0 ? Count(list) - 1 : 0; // no further: to the end
    list.Top = top;
    CursorToPlace(list, cursor);
}

bool MoveLevel(Arrangement& list, int by) {
    const int to = list.Cursor + by;
    if (to < 0 || to >= Count(list)) return false;
    std::swap(list.Order[At(list.Cursor)], list.Order[At(to)]);
    CursorToPlace(list, to);
    return true;
}

bool NameBegins(const std::string& name, const std::string& start) {
    // Keeps name[n] within the name; an empty start matches every name.
    if (start.size() > name.size()) return false;
    for (std::size_t n = 0; n < start.size(); ++n)
        if (Folded(static_cast<unsigned char>(name[n])) != Folded(static_cast<unsigned char>(start[n]))) return false;
    return true;
}

bool FindLevel(Arrangement& list, const std::string& start, int direction) {
    list.Search = start;
    const int count = Count(list);
    if (count == 0) return false;
    for (int step = 1; step <= count; ++step) {
        // The added count keeps a backward step from going negative: from place 0 of 5, -1 becomes
        // 4. The last step returns to the cursor's own level, so a sole match there still counts
        // as found.
        const int place = ((list.Cursor + direction * step) % count + count) % count;
        if (NameBegins(list.Names[At(list.Order[At(place)])], start)) {
            CursorToPlace(list, place);
            return true;
        }
    }
    return false;
}

void TakeOrder(Arrangement& list, const std::vector<std::int32_t>& order) {
    // Read before Order is replaced, since the same place may then hold another level.
    const std::int32_t level = list.Order.empty() ? 0 : list.Order[At(list.Cursor)];
    list.Order = order;
    const auto found = std::find(list.Order.begin(), list.Order.end(), level);
    CursorToPlace(list, found == list.Order.end() ? 0 : static_cast<int>(found - list.Order.begin()));
}

bool Rearranged(const Arrangement& list) { return list.Order != list.OnDisk; }
