// Fair side-by-side timing for the benchmarks: the two sides run in pairs,
// the order inside a pair alternating so that neither side always runs on a
// warm or a cold machine; each pair gives one ratio (our time / the peer's
// time, below 1 is faster) and the report is the minimum and the median of
// the ratios with the load average before and after.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

// At least this many pairs, whatever a benchmark's caller asks for.
constexpr int kMinPairs = 5;

// One side's time in seconds for one turn; negative when its results were
// wrong (the benchmark then stops: a fast wrong answer measures nothing).
using Side = std::function<double()>;

struct PairedTimes {
    std::vector<double> ours, peer, ratios;
    bool ok = true;
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double Min(const std::vector<double> &v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

inline void PrintLoad(const char *when, std::FILE *out = stdout) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) std::fprintf(out, "load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

inline PairedTimes RunPairs(int pairs, const Side &ours, const Side &peer) {
    PairedTimes t;
    pairs = std::max(pairs, kMinPairs);
    for (int i = 0; i < pairs && t.ok; ++i) {
        double a, b;
        if (i % 2 == 0) {
            a = ours();
            b = a < 0 ? -1 : peer();
        } else {
            b = peer();
            a = b < 0 ? -1 : ours();
        }
        if (a < 0 || b <= 0) {
            t.ok = false;
            break;
        }
        t.ours.push_back(a), t.peer.push_back(b), t.ratios.push_back(a / b);
    }
    return t;
}

// One line for a measured quantity: both sides' median times and the ratio.
inline void PrintPairs(const char *what, const char *ourName, const char *peerName, const PairedTimes &t,
                       std::FILE *out = stdout) {
    if (!t.ok) {
        std::fprintf(out, "%s: FAILED (a side's results were wrong or it did not run)\n", what);
        return;
    }
    std::fprintf(out, "%s: %s median %.4f s, %s median %.4f s; ratio (ours / peer time) min %.2f median %.2f over %zu pairs\n",
                what, ourName, Median(t.ours), peerName, Median(t.peer), Min(t.ratios), Median(t.ratios),
                t.ratios.size());
}

}  // namespace bench
