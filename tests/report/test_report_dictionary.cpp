// The report dictionary: the tag vocabulary, the printing rule and the settings tags.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <set>
#include <string>

#include <wx/datetime.h>

#include "report/report_dictionary.h"
#include "support/test_support.h"

namespace {

// The settings as LoadReportDefs leaves them without a file.
ReportSettings Defaults() {
    ReportSettings s;
    s.m_start = wxDateTime(5, wxDateTime::Mar, 2021, 0, 0, 0);
    // The index is one less than the number of days: 6 goes with an end seven days on, and the
    // daylight saving test below expects 1 to give two days.
    s.m_periodIndex = 6;
    s.m_end = s.m_start + wxDateSpan::Days(7);
    for (int i = 0; i < 4; ++i)
        s.m_maxLoadStart[i] = s.m_maxLoadEnd[i] = wxDateTime(1, wxDateTime::Jan, 2000, 0, 0, 0);
    for (auto& c : s.m_corrections) c = "0";
    for (auto& n : s.m_norms) n = "10.0";
    return s;
}

// at() throws on a tag that is not in the map, so a misspelt tag fails the test. operator[] would
// insert a null pointer here and the dereference would crash.
wxString Printed(ReportContext& c, const char* tag) { return PrintReportRow(*c.m_tags.at(tag)); }

TEST(ReportTags, NamesAtTheSeamsAndAllDistinct) {
    ASSERT_EQ(kReportTagNames.size(), 1103u);
    // Indexes where one run of names ends or the next begins. A name added or dropped inside a run
    // shifts the seams after it: dp0 at 1028 and dpn at 1058 leave room for exactly dp0 to dp29.
    const std::pair<int, const char*> seams[] = {
        {0, "lname"},  {19, "tedate"},  {20, "siname1"}, {35, "sipov4"},   {56, "resultdup"},
        {65, "empty"}, {68, "tmaxb0"},  {75, "tmaxe3"},  {76, "duf0"},     {91, "dufn"},
        {92, "dumi0"}, {121, "duma14"}, {122, "df0"},    {132, "dfn"},     {146, "k0n"},
        {165, "kun"},  {177, "pltd"},   {178, "k95a2"},  {183, "k100na2"}, {412, "kan"},
        {413, "kad"},  {414, "k95b2"},  {649, "kbd"},    {885, "kcd"},     {886, "kia2"},
        {888, "kic2"}, {1002, "kic40"}, {1003, "sw0"},   {1027, "swn"},    {1028, "dp0"},
        {1058, "dpn"}, {1059, "int0"},  {1067, "intn"},  {1068, "md0"},    {1102, "md34"}};
    for (const auto& s : seams) EXPECT_EQ(kReportTagNames[s.first], s.second) << s.first;
    std::set<wxString> distinct(kReportTagNames.begin(), kReportTagNames.end());
    EXPECT_EQ(distinct.size(), 1103u);
}

struct PrintCase {
    // Kinds 0 and 3 print the row's text and ignore the value. Kind 1 prints the value as a real
    // number, and kind 2 cuts it toward zero, so 3.9 gives 3 and -3.9 gives -3.
    int kind;
    double value;
    const char* format;
    // Null keeps the text a new row starts with, which kinds 1 and 2 must not print.
    const char* text;
    const char* printed;
};

const PrintCase kPrintCases[] = {
    {0, 0.0, "%.1f", nullptr, " #нет данных# "},  // a fresh row
    {2, 3.9, "%d", nullptr, "3"},
    {2, -3.9, "%d", nullptr, "-3"},
    {1, 0.125, "%.1f", nullptr, "0.1"},
    {1, 1.234, "%.2f", nullptr, "1.23"},
    {2, 7.9, "%d", nullptr, "7"},
    {1, 0.0225, "%.2f", nullptr, "0.02"},
    {1, 0.025, "%.3f", nullptr, "0.025"},
    {2, 0.1, "%d", nullptr, "0"},
    {1, 200000.0, "%.1f", nullptr, "200000.0"},
    {0, 5.0, "%.1f", "соответствует", "соответствует"},
    {3, 5.0, "%.1f", "text", "text"},
    {2, 1e12, "%d", nullptr, "2147483647"},  // kept inside 32 bits
    {1, 2.5, "%s", nullptr, "2.5"},          // a format that does not fit falls back
};

void CheckPrinting() {
    for (const PrintCase& c : kPrintCases) {
        ReportRow r;
        r.m_kind = c.kind;
        r.m_value = c.value;
        r.m_format = c.format;
        if (c.text) r.m_text = wxString::FromUTF8(c.text);
        // The literals are UTF-8. Building a wxString straight from char* would convert them by
        // the current locale, which the second test changes.
        EXPECT_EQ(PrintReportRow(r), wxString::FromUTF8(c.printed))
            << c.kind << " " << c.value << " " << c.format;
    }
}

TEST(ReportRowPrinting, TableOfCases) { CheckPrinting(); }

TEST(ReportRowPrinting, PointUnderADecimalCommaLocale) {
    qeltest::ScopedLocale ru(LC_NUMERIC, "ru_RU.UTF-8");
    ASSERT_TRUE(ru.ok()) << "make check makes ru_RU.UTF-8 in the build folder";
    // Without a decimal comma really in force the table would pass here and prove nothing about
    // the locale.
    ASSERT_STREQ(",", localeconv()->decimal_point);
    CheckPrinting();
    // Reading stops at the first character that is not part of the number. A strtod under this
    // locale would stop at the point and give 2.
    EXPECT_DOUBLE_EQ(2.5, ParseLeadingReal("2.5 %"));
}

TEST(ReportDictionary, FreshRowsAndSettingsTags) {
    ReportSettings s = Defaults();
    ReportContext c;
    BuildReportDictionary(c, s);
    ASSERT_EQ(c.m_rows.size(), 1200u);
    ASSERT_EQ(c.m_tags.size(), 1103u);
    // The map points into m_rows, and a tag's row has the same index as its name in
    // kReportTagNames. The rows from 1103 to 1199 carry no tag.
    EXPECT_EQ(c.m_tags.at("md34"), &c.m_rows[1102]);
    EXPECT_TRUE(c.m_rows[1103].m_tag.empty());
    EXPECT_EQ(Printed(c, "lname"), "");
    EXPECT_EQ(Printed(c, "empty"), " ");
    EXPECT_EQ(Printed(c, "tbtime"), " ");
    EXPECT_EQ(Printed(c, "tetime"), " ");
    EXPECT_EQ(Printed(c, "duf0"), wxS(" #нет данных# "));
    EXPECT_EQ(Printed(c, "tbdate"), "05-03-2021 00:00:00");
    EXPECT_EQ(Printed(c, "tedate"), "12-03-2021 00:00:00");
    EXPECT_EQ(Printed(c, "tmaxb0"), " ");
    EXPECT_EQ(Printed(c, "tmaxe0"), " ");

    s.m_customerName = wxS("ООО «Сеть»");
    s.m_labName = "Lab <&>";
    s.m_maxLoadStart[0].SetHour(8);
    s.m_maxLoadEnd[0].SetHour(12).SetMinute(30);
    s.m_instrumentName[0] = "QEL-500";
    s.m_instrumentVerification[3] = "2025";
    s.m_condMeasuredMin[0] = "18";
    s.m_condWorkingMax[4] = "50.4";
    s.m_condMeasuredMax[2] = "60";
    // The second build goes into the same context, so it must replace what the first one left in
    // the rows.
    BuildReportDictionary(c, s);
    EXPECT_EQ(Printed(c, "netname"), wxS("ООО «Сеть»"));
    EXPECT_EQ(Printed(c, "corg"), wxS("ООО «Сеть»"));
    EXPECT_EQ(Printed(c, "lname"), "Lab <&>");
    EXPECT_EQ(Printed(c, "tmaxb0"), "08:00:00");
    EXPECT_EQ(Printed(c, "tmaxe0"), "12:30:00");
    EXPECT_EQ(Printed(c, "tmaxb1"), " ");
    // Tags count the instruments from 1 and the arrays from 0: element 0 prints as siname1,
    // element 3 of the verifications as sipov4.
    EXPECT_EQ(Printed(c, "siname1"), "QEL-500");
    EXPECT_EQ(Printed(c, "sipov4"), "2025");
    EXPECT_EQ(Printed(c, "ttmin"), "18");
    EXPECT_EQ(Printed(c, "wfmax"), "50.4");
    EXPECT_EQ(Printed(c, "thumax"), "60");
}

TEST(ReportDictionary, CorrectionsAndNormsOnAndOff) {
    ReportSettings s = Defaults();
    s.m_corrections[0] = "12abc";
    s.m_corrections[1] = "x";
    s.m_corrections[2] = "7.5";
    s.m_corrections[3] = " -10";
    s.m_norms[0] = "12abc";
    s.m_norms[1] = "x";
    s.m_norms[2] = "7.5";
    s.m_norms[3] = "7,5";
    ReportContext c;
    BuildReportDictionary(c, s);
    ASSERT_EQ(c.m_corrections.size(), 16u);
    ASSERT_EQ(c.m_norms.size(), 12u);
    // With the options off the texts set above are not used: corrections stay 0 and norms 10.0.
    for (int v : c.m_corrections) EXPECT_EQ(v, 0);
    for (double v : c.m_norms) EXPECT_EQ(v, 10.0);

    s.m_useCorrections = true;
    s.m_useMinMaxLoad = true;
    BuildReportDictionary(c, s);
    // The leading number counts and the rest is dropped: "12abc" gives 12, "x" gives 0, "7.5" is
    // cut to 7 and the blank before -10 is skipped.
    EXPECT_EQ(c.m_corrections[0], 12);
    EXPECT_EQ(c.m_corrections[1], 0);
    EXPECT_EQ(c.m_corrections[2], 7);
    EXPECT_EQ(c.m_corrections[3], -10);
    EXPECT_EQ(c.m_corrections[4], 0);
    EXPECT_EQ(c.m_norms[0], 12.0);
    EXPECT_EQ(c.m_norms[1], 0.0);
    EXPECT_EQ(c.m_norms[2], 7.5);
    // A comma ends the number, so "7,5" is 7 and not 7.5.
    EXPECT_EQ(c.m_norms[3], 7.0);
    EXPECT_EQ(c.m_norms[4], 10.0);
    EXPECT_EQ(c.m_minMaxLoad, 1);
}

TEST(ReportDictionary, EndStepsByCalendarDaysAcrossDst) {
    qeltest::ScopedTz tz("Europe/Berlin");
    ReportSettings s = Defaults();
    s.m_start = wxDateTime(30, wxDateTime::Mar, 2024, 12, 0, 0);
    // m_end still holds the 2021 date from Defaults, so the end expected below can come only from
    // the start and this index.
    s.m_periodIndex = 1;
    s.m_dbFile = "/x/log.db";
    s.m_reportFile = "/x/r.docx";
    s.m_voltageClass = 2;
    s.m_eventAppendix = true;
    ReportContext c;
    BuildReportDictionary(c, s);
    EXPECT_EQ(c.m_end.Format("%Y-%m-%d %H:%M:%S"), "2024-04-01 12:00:00");
    // Clocks go forward on 31 March, so noon to noon over two calendar days is 47 hours, or 169200
    // seconds.
    EXPECT_EQ(c.m_end.GetTicks() - c.m_start.GetTicks(), 2 * 86400 - 3600);
    EXPECT_EQ(c.m_periodIndex, 1);
    EXPECT_EQ(c.m_voltageClass, 2);
    EXPECT_EQ(c.m_eventAppendix, 1);
    EXPECT_EQ(c.m_dbFile, "/x/log.db");
    EXPECT_EQ(c.m_reportFile, "/x/r.docx");
}

}  // namespace
