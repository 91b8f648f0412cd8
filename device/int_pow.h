// x to an integer power by binary exponentiation; shared by the detector editor and the
// report statistics.
#pragma once

inline double IntPow(double x, int n) {
    // Through unsigned so that the magnitude of INT_MIN is representable.
    unsigned long long e =
        n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    double result = 1.0, square = x;
    while (e) {
        if (e & 1ULL) result *= square;
        square *= square;
        e >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}
