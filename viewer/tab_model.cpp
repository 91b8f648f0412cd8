// The tab catalogue, harmonic limits and display options; binding tabs to records and building
// the pages of the main tab control.
#include "viewer/tab_model.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include <wx/string.h>

#include "viewer/panel_defs.h"
#include "viewer/report_data.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/viewer_globals.h"

// Holds the catalogue of tabs as one global table, TabStr, and binds its entries to loaded records
// and to pages of the main tab control. InitVar has to run before InitTabStr, which carries the
// harmonic limits over while it resets the rest of each entry. After a load, RecalculateTabs looks
// the source tags up in ReportData, and CreateTabs then builds a page for each entry that found a
// record. The panel handle stored there is what GetTabByPanelHandle searches to get from a panel
// back to its tab.
TabEntry TabStr[kTabsMax];
int TabsN = 0;

// Entry h belongs to harmonic h + 2, the number ConfigureHarmTabButtons writes on its cell: the
// first 2.0 is for order 2, the 5.0 after it for order 3. harmLimit and harmAlarm use the same
// index.
const double DangerHarmPorog[kHarmOrders] = {2.0, 5.0, 1.0, 6.0, 0.5, 5.0, 0.5, 1.5, 0.5, 3.5,
                                             0.2, 3.0, 0.2, 0.3, 0.2, 2.0, 0.2, 1.5, 0.2, 0.2,
                                             0.2, 1.5, 0.2, 1.5, 0.2, 0.2, 0.2, 1.5, 0.2, 1.5,
                                             0.2, 0.2, 0.2, 1.5, 0.2, 1.5, 0.2, 0.2, 0.2};

int GraphColor = 0x000080, GraphBackgroundColor = 0xFFFFFF, GraphGridColor = 0xC0C0C0;
int AlarmColor = 0xFF0000, DangerColor = 0x808000;
int DangerOn = 1, LinesPoints = 0;

// This table and those below are indexed by TabEntry::type. Their control ids must match the ones
// viewer/panel_defs.cpp gives the page of that type.
const int GraphsN[5] = {1, 3, 3, 4, 0};
// Only the first GraphsN[type] ids of a row are real; the rest are 0.
const int kTypeGraphIds[5][4] = {{2}, {36, 35, 2}, {36, 35, 2}, {38, 37, 3, 2}, {}};
const int kTypePagePanel[5] = {kPanelPage0, kPanelPage1, kPanelPage2, kPanelPage3, kPanelPage4};
const int kTypeTitleCtrl[5] = {32, 34, 34, 36, 5};
const int kTypeSerialCtrl[5] = {31, 31, 31, 33, 7};
// The events page has no cursor date or value controls, so this table and the next stop at type 3
// and must not be indexed with type 4.
const int kTypeCursorDateCtrl[4] = {30, 33, 33, 35};
const int kTypeValueCtrls[4][4] = {{29}, {32, 30, 29}, {32, 30, 29}, {34, 32, 31, 30}};

