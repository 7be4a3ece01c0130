#pragma once
// Level files in the tests, as strings of bytes: a board of many levels, the
// order the sort puts them in, and records picked from a file by number.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace e2e {

// count distinct names ("Lvl0000" up) in a scrambled order; up to 10000.
inline std::vector<std::string> ManyNames(int count) {
    std::vector<std::string> names;
    for (int n = 0; n < count; ++n) {
        std::string number = std::to_string(n * 379 % count);
        names.push_back("Lvl" + std::string(4 - number.size(), '0') + number);
    }
    return names;
}

// The record numbers in name order: by the unsigned bytes of the names
// padded to 10. Only for names that all differ, since it keeps equal names
// in record order, which the program's sort does not.
inline std::vector<int> NameOrder(const std::vector<std::string>& names) {
    auto padded = [](const std::string& name) { return (name + std::string(10, ' ')).substr(0, 10); };
    std::vector<int> order(names.size());
    for (std::size_t n = 0; n < order.size(); ++n) order[n] = static_cast<int>(n);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return padded(names[a]) < padded(names[b]); });
    return order;
}

// The records of file with these numbers, in this order.
inline std::string Records(const std::string& file, const std::vector<int>& order, int recordSize) {
    std::string out;
    for (int n : order) out += file.substr(static_cast<std::size_t>(n) * recordSize, recordSize);
    return out;
}

// Which record of original stands at each place of file (-1: none).
inline std::vector<int> OrderOf(const std::string& original, const std::string& file, int recordSize) {
    const std::size_t size = static_cast<std::size_t>(recordSize);
    std::vector<int> order;
    for (std::size_t at = 0; at + size <= file.size(); at += size) {
        int found = -1;
        for (std::size_t n = 0; n * size < original.size() && found < 0; ++n)
            if (original.compare(n * size, size, file, at, size) == 0) found = static_cast<int>(n);
        order.push_back(found);
    }
    return order;
}

} // namespace e2e
