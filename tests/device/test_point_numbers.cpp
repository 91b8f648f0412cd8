// Point numbers: printed and read with a point under the C locale and under ru_RU alike, output
// past the first buffer, the printf fallback of the fixed form, the end of a read number, and
// the thread's locale put back after a scope.
#include <gtest/gtest.h>

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "device/point_numbers.h"
#include "support/test_support.h"

namespace {

const char* const kLocales[] = {"C", "ru_RU.UTF-8"};

// What printf writes with the whole process in the C locale: the reference.
std::string CPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string CPrintf(const char* format, ...) {
    const qeltest::ScopedLocale c(LC_ALL, "C");
    std::vector<char> buf(4096);
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf.data(), buf.size(), format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buf.data(), static_cast<size_t>(n));
}

// How the locale in force prints 1.5: "1.5" in C, "1,5" under ru_RU.
std::string LocaleOneAndAHalf() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    return buf;
}

// Runs body once with the whole process in each of the two locales.
template <typename Body>
void InEachLocale(Body body) {
    for (const char* name : kLocales) {
        SCOPED_TRACE(name);
        const qeltest::ScopedLocale locale(LC_ALL, name);
        ASSERT_TRUE(locale.ok());
        body(std::string(name) != "C");
    }
}

TEST(PointNumbers, PrintWithAPointAtAnyLength) {
    InEachLocale([](bool russian) {
        ASSERT_EQ(LocaleOneAndAHalf(), russian ? "1,5" : "1.5");
        const std::string a400(400, 'a');
        const struct {
            const char* what;
            std::string got, want;
        } cases[] = {
            {"short", PointPrintf("%.3f|%g|%d", 6.5, 0.25, -7), "6.500|0.25|-7"},
            {"wxString", PointFormat("%.2f %s", -0.5, "\xd0\xb2").utf8_string(), "-0.50 \xd0\xb2"},
            {"255 bytes", PointPrintf("%255.1f", 1.5), std::string(252, ' ') + "1.5"},
            {"256 bytes", PointPrintf("%256.1f", 1.5), std::string(253, ' ') + "1.5"},
            {"300 bytes", PointPrintf("%300.2f", 1.5), std::string(296, ' ') + "1.50"},
            {"long text", PointPrintf("%s=%.1f", a400.c_str(), 2.5), a400 + "=2.5"},
            {"long number", PointPrintf("%.2f", 1e300), CPrintf("%.2f", 1e300)},
            {"long wxString", PointFormat("%.3f", -1e290).utf8_string(), CPrintf("%.3f", -1e290)},
            {"g", PointG(1234567.0), "1.23457e+06"},
            {"g fraction", PointG(-20.5), "-20.5"},
            {"g small", PointG(0.0001234), CPrintf("%g", 0.0001234)},
            {"g zero", PointG(0.0), "0"},
            {"fixed", PointFixed(2.25, 1), CPrintf("%.1f", 2.25)},
            {"fixed none", PointFixed(2.5, 0), CPrintf("%.0f", 2.5)},
            {"fixed 60", PointFixed(1.0 / 3, 60), CPrintf("%.60f", 1.0 / 3)},
            {"fixed long", PointFixed(-1e300, 2), CPrintf("%.2f", -1e300)},
            // Above 60 decimals and below 0 the fixed form falls back to printf, still in C.
            {"fixed 61", PointFixed(1.0 / 3, 61), CPrintf("%.61f", 1.0 / 3)},
            {"fixed 70", PointFixed(0.1, 70), CPrintf("%.70f", 0.1)},
            {"fixed 61 long", PointFixed(1e300, 61), CPrintf("%.61f", 1e300)},
            {"fixed negative", PointFixed(2.5, -1), "2.500000"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.got, c.want);
            EXPECT_EQ(c.got.find(','), std::string::npos);
        }
        EXPECT_EQ(PointFixed(0.1, 70), "0.1000000000000000055511151231257827021181583404541015625" +
                                           std::string(15, '0'));
        EXPECT_GT(PointPrintf("%.2f", 1e300).size(), 256u);
        EXPECT_GT(PointFixed(1e300, 61).size(), 256u);
    });
}

TEST(PointNumbers, ReadAPointNumberAndWhereItEnds) {
    InEachLocale([](bool) {
        const struct {
            const char* text;
            double value;
            size_t end;  // bytes read
        } cases[] = {
            {"12.5e3xyz", 12500.0, 6},
            {"  -0.25;", -0.25, 7},
            {"1,5", 1.0, 1},  // a comma ends the number in every locale
            {"3.", 3.0, 2},
            {".5|", 0.5, 2},
            {"0x1p4", 16.0, 5},
            {"7", 7.0, 1},
            {"abc", 0.0, 0},
            {"", 0.0, 0},
            {"-", 0.0, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            char* end = nullptr;
            EXPECT_EQ(PointStrtod(c.text, &end), c.value);
            EXPECT_EQ(static_cast<size_t>(end - c.text), c.end);
            EXPECT_EQ(PointStrtod(c.text), c.value);  // without an end pointer
        }
    });
}

TEST(PointNumbers, AScopePutsBackTheThreadsLocale) {
    InEachLocale([](bool) {
        const std::string mine = LocaleOneAndAHalf();
        // The thread on the process's locale, and on one of its own.
        const locale_t own = duplocale(LC_GLOBAL_LOCALE);
        ASSERT_NE(own, static_cast<locale_t>(0));
        for (locale_t before : {LC_GLOBAL_LOCALE, own}) {
            const locale_t outer = uselocale(before);
            {
                const PointLocaleScope point;
                EXPECT_EQ(LocaleOneAndAHalf(), "1.5");
                {
                    const PointLocaleScope again;
                    EXPECT_EQ(LocaleOneAndAHalf(), "1.5");
                }
                EXPECT_EQ(LocaleOneAndAHalf(), "1.5");
                // Another thread keeps the process's locale meanwhile.
                std::string other;
                std::thread([&] { other = LocaleOneAndAHalf(); }).join();
                EXPECT_EQ(other, mine);
            }
            EXPECT_EQ(uselocale(static_cast<locale_t>(0)), before);
            EXPECT_EQ(LocaleOneAndAHalf(), mine);
            uselocale(outer);
        }
        freelocale(own);
    });
}

}  // namespace