namespace {

// Catalogue rows fill this by position, so {1, 4.0, 4.0} means switched on, limit 4.0, default
// 4.0, and {} means off with zeros.
struct Threshold {
    int on;
    double value, def;
};

struct CatalogueRow {
    const char* tag;
    const wchar_t* title;
    int type;
    const char* sources[3];  // nullptr: the tag itself
    double yMin, yMax;
    Threshold max, min;
    double dangerMax, dangerMin, dangerMaxDefault, dangerMinDefault;
};

// Row i becomes TabStr[i], so the order here is the order of the pages. A row fewer than kTabsMax
// would compile, but leave a null tag for InitTabStr to print.
const CatalogueRow kCatalogue[kTabsMax] = {
    {"U0Unbalance_10M",
     wxS("Коэффициент несимметрии напряжений по нулевой последовательности (10 мин.)"),
     0,
     {},
     0,
     5,
     {1, 4.0, 4.0},
     {0, 0, 0},
     2.0,
     0,
     2.0,
     0},
    {"U2UNBALANCE_10M",
     wxS("Коэффициент несимметрии напряжений по обратной последовательности (10 мин.)"),
     0,
     {},
     0,
     5,
     {1, 4.0, 4.0},
     {0, 0, 0},
     2.0,
     0,
     2.0,
     0},
    {"DFREQ_10S",
     wxS("Отклонение частоты (10 сек.), Гц"),
     0,
     {},
     -0.5,
     0.5,
     {1, 0.4, 0.4},
     {1, -0.4, -0.4},
     0.2,
     -0.2,
     0.2,
     -0.2},
    {"UHARMSUBGROUP_10M",
     wxS("Коэффициент n-ой гармонической составляющей напряжения, %"),
     2,
     {"UHARMSUBGROUP_L1_10M", "UHARMSUBGROUP_L2_10M", "UHARMSUBGROUP_L3_10M"},
     0,
     100,
     {1, 100, 100},
     {0, 0, 0},
     90,
     0,
     90,
     0},
    {"FLICKER_10M",
     wxS("Кратковременная доза фликера (10 мин.)"),
     1,
     {},
     0,
     3,
     {1, 1.38, 1.38},
     {0, 0, 0},
     1.3,
     0,
     1.3,
     0},
    {"UTHD_10M",
     wxS("Суммарный коэффициент гармонических составляющих напряжения (10 мин.) (L1, L2, L3), %"),
     1,
     {},
     1,
     3,
     {1, 12, 12},
     {0, 0, 0},
     8,
     0,
     8,
     0},
    {"UIHARMSUBGROUP_10M",
     wxS("Интергармонические составляющие напряжения (10 мин.), %(%)"),
     2,
     {"UIHARMSUBGROUP_L1_10M", "UIHARMSUBGROUP_L2_10M", "UIHARMSUBGROUP_L3_10M"},
     0,
     7,
     {1, 100, 100},
     {0, 0, 0},
     90,
     0,
     90,
     0},
    {"URMSUNDER_10M",
     wxS("Отрицательное отклонение напряжения электропитания (10 мин.), %"),
     1,
     {},
     0,
     11,
     {1, 10, 10},
     {0, 0, 0},
     8,
     0,
     8,
     0},
    {"URMSOVER_10M",
     wxS("Положительное отклонение напряжения электропитания (10 мин.), %"),
     1,
     {},
     0,
     11,
     {1, 10, 10},
     {0, 0, 0},
     8,
     0,
     8,
     0},
    {"EVT_DATA", wxS("Журнал событий"), 4, {}, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, 0},
    {"T_AIR",
     wxS("Температура воздуха в приборе, deg"),
     0,
     {},
     36,
     45,
     {0, 41, 41},
     {0, 38, 0},
     40.5,
     38.5,
     0,
     0},
    {"U_POWER",
     wxS("Напряжение питания прибора, В"),
     0,
     {},
     140,
     200,
     {0, 190, 190},
     {0, 150, 0},
     185,
     155,
     0,
     0},
    {"IRMS", wxS("Действующее значение тока, А"), 1, {}, 0, 5, {}, {}, 0, 0, 0, 0},
    {"IURMS", wxS("Межфазное напряжение"), 1, {}, 0, 500, {}, {}, 0, 0, 0, 0},
    {"URMS", wxS("Действующее значение фазного напряжения, В"), 1, {}, 0, 350, {}, {}, 0, 0, 0, 0},
    {"ACTPWR_PHASE", wxS("Активная мощность, Вт"), 3, {}, 0, 350, {}, {}, 0, 0, 0, 0},
    {"REACTPWR_PHASE", wxS("Реактивная мощность, ВАр"), 3, {}, 0, 350, {}, {}, 0, 0, 0, 0},
    {"FULLPWR_PHASE", wxS("Полная мощность, ВА"), 3, {}, 0, 350, {}, {}, 0, 0, 0, 0},
    {"COEFPWR_PHASE", wxS("Коэффициент мощности"), 3, {}, 0, 1, {}, {}, 0, 0, 0, 0},
    {"COSPHI", wxS("Cos Phi первой гармоники"), 1, {}, 0, 1, {}, {}, 0, 0, 0, 0},
};

}  // namespace

// Each limit comes to 1.65 times its table value: 5.0 for order 3 gives 8.25.
void InitVar() {
    for (TabEntry& t : TabStr)
        for (int h = 0; h < kHarmOrders; ++h) t.harmLimit[h] = 1.1 * (1.5 * DangerHarmPorog[h]);
}

void InitTabStr() {
    for (int i = 0; i < kTabsMax; ++i) {
        const CatalogueRow& c = kCatalogue[i];
        TabEntry& t = TabStr[i];
        double limits[kHarmOrders];
        std::memcpy(limits, t.harmLimit, sizeof limits);  // InitVar's, kept
        // This also zeroes the panel handles, alarms and selected harmonic. A templatePanel of 0
        // makes the next CreateTabs load the page panel again.
        t = TabEntry{};
        std::memcpy(t.harmLimit, limits, sizeof limits);
        t.cursorTime = kAbsentValue;
        std::snprintf(t.tag, sizeof t.tag, "%s", c.tag);
        // Titles are kept as UTF-8, where a Cyrillic letter takes two bytes, so the 256-byte field
        // holds about 127 of them before snprintf cuts the text.
        std::snprintf(t.title, sizeof t.title, "%s", (const char*)wxString(c.title).utf8_str());
        t.type = c.type;
        // The first source decides for all three: a row names either three sources or none, and
        // with none the tag itself is the single source.
        t.sourceCount = c.sources[0] ? 3 : 1;
        for (int s = 0; s < 3; ++s) {
            const char* src = c.sources[0] ? c.sources[s] : (s == 0 ? c.tag : "");
            std::snprintf(t.sourceTag[s], sizeof t.sourceTag[s], "%s", src);
            // Record 0 is a valid index, so -1 stands for no record.
            t.sourceIndex[s] = -1;
        }
        for (int g = 0; g < 4; ++g) t.graphCtrl[g] = kTypeGraphIds[c.type][g];
        t.yMin = c.yMin;
        t.yMax = c.yMax;
        t.maxOn = c.max.on;
        t.max = c.max.value;
        t.maxDefault = c.max.def;
        t.minOn = c.min.on;
        t.min = c.min.value;
        t.minDefault = c.min.def;
        t.dangerMax = c.dangerMax;
        t.dangerMin = c.dangerMin;
        t.dangerMaxDefault = c.dangerMaxDefault;
        t.dangerMinDefault = c.dangerMinDefault;
    }
    TabsN = kTabsMax;
}

