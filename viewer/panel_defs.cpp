// The viewer's panels: main panel, options popup and the five page panels, with their controls
// and the callbacks bound to them.
#include "viewer/panel_defs.h"

#include "viewer/viewer_callbacks.h"

namespace {

const int kPageW = 1200, kPageH = 644;
const int kCol = 912, kColW = 280;  // right column of a page
const int kColumnBottom = 470;      // where its last button ends

CtrlDef Button(int id, const wchar_t* label, CtrlCallback cb, int x, int y, int w, int h = 28) {
    return CtrlDef(id, CtrlKind::Button, label, cb, x, y, w, h);
}
CtrlDef Indicator(int id, int x, int y, int w, int h, const wchar_t* text = nullptr) {
    return CtrlDef(id, CtrlKind::Indicator, text, nullptr, x, y, w, h);
}
CtrlDef Numeric(int id, const wchar_t* tip, CtrlCallback cb, int x, int y, int w, int lo, int hi) {
    CtrlDef d{id, CtrlKind::Numeric, tip, cb, x, y, w, 24};
    d.minValue = lo;
    d.maxValue = hi;
    return d;
}
CtrlDef Graph(int id, int x, int y, int w, int h) {
    return CtrlDef(id, CtrlKind::Graph, nullptr, GRAPH_F, x, y, w, h);
}

struct PageIds {
    int title, serial, cursorDate;
    std::vector<int> graphs, values;
    int start[6], end[6];  // day, month, year, hour, minute, second
};

// The right column keeps its place under the page's top whatever the page's height.
void PinColumn(std::vector<CtrlDef>& c, size_t from) {
    for (size_t i = from; i < c.size(); ++i) c[i].pinY = true;
}

// The right column: serial, cursor, the date and time fields and the page's buttons, close
// enough to hold on the page of a 768-pixel screen.
void AddColumn(std::vector<CtrlDef>& c, const PageIds& ids) {
    const size_t first = c.size();
    c.push_back(Indicator(ids.serial, kCol, 34, kColW, 20));
    c.push_back(
        CtrlDef{kPageCursorSwitch, CtrlKind::Switch, wxS("Курсор"), CURSOR_F, kCol, 56, kColW, 22});
    c.push_back(Indicator(ids.cursorDate, kCol, 80, kColW, 20));
    int y = 102;
    for (int v : ids.values) {
        c.push_back(Indicator(v, kCol, y, kColW, 20));
        y += 22;
    }
    // Each field's name, also in its refusals.
    const wchar_t* tips[2][6] = {
        {wxS("Начало, день"), wxS("Начало, месяц"), wxS("Начало, год"), wxS("Начало, час"),
         wxS("Начало, минута"), wxS("Начало, секунда")},
        {wxS("Конец, день"), wxS("Конец, месяц"), wxS("Конец, год"), wxS("Конец, час"),
         wxS("Конец, минута"), wxS("Конец, секунда")}};
    const int lo[6] = {1, 1, 1900, 0, 0, 0}, hi[6] = {31, 12, 2100, 23, 59, 59};
    const int xs[6] = {kCol, kCol + 52, kCol + 104, kCol, kCol + 52, kCol + 104};
    const int ws[6] = {48, 48, 64, 48, 48, 48};
    y = 192;
    for (int half = 0; half < 2; ++half) {
        c.push_back(Indicator(60 + half, kCol, y, kColW, 18, half ? wxS("Конец") : wxS("Начало")));
        for (int k = 0; k < 6; ++k)
            c.push_back(Numeric(half ? ids.end[k] : ids.start[k], tips[half][k],
                                half ? TIME_END_F : TIME_START_F, xs[k], y + 20 + (k / 3) * 26,
                                ws[k], lo[k], hi[k]));
        y += 74;
    }
    c.push_back(Button(kPageOrigin, wxS("Исходный масштаб"), XSCALE_ORIGIN_F, kCol, 342, kColW));
    c.push_back(Button(kPageClone, wxS("Диапазон на все вкладки"), CLONE_F, kCol, 374, kColW));
    PinColumn(c, first);
}

void AddExports(std::vector<CtrlDef>& c) {
    const size_t first = c.size();
    c.push_back(Button(kPageCsv, wxS("Экспорт CSV"), EXPORT_CSV_F, kCol, 410, kColW));
    const int half = (kColW - 4) / 2;
    c.push_back(Button(kPageJpeg, wxS("Сохранить JPEG"), EXPORT_JPEG_F, kCol, 442, half));
    c.push_back(Button(kPagePrint, wxS("Печать"), PRINT_F, kCol + kColW - half, 442, half));
    PinColumn(c, first);
}

// A page's graphs (or table) take the change of the page's width and height; the right column
// moves with the right edge.
void StretchPage(PanelDef& p, int bottom) {
    p.stretchX = {4, 904, 720};
    p.stretchY = {34, bottom, kColumnBottom + 4};
}

PanelDef GraphPage(int resource, const PageIds& ids, int graphsH) {
    PanelDef p{resource, wxS(""), kPageW, kPageH, {}};
    StretchPage(p, 34 + graphsH);
    p.controls.push_back(Indicator(ids.title, 8, 4, kPageW - 16, 26));
    const int n = (int)ids.graphs.size();
    const int h = graphsH / n;
    for (int g = 0; g < n; ++g)
        p.controls.push_back(Graph(ids.graphs[g], 4, 34 + g * h, 900, h - 2));
    AddColumn(p.controls, ids);
    AddExports(p.controls);
    return p;
}

std::vector<PanelDef> Build() {
    std::vector<PanelDef> defs;

    PanelDef main{kPanelMain, wxS("QEL-500: просмотр журналов"), 1200, 860, {}};
    main.controls = {
        Button(kMainOpen, wxS("Открыть"), OPEN_PACK_F, 4, 6, 120),
        Button(kMainOptions, wxS("Настройки"), OPTION_F, 128, 6, 120),
        Button(kMainHelp, wxS("Помощь"), HELP_F, 252, 6, 120),
        Button(kMainDone, wxS("Выход"), DONE_F, 1076, 6, 120),
        CtrlDef(kMainTab, CtrlKind::Tab, nullptr, nullptr, 0, 40, 1200, 700),
        CtrlDef(kMainStatus, CtrlKind::TextBox, nullptr, nullptr, 4, 744, 1192, 112),
    };
    main.closeCtrl = kMainDone;
    // The tab control and the status box below it take a change of the window's size;
    // "Выход" keeps to the right edge.
    main.stretchX = {380, 1070, 760};
    main.stretchY = {40, 856, 480};
    defs.push_back(main);

    PanelDef opt{kPanelOptions, wxS("Настройки"), 1180, 560, {}};
    const struct {
        int id;
        const wchar_t* text;
    } colours[] = {{kOptGraphColor, wxS("Цвет графика")},
                   {kOptBackgroundColor, wxS("Цвет фона")},
                   {kOptGridColor, wxS("Цвет сетки")},
                   {kOptAlarmColor, wxS("Цвет порогов")},
                   {kOptDangerColor, wxS("Цвет опасных уровней")}};
    for (int k = 0; k < 5; ++k) {
        opt.controls.push_back(Indicator(60 + k, 8 + k * 184, 6, 180, 18, colours[k].text));
        opt.controls.push_back(CtrlDef(colours[k].id, CtrlKind::Color, colours[k].text, nullptr,
                                       8 + k * 184, 26, 80, 30));
    }
    opt.controls.push_back(CtrlDef{kOptDangerOn, CtrlKind::Switch, wxS("Показывать опасные уровни"),
                                   nullptr, 8, 64, 300, 24});
    opt.controls.push_back(CtrlDef{kOptLinesPoints, CtrlKind::Switch, wxS("Показывать точки"),
                                   nullptr, 320, 64, 300, 24});
    for (CtrlDef& d : opt.controls) d.pinX = true;  // the colours and switches keep their room
    // The title column holds the longest tab title whole where the screen has the room.
    CtrlDef table{kOptTable, CtrlKind::Table, nullptr, TABLE_F, 8, 94, 1164, 420};
    table.columns = {{wxS("Параметр"), kCellText, 680},
                     {wxS("Порог"), kCellText, 100},
                     {wxS("Значение"), kCellNumber, 110},
                     {wxS("Опасный уровень"), kCellNumber, 150},
                     {wxS(""), kCellClick, 120}};
    opt.controls.push_back(table);
    opt.controls.push_back(Button(kOptDefault, wxS("По умолчанию"), OPTION_DEFAULT_F, 8, 522, 160));
    opt.controls.push_back(Button(kOptDone, wxS("OK"), OPTION_DONE_F, 1052, 522, 120));
    opt.closeCtrl = kOptDone;
    // The table takes a change of the popup's size; OK keeps to the right edge.
    opt.stretchX = {8, 1040, 760};
    opt.stretchY = {94, 514, 320};
    defs.push_back(opt);

    PageIds t0{32, 31, 30, {2}, {29}, {20, 16, 15, 19, 18, 17}, {14, 10, 9, 13, 12, 11}};
    defs.push_back(GraphPage(kPanelPage0, t0, 600));
    PageIds t1{
        34, 31, 33, {36, 35, 2}, {32, 30, 29}, {20, 16, 15, 19, 18, 17}, {14, 10, 9, 13, 12, 11}};
    defs.push_back(GraphPage(kPanelPage1, t1, 600));
    PanelDef harm = GraphPage(kPanelPage2, t1, 540);
    CtrlDef ht{kPageHarmTable, CtrlKind::Table, nullptr, HARM_TAB_TABLE_F, 4, 578, 900, 60};
    for (int k = 0; k < 39; ++k) ht.columns.push_back({wxS(""), kCellClick, 23});
    harm.controls.push_back(ht);
    defs.push_back(harm);
    PageIds t3{36,
               33,
               35,
               {38, 37, 3, 2},
               {34, 32, 31, 30},
               {21, 17, 16, 20, 19, 18},
               {15, 11, 10, 14, 13, 12}};
    defs.push_back(GraphPage(kPanelPage3, t3, 600));

    PanelDef ev{kPanelPage4, wxS(""), kPageW, kPageH, {}};
    StretchPage(ev, 634);
    ev.controls.push_back(Indicator(5, 8, 4, kPageW - 16, 26));
    ev.controls.push_back(Indicator(7, kCol, 34, kColW, 20));
    ev.controls.back().pinY = true;
    CtrlDef et{kPageEventTable, CtrlKind::Table, nullptr, nullptr, 4, 34, 900, 600};
    et.columns = {{wxS("Дата и время"), kCellText, 260},
                  {wxS("Длительность, с"), kCellText, 150},
                  {wxS("Событие"), kCellText, 160},
                  {wxS("Значение"), kCellText, 150},
                  {wxS("Состояние"), kCellText, 160}};
    ev.controls.push_back(et);
    AddExports(ev.controls);
    defs.push_back(ev);
    return defs;
}

}  // namespace

const std::vector<PanelDef>& ViewerPanelDefs() {
    static const std::vector<PanelDef> defs = Build();
    return defs;
}
