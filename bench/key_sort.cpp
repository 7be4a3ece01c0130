// Times the key table's sort of 1000 level keys as the program makes them (a
// 10-byte name and the record number), for names of four kinds: distinct in a
// scrambled order, all equal, 900 blank among 100 distinct, and a few names
// over and over. Prints the median of many sorts of each, in microseconds,
// and the ratio to the distinct names.
//
//   key_sort [ROUNDS]       built and run by bench/run

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dosservices/key_table.h"
#include "dosservices/key_table_sort.h"

namespace {

std::string LevelKey(const std::string& name, int recNo) {
    std::string key = name.substr(0, 10);
    key.resize(10, ' ');
    key += static_cast<char>(recNo & 0xFF);
    key += static_cast<char>(recNo >> 8);
    return key;
}

double MedianSortMicroseconds(const std::vector<std::string>& names, int rounds) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        std::uint16_t code = 0;
        for (std::size_t e = 0; e < names.size(); ++e)
            PutEntry(1, static_cast<std::uint16_t>(e + 1), LevelKey(names[e], static_cast<int>(e)), code);
        const auto start = std::chrono::steady_clock::now();
        SortEntries(static_cast<std::uint16_t>(names.size()), 1, SortAscending, 1, 10, code);
        const auto end = std::chrono::steady_clock::now();
        if (code != 0) std::exit(1);
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 101;
    std::int32_t bytes = 200000;
    std::uint16_t code = 0;
    ManageTable(CreateTable, 1, bytes, 1000, code);
    if (code != 0) return 1;

    const char* const words[] = {"Sysop", "user", "Guest",  "staff",   "Member",
                                 "vip",   "Twit", "author", "Visitor", "premium"};
    std::vector<std::string> distinct, equal(1000, "Same"), blank(1000, ""), few;
    for (int i = 0; i < 1000; ++i) {
        const int n = (i * 337 + 101) % 1000;
        distinct.push_back(words[n % 10] + std::to_string(n / 10));
        few.push_back(words[n % 4]);
    }
    for (int i = 0; i < 1000; i += 10) blank[static_cast<std::size_t>(i)] = distinct[static_cast<std::size_t>(i)];

    const double base = MedianSortMicroseconds(distinct, rounds);
    std::printf("  %-40s %9.1f us\n", "1000 distinct names", base);
    const struct {
        const char* What;
        const std::vector<std::string>* Names;
    } kinds[] = {
        {"1000 equal names", &equal}, {"900 blank names, 100 distinct", &blank}, {"4 names over and over", &few}};
    for (const auto& k : kinds) {
        const double t = MedianSortMicroseconds(*k.Names, rounds);
        std::printf("  %-40s %9.1f us  %5.2fx the distinct names\n", k.What, t, t / base);
    }
    ManageTable(ReleaseTable, 1, bytes, 0, code);
    return 0;
}