// One found source is enough to make a tab present. If only the L2 record of UHARMSUBGROUP_10M is
// loaded at index 4, sourceIndex becomes {-1, 4, -1}, so users of a present tab still have to
// check each source.
void RecalculateTabs() {
    for (int i = 0; i < TabsN; ++i) {
        TabEntry& t = TabStr[i];
        t.present = 0;
        // Indices from an earlier load may point at other records now, so they are cleared before
        // the search.
        for (int s = 0; s < 3; ++s) {
            t.sourceIndex[s] = -1;
            t.sourceFound[s] = 0;
        }
        for (int s = 0; s < t.sourceCount; ++s)
            for (int r = 0; r < ReportDataN; ++r)
                if (strcasecmp(ReportData[r].name, t.sourceTag[s]) == 0) {
                    t.sourceIndex[s] = r;
                    t.sourceFound[s] = 1;
                    t.present = 1;
                    // With several records of the same name, the first one wins.
                    break;
                }
    }
}

void CreateTabs() {
    DeleteTabPage(panelHandle, kMainTab, 0, -1);
    int page = 0;
    for (int i = 0; i < TabsN; ++i) {
        TabEntry& t = TabStr[i];
        t.panel = 0;                  // the old page is gone
        t.cursorTime = kAbsentValue;  // and with it the point its cursor was on
        if (!t.present) continue;
        // The template is loaded once per tab and reused by later calls. The panel to work with is
        // the one fetched from the inserted page below, not this one.
        if (t.templatePanel == 0) t.templatePanel = LoadPanel(panelHandle, kTypePagePanel[t.type]);
        InsertPanelAsTabPage(panelHandle, kMainTab, page, t.templatePanel);
        SetTabPageAttribute(panelHandle, kMainTab, page, kAttrTabLabelText, t.tag);
        // The harmonic cells and the title are written through t.panel, so the handle has to be
        // fetched before them.
        GetPanelHandleFromTabPage(panelHandle, kMainTab, page, &t.panel);
        // Pages are counted over present tabs only: with tabs 0 and 1 absent, tab 2 gets page 0.
        // An absent tab keeps its old pageIndex, so check present first.
        t.pageIndex = page;
        if (t.type == 2) ConfigureHarmTabButtons(i);
        SetCtrlVal(t.panel, kTypeTitleCtrl[t.type], t.title);
        ++page;
    }
}

// Expects a type 2 tab whose page exists. The row is inserted only when missing and every cell is
// rewritten, so repeated calls just refresh the alarm colours and the selection.
void ConfigureHarmTabButtons(int tab) {
    const TabEntry& t = TabStr[tab];
    int rows = 0;
    GetNumTableRows(t.panel, kPageHarmTable, &rows);
    if (rows < 1) InsertTableRows(t.panel, kPageHarmTable, -1, 1, kCellClick);
    for (int c = 1; c <= kHarmOrders; ++c) {
        // Table cells count from 1, column first, while the harmonic arrays count from 0: column 1
        // shows "2" and uses index 0.
        const Point cell = MakePoint(c, 1);
        char text[16];
        std::snprintf(text, sizeof text, "%u", (unsigned)(c + 1));
        SetTableCellAttribute(t.panel, kPageHarmTable, cell, kAttrCellType, kCellClick);
        SetTableCellVal(t.panel, kPageHarmTable, cell, text);
        SetTableCellAttribute(t.panel, kPageHarmTable, cell, kAttrCellTextColor,
                              t.harmAlarm[c - 1] ? AlarmColor : 0);
        const int selected = t.harmIndex == c - 1;
        SetTableCellAttribute(t.panel, kPageHarmTable, cell, kAttrCellBold, selected);
        SetTableCellAttribute(t.panel, kPageHarmTable, cell, kAttrCellUnderline, selected);
    }
}

int GetTabByPanelHandle(int panel) {
    // Tabs without a page hold panel 0, so a search for 0 would otherwise return the first of
    // them.
    if (panel <= 0) return -1;
    for (int i = 0; i < TabsN; ++i)
        if (TabStr[i].panel == panel) return i;
    return -1;
}

int GetTabIndexFromHandle(int panel) { return GetTabByPanelHandle(panel); }
