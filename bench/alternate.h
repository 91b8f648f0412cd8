// Shared by every benchmark: the product's pass and the bare one taken in turns (A, B, A, B ...),
// so that a burst of load on the machine falls on both sides of a pair alike, and the figure is
// the median of the pairs' ratios rather than a ratio of two runs far apart.
#pragma once

#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace qelbench {

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The times of the passes of both sides, in the order they were taken.
struct Pairs {
    std::vector<double> product, bare;

    double ProductMedian() const { return Median(product); }
    double BareMedian() const { return Median(bare); }
    // product / bare of each pair.
    std::vector<double> Ratios() const {
        std::vector<double> r;
        for (size_t i = 0; i < product.size() && i < bare.size(); ++i)
            r.push_back(bare[i] > 0 ? product[i] / bare[i] : 0.0);
        return r;
    }
    // bare / product of each pair: for figures given as rates (rows per second).
    std::vector<double> RateRatios() const {
        std::vector<double> r;
        for (double x : Ratios()) r.push_back(x > 0 ? 1 / x : 0.0);
        return r;
    }
    double Ratio() const { return Median(Ratios()); }
    double RateRatio() const { return Median(RateRatios()); }
};

// `warm` untimed pairs, then `pairs` pairs of product() and bare() (A, B, A, B ...), each
// returning the time in milliseconds of what it measures, its set-up left out.
template <class Product, class Bare>
Pairs Alternate(int pairs, int warm, Product&& product, Bare&& bare) {
    for (int i = 0; i < warm; ++i) {
        product();
        bare();
    }
    Pairs out;
    for (int i = 0; i < pairs; ++i) {
        out.product.push_back(product());
        out.bare.push_back(bare());
    }
    return out;
}

// How long one call of work takes, in milliseconds.
template <class Work>
double TimeMs(Work&& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A fresh folder for a benchmark's files, in memory where the machine has a memory folder: a
// pass that waits for a disk's flush waits as long as the other writers of that disk make it,
// which no taking in turns evens out. *inMemory tells which; "" when none could be made.
inline std::string ScratchFolder(const char* name, bool* inMemory) {
    struct stat st;
    *inMemory = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode);
    std::string tmpl = std::string(*inMemory ? "/dev/shm/" : "/tmp/") + name + "-XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : "";
}

inline const char* PlaceOf(bool inMemory) {
    return inMemory ? "files in memory, no disk flush" : "files on disk";
}

// This thread, and those it starts after (an in-process simulator's), kept on the CPU it runs
// on: where every request hands over from one thread to the other, a hand-over to another CPU
// costs what that CPU's state and load make it, on one side more often than on the other, which
// left the ratio to the machine. The CPU, or -1 when the process stays free to move.
inline int StayOnThisCpu() {
    const int cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu >= 0) CPU_SET(cpu, &set);
    return cpu >= 0 && sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

// "WHAT 1.234 (median of 9 pairs' ratios, 0.980..1.400)": the median of the pairs' ratios
// with their spread; returns the median.
inline double PrintRatio(const char* what, const std::vector<double>& ratios) {
    const double m = Median(ratios);
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%s %.3f (median of %zu pairs' ratios, %.3f..%.3f)", what, m, ratios.size(),
                ratios.empty() ? 0.0 : *lo, ratios.empty() ? 0.0 : *hi);
    return m;
}

}  // namespace qelbench
