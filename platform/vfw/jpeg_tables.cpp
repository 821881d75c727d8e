#include "platform/vfw/jpeg_tables.h"

#include <array>
#include <climits>
#include <queue>
#include <utility>
#include <vector>

namespace tvx::vfw {
namespace {

constexpr int symbol_count = 256;
constexpr int max_length = 16;

// Code lengths for symbol counts (0: no code), built as a Huffman tree and then limited to 16 bits
// by moving pairs of the longest codes up, with a reserved symbol that takes the code of all ones
// (JPEG forbids it) and is then dropped; the lengths go out as counts per length and the symbols
// in order of length.
void build_table(std::array<long, symbol_count + 1> count, JHUFF_TBL& table) {
    count[symbol_count] = 1; // the reserved symbol
    std::array<int, symbol_count + 1> length{}, next{};
    next.fill(-1);
    // The two smallest counts first, the later symbol first on ties.
    using entry = std::pair<long, int>;
    auto later = [](const entry& x, const entry& y) {
        return x.first > y.first || (x.first == y.first && x.second < y.second);
    };
    std::priority_queue<entry, std::vector<entry>, decltype(later)> smallest(later);
    for (int i = 0; i <= symbol_count; ++i)
        if (count[i] > 0) smallest.push({count[i], i});
    while (smallest.size() >= 2) {
        int a = smallest.top().second;
        smallest.pop();
        int b = smallest.top().second;
        smallest.pop();
        count[a] += count[b];
        count[b] = 0;
        smallest.push({count[a], a});
        // Every symbol under either subtree goes one level deeper; b's chain joins a's.
        for (++length[a]; next[a] >= 0; ++length[a])
            a = next[a];
        next[a] = b;
        for (++length[b]; next[b] >= 0; ++length[b])
            b = next[b];
    }
    std::array<int, symbol_count + 2> per_length{};
    for (int i = 0; i <= symbol_count; ++i)
        if (length[i] > 0) ++per_length[length[i]];
    for (int l = symbol_count + 1; l > max_length; --l)
        while (per_length[l] > 0) {
            int j = l - 2;
            while (per_length[j] == 0)
                --j;
            per_length[l] -= 2; // two codes of length l: one moves up to l - 1 ...
            ++per_length[l - 1];
            per_length[j + 1] += 2; // ... the other becomes the sibling of a code of length j
            --per_length[j];
        }
    int l = max_length;
    while (per_length[l] == 0)
        --l;
    --per_length[l]; // the reserved symbol's code, the longest
    table.bits[0] = 0;
    for (int i = 1; i <= max_length; ++i)
        table.bits[i] = UINT8(per_length[i]);
    // The symbols by code length, in order of symbol within a length.
    std::array<int, symbol_count + 2> first{};
    for (int s = 0; s < symbol_count; ++s)
        if (length[s] > 0) ++first[length[s]];
    for (int i = 1, k = 0; i <= symbol_count + 1; ++i) {
        const int n = first[i];
        first[i] = k;
        k += n;
    }
    for (int s = 0; s < symbol_count; ++s)
        if (length[s] > 0) table.huffval[first[length[s]]++] = UINT8(s);
}

bool codable(int symbol, huffman_class kind) {
    if (kind == huffman_class::dc) return symbol <= 11; // difference categories of 8-bit samples
    const int run = symbol >> 4, size = symbol & 15;
    return symbol == 0x00 || symbol == 0xF0 || (size >= 1 && size <= 10 && run <= 15); // EOB, ZRL, run/size
}

} // namespace

void widen_huffman_table(JHUFF_TBL& table, const JHUFF_TBL& prior, huffman_class kind) {
    // A code of length l stands for a share of about 2^-l of its frame's symbols. The fitted
    // frame's codes count 2^(27 - l), the prior's a quarter of that, so that a symbol rare in the
    // fitted frame but common in others keeps a fair code; every other symbol counts 1.
    std::array<long, symbol_count + 1> count{};
    for (int s = 0; s < symbol_count; ++s)
        if (codable(s, kind)) count[s] = 1;
    auto add = [&](const JHUFF_TBL& t, int weight_bits) {
        int k = 0;
        for (int l = 1; l <= max_length; ++l)
            for (int i = 0; i < t.bits[l] && k < symbol_count; ++i, ++k)
                if (codable(t.huffval[k], kind)) count[t.huffval[k]] += 1L << (weight_bits - l);
    };
    add(table, 27);
    add(prior, 25);
    build_table(count, table);
    table.sent_table = FALSE;
}

} // namespace tvx::vfw
