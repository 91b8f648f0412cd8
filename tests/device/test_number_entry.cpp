// The rule of typed numbers without a display: the table of typed texts × field kinds, the
// exact 64-bit reading, an empty field, and the words of a refusal.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>

#include "device/ui/number_entry.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"

namespace {

// An entry of taken without a value means that this kind must refuse the text; otherwise it holds
// the number expected.
TEST(TypedNumberRule, EachTextOfTheTableByEachKind) {
    for (const qeltest::TypedText& c : qeltest::kTypedTexts) {
        for (int kind = 0; kind < qeltest::kTypedKinds; ++kind) {
            SCOPED_TRACE(testing::Message() << '"' << c.text << "\" as kind " << kind);
            const NumberRule rule = qeltest::TypedKindRule(kind);
            TypedNumber n;
            const bool taken = ReadTypedNumber(wxString::FromUTF8(c.text), rule, &n);
            // Stops on a mismatch, because the comparison below dereferences the optional.
            ASSERT_EQ(taken, c.taken[kind].has_value());
            if (!taken) continue;
            EXPECT_DOUBLE_EQ(n.value, *c.taken[kind]);
            // Whole numbers are exact, also where a double is not.
            const std::string digits =
                wxString::FromUTF8(c.text).Trim(true).Trim(false).ToStdString();
            // The double compared above cannot tell neighbours apart beyond 2^53, so the integer
            // is checked against the C library's own reading of the digits.
            if (kind == qeltest::kSigned64) {
                EXPECT_EQ(n.As<int64_t>(), std::strtoll(digits.c_str(), nullptr, 10));
            } else if (kind == qeltest::kUnsigned64) {
                EXPECT_EQ(n.As<uint64_t>(), std::strtoull(digits.c_str(), nullptr, 10));
            } else if (kind == qeltest::kSigned32) {
                EXPECT_EQ(n.As<int32_t>(), int32_t(std::strtoll(digits.c_str(), nullptr, 10)));
            }
        }
    }
}

TEST(TypedNumberRule, RangesOfNarrowTypesAndAnEmptyField) {
    // The limits follow from the type, and both ends belong to the range: 255 fits uint8_t, 256
    // does not.
    EXPECT_TRUE(ReadTypedNumber("255", WholeNumberRuleOf<uint8_t>()));
    EXPECT_FALSE(ReadTypedNumber("256", WholeNumberRuleOf<uint8_t>()));
    EXPECT_TRUE(ReadTypedNumber("-32768", WholeNumberRuleOf<int16_t>()));
    EXPECT_FALSE(ReadTypedNumber("-32769", WholeNumberRuleOf<int16_t>()));
    EXPECT_FALSE(ReadTypedNumber("0", WholeNumberRule(1, 247)));
    EXPECT_TRUE(ReadTypedNumber("247", WholeNumberRule(1, 247)));
    EXPECT_FALSE(ReadTypedNumber("248", WholeNumberRule(1, 247)));
    // A level left blank stays zero; elsewhere an empty field is no number.
    NumberRule level = RealNumberRule(3, -1e9, 1e9);
    EXPECT_FALSE(ReadTypedNumber("", level));
    level.emptyIsZero = true;
    TypedNumber n;
    // Preset so that the zero below must have been written by the read.
    n.value = 7;
    // Blanks alone count as an empty field.
    EXPECT_TRUE(ReadTypedNumber("  ", level, &n));
    EXPECT_EQ(n.value, 0);
    // emptyIsZero covers only an empty field; a lone sign or letters are still refused.
    EXPECT_FALSE(ReadTypedNumber("-", level));
    EXPECT_FALSE(ReadTypedNumber("abc", level));
}

TEST(TypedNumberRule, TheRefusalNamesTheFieldTheTextAndWhatItTakes) {
    EXPECT_EQ(NumberRefusalText(wxS("Номинальное напряжение,В"), wxS("230,5"),
                                WholeNumberRule(0, 4294967295u)),
              wxS("Номинальное напряжение,В: \"230,5\" — нужно целое число от 0 до 4294967295"));
    // Both ends must be printed from integers: as a double, the maximum would round up to
    // 9223372036854775808.
    EXPECT_EQ(NumberRuleText(WholeNumberRuleOf<int64_t>()),
              wxS("целое число от -9223372036854775808 до 9223372036854775807"));
    EXPECT_EQ(NumberRuleText(RealNumberRule(2, 0, 650)),
              wxS("число от 0 до 650, не больше 2 знаков после запятой"));
    // A limit with a fraction is shown with the separator of the locale, so the expected text is
    // built with it too. The noun also changes its form after 1.
    EXPECT_EQ(NumberRuleText(RealNumberRule(1, 0, 6553.5)),
              wxString::FromUTF8("число от 0 до " + qeltest::LocaleNumber("6553.5") +
                                 ", не больше 1 знака после запятой"));
    // With limits this wide the text leaves the range out and names only the decimals.
    EXPECT_EQ(NumberRuleText(RealNumberRule(3, -1e300, 1e300)),
              wxS("число, не больше 3 знаков после запятой"));
}

// The maximum must hold even below zero: 0 and 3 lie above -5 and are refused, so it is not taken
// as a missing limit.
TEST(TypedNumberRule, ANegativeMaximumIsKept) {
    const NumberRule rule = WholeNumberRange(-100, -5);
    EXPECT_TRUE(ReadTypedNumber("-5", rule));
    EXPECT_TRUE(ReadTypedNumber("-100", rule));
    EXPECT_FALSE(ReadTypedNumber("-4", rule));
    EXPECT_FALSE(ReadTypedNumber("0", rule));
    EXPECT_FALSE(ReadTypedNumber("3", rule));
    EXPECT_FALSE(ReadTypedNumber("-101", rule));
    EXPECT_EQ(NumberRuleText(rule), wxS("целое число от -100 до -5"));
    EXPECT_EQ(NumberRuleText(WholeNumberRange(0, 10)), wxS("целое число от 0 до 10"));
}

TEST(TypedNumberRule, SixtyFourBitValuesAreShownExactly) {
    const NumberRule u64 = WholeNumberRuleOf<uint64_t>(), s64 = WholeNumberRuleOf<int64_t>();
    EXPECT_EQ(FormatTypedNumber(TypedNumberOf(UINT64_MAX), u64), "18446744073709551615");
    EXPECT_EQ(FormatTypedNumber(TypedNumberOf(INT64_MIN), s64), "-9223372036854775808");
    EXPECT_EQ(FormatTypedNumber(TypedNumberOf(INT64_MAX), s64), "9223372036854775807");
    // This is 2^53 + 1, the first whole number a double cannot hold; passing through one would
    // show a final 2.
    EXPECT_EQ(FormatTypedNumber(TypedNumberOf(uint64_t(9007199254740993u)), u64),
              "9007199254740993");
    EXPECT_EQ(FormatTypedNumber(TypedNumberOf(-17), s64), "-17");
    // Through a double, no end of the range turns into the other.
    EXPECT_EQ(FormatTypedNumber(double(UINT64_MAX), u64), "18446744073709551615");
    EXPECT_EQ(FormatTypedNumber(-1e30, s64), "-9223372036854775808");
    // UINT64_MAX - 1 and UINT64_MAX round to the same double, so the trip through text keeps them
    // apart only if both directions use integers.
    for (uint64_t v : {uint64_t(0), uint64_t(1), UINT64_MAX, UINT64_MAX - 1}) {
        TypedNumber n;
        ASSERT_TRUE(ReadTypedNumber(FormatTypedNumber(TypedNumberOf(v), u64), u64, &n));
        EXPECT_EQ(n.As<uint64_t>(), v);
    }
}

TEST(TypedNumberRule, ShownWithTheDesktopSeparator) {
    EXPECT_EQ(DesktopDecimalSeparator(), wxString::FromUTF8(qeltest::LocaleNumber(".")));
    // Rounded to two decimals this is zero, and it must be shown without a minus sign.
    EXPECT_EQ(FormatTypedNumber(-0.001, RealNumberRule(2, 0, 10)), qeltest::LocaleNumber("0.00"));
    EXPECT_EQ(FormatTypedNumber(2.5, RealNumberRule(3, 0, 10)), qeltest::LocaleNumber("2.500"));
    // Unlike the real rules above, a whole-number rule shows no separator and no decimals.
    EXPECT_EQ(FormatTypedNumber(-17, WholeNumberRuleOf<int32_t>()), "-17");
    // What a field shows is what it reads back.
    for (double v : {0.0, 2.5, -99.9, 650.0}) {
        // The values have at most two decimals, so showing them loses nothing: -99.9 appears with
        // 99 and 90 around the separator and reads back equal. 650 is the maximum itself.
        const NumberRule rule = RealNumberRule(2, -100, 650);
        TypedNumber n;
        ASSERT_TRUE(ReadTypedNumber(FormatTypedNumber(v, rule), rule, &n)) << v;
        EXPECT_DOUBLE_EQ(n.value, v);
    }
}

}  // namespace
