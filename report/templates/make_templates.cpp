// Builds the two report templates: writes each variant's word/document.xml (the tables by
// loops) and zips it with the package parts of this folder.
// Usage: qel_make_templates <parts folder> <output folder>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/mstream.h>
#include <wx/zipstrm.h>

#include "device/whole_file.h"
#include "device/xml_escape.h"

namespace {

std::string N(int i) { return std::to_string(i); }

// A cell's or paragraph's content: labels as plain runs, fields whole in one run each.
struct Runs {
    // Finished WordprocessingML runs in printing order. Para and Row search this text for run
    // openings, so those must keep the exact form written here.
    std::string xml;
    // Returns the object itself so that labels and fields can be chained in reading order.
    Runs& L(const std::string& text) {
        xml += "<w:r><w:t xml:space=\"preserve\">" + XmlEscapeUtf8(text) + "</w:t></w:r>";
        return *this;
    }
    // Preserved like a label: a printed text may begin or end with a blank (" " of the time
    // fields, " #нет данных# "), which a word processor drops from a plain text run.
    Runs& F(const std::string& tag) {
        // The tag is not escaped, so it must hold no XML special characters. F("k20") prints as
        // #k20#, the leading mark coming from kFieldOpen.
        xml += std::string(kFieldOpen) + tag + "#</w:t></w:r>";
        return *this;
    }
    // Para also uses this opening to tell a field from a label, so a label whose text starts with
    // # would be treated as a field and miss its size and weight.
    static constexpr const char* kFieldOpen = "<w:r><w:t xml:space=\"preserve\">#";
};
// Starts a chain from a temporary; returning by value copies the text out before the temporary
// ends.
Runs L(const std::string& t) { return Runs().L(t); }
Runs F(const std::string& t) { return Runs().F(t); }

// Builds the document text by appending: each call adds its block to m_body, so the order of calls
// is the order on the page. Text wraps the body and can be called once all blocks are in.
class Doc {
  public:
    // The size is in half-points, so the default 22 is 11 pt. The runs are rewritten on a copy,
    // inserting properties into labels only.
    void Para(const Runs& r, bool bold = false, bool center = false, int size = 22) {
        std::string rpr = std::string(bold ? "<w:b/><w:bCs/>" : "") + "<w:sz w:val=\"" + N(size) +
                          "\"/><w:szCs w:val=\"" + N(size) + "\"/>";
        std::string runs = r.xml;
        // Labels carry the size and weight; a field stays a bare run, whole in one text.
        std::string out;
        // p marks the start of the text not yet copied to out; each turn copies up to the next run
        // opening and moves p on.
        size_t p = 0;
        for (;;) {
            size_t q = runs.find("<w:r><w:t xml:space", p);
            if (q == std::string::npos) break;
            if (runs.compare(q, std::strlen(Runs::kFieldOpen), Runs::kFieldOpen) == 0) {
                // Copies the field's opening <w:r>, 5 characters, unchanged. Moving past it keeps
                // the next search from finding the same run again.
                out.append(runs, p, q + 5 - p);
                p = q + 5;
                continue;
            }
            out.append(runs, p, q - p);
            // Replaces the label's <w:r> with one that carries properties; skipping 5 characters
            // leaves the copy to go on at its <w:t>.
            out += "<w:r><w:rPr>" + rpr + "</w:rPr>";
            p = q + 5;
        }
        // The rest after the last opening, which includes the last run's text and closing tags.
        out.append(runs, p, std::string::npos);
        m_body += "<w:p><w:pPr>" + std::string(center ? "<w:jc w:val=\"center\"/>" : "") +
                  "<w:spacing w:before=\"60\" w:after=\"60\"/></w:pPr>" + out + "</w:p>";
    }
    // Heading1 is a style id that word/styles.xml in the parts folder must define, as the heading
    // carries no formatting of its own.
    void Heading(const std::string& text) {
        m_body +=
            "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t "
            "xml:space=\"preserve\">" +
            XmlEscapeUtf8(text) + "</w:t></w:r></w:p>";
    }
    // A table of the report style: widths in twips (sum 9854), a header row, body rows.
    void Table(const std::vector<int>& widths, const std::vector<std::string>& head,
               const std::vector<std::vector<Runs>>& rows) {
        // The fixed layout keeps the given widths however long a filled-in value is. Style id 17
        // also has to come from word/styles.xml.
        m_body +=
            "<w:tbl><w:tblPr><w:tblStyle w:val=\"17\"/><w:tblW w:w=\"9854\" "
            "w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
        for (int w : widths) m_body += "<w:gridCol w:w=\"" + N(w) + "\"/>";
        m_body += "</w:tblGrid>";
        std::vector<Runs> h;
        for (const auto& t : head) h.push_back(L(t));
        // Headings become labels first, so that the same Row writes both kinds of row.
        Row(widths, h, true);
        for (const auto& r : rows) Row(widths, r, false);
        m_body += "</w:tbl>";
        // An empty paragraph keeps two successive tables apart; Word would otherwise show them as
        // one.
        Para(L(""));
    }
    // Closes the body with an A4 page in twips. Its width of 11906 less the side margins 1202 and
    // 850 leaves 9854, the width of the tables, so a change of margins means new column widths
    // too.
    std::string Text() const {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
               "main\"><w:body>" +
               m_body +
               "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" "
               "w:right=\"850\" w:bottom=\"1134\" w:left=\"1202\" w:header=\"708\" "
               "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>\n";
    }

  private:
    // Headings bold and a size below the body's, so that their longest words fit a cell whole.
    static constexpr const char* kHeadRunProps =
        "<w:rPr><w:b/><w:bCs/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr>";
    void Row(const std::vector<int>& widths, const std::vector<Runs>& cells, bool head) {
        m_body += "<w:tr>";
        // Stops at the shorter list, so a cell without a width is dropped silently. Each column
        // list must therefore match its header and its rows.
        for (size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
            m_body += "<w:tc><w:tcPr><w:tcW w:w=\"" + N(widths[i]) +
                      "\" w:type=\"dxa\"/><w:vAlign w:val=\"center\"/></w:tcPr><w:p><w:pPr>"
                      "<w:jc w:val=\"center\"/></w:pPr>";
            std::string runs = cells[i].xml;
            if (head) {
                size_t p = 0;
                while ((p = runs.find("<w:r>", p)) != std::string::npos) {
                    // Properties must stand first inside a run, hence the insertion right after
                    // its opening. Stepping over that opening lets the search advance; the
                    // inserted <w:rPr> doesn't match <w:r>.
                    runs.insert(p + 5, kHeadRunProps);
                    p += 5;
                }
            }
            m_body += runs + "</w:p></w:tc>";
        }
        m_body += "</w:tr>";
    }
    std::string m_body;
};

const char* const kPhase[3] = {"A", "B", "C"};

// Lays out the numbers that the voltage statistics write under the same prefix, five per phase.
// Phase B starts at 5: largest under 5, its limit 6, share of time 7, largest over 8, its limit 9.
// The share is printed last, so the columns don't follow the numbering.
void DeviationTable(Doc& d, const std::string& p, const std::string& title) {
    d.Para(L(title), true);
    std::vector<std::vector<Runs>> rows;
    for (int ph = 0; ph < 3; ++ph) {
        const int b = 5 * ph;
        rows.push_back({L(kPhase[ph]), F(p + N(b)), F(p + N(b + 1)), F(p + N(b + 3)),
                        F(p + N(b + 4)), F(p + N(b + 2))});
    }
    d.Table({1354, 1700, 1700, 1700, 1700, 1700},
            {"Фаза", "δU(−) наиб., %", "Норма δU(−), %", "δU(+) наиб., %", "Норма δU(+), %",
             "Время за нормой, %"},
            rows);
}

// Writes the whole report in page order. The field tags are the link to the statistics code, which
// sets values under the same names; a tag changed on one side only is left without its value.
// minMax changes the title, adds the load intervals and selects the voltage tables.
std::string Document(bool minMax) {
    Doc d;
    d.Para(L("ИСПЫТАТЕЛЬНАЯ ЛАБОРАТОРИЯ"), true, true, 24);
    d.Para(F("lname").L(" (").F("lsname").L(")"), true, true);
    d.Para(L("Адрес: ").F("laddr"), false, true);
    d.Para(L("Телефон, факс: ").F("ltel").L("; эл. почта: ").F("lmail"), false, true);
    d.Para(L("Аттестат аккредитации № ")
               .F("lakrnum")
               .L(" от ")
               .F("lakrdate")
               .L(", действителен до ")
               .F("lakrlen"),
           false, true);
    d.Para(L("УТВЕРЖДАЮ: ").F("lboss"));
    d.Para(L("Дата утверждения: ").F("lbossdate"));
    d.Para(L("ПРОТОКОЛ ИСПЫТАНИЙ № ").F("lnum").L(" от ").F("ldate"), true, true, 26);
    d.Para(L(minMax ? "электрической энергии по показателям качества (ГОСТ 32144-2013) с "
                      "учетом интервалов наибольших и наименьших нагрузок"
                    : "электрической энергии по показателям качества (ГОСТ 32144-2013)"),
           true, true);

    d.Heading("1. Сведения об объекте испытаний");
    d.Para(L("Электрическая сеть: ").F("netname"));
    d.Para(L("Заказчик: ").F("corg"));
    d.Para(L("Юридический адрес заказчика: ").F("caddr"));
    d.Para(L("Точка контроля: ").F("tpoint"));
    d.Para(L("Адрес точки контроля: ").F("tpointaddr"));
    d.Para(L("Центр питания: ").F("tpointpwr"));
    // No label puts a blank between the date and time fields or before "по", so a value that needs
    // one has to carry it itself.
    d.Para(L("Период испытаний: с ").F("tbdate").F("tbtime").L("по ").F("tedate").F("tetime"));

    d.Heading("2. Средства измерений");
    {
        std::vector<std::vector<Runs>> rows;
        for (int k = 1; k <= 4; ++k)
            rows.push_back({L(N(k)), F("siname" + N(k)), F("sitype" + N(k)), F("sinum" + N(k)),
                            F("sipov" + N(k))});
        d.Table({554, 3100, 2000, 2000, 2200},
                {"№", "Наименование", "Тип", "Заводской номер", "Сведения о поверке"}, rows);
    }

    d.Heading("3. Условия испытаний");
    {
        const char* names[5] = {"Температура воздуха, °C", "Атмосферное давление, кПа",
                                "Относительная влажность, %", "Напряжение питания, В",
                                "Частота питания, Гц"};
        // Middle part of the tags: "hu" gives thumin and thumax for the measured range, whumin and
        // whumax for the working range. The order must follow names, as both are read with the
        // same index.
        const char* q[5] = {"t", "p", "hu", "v", "f"};
        std::vector<std::vector<Runs>> rows;
        for (int j = 0; j < 5; ++j) {
            const std::string s = q[j];
            rows.push_back({L(names[j]), F("t" + s + "min"), F("t" + s + "max"), F("w" + s + "min"),
                            F("w" + s + "max")});
        }
        d.Table({2854, 1750, 1750, 1750, 1750},
                {"Величина", "Измерено, от", "Измерено, до", "Рабочий диапазон, от",
                 "Рабочий диапазон, до"},
                rows);
    }

    if (minMax) {
        d.Heading("4. Интервалы наибольших нагрузок");
        std::vector<std::vector<Runs>> rows;
        // The printed number starts at 1 but the tags at 0: interval 1 is tmaxb0 and tmaxe0.
        for (int i = 0; i < 4; ++i)
            rows.push_back({L(N(i + 1)), F("tmaxb" + N(i)), F("tmaxe" + N(i))});
        d.Table({1854, 4000, 4000}, {"№", "Начало", "Окончание"}, rows);
    }

    d.Heading("Заключение по результатам испытаний");
    {
        // Each row pairs a printed indicator with the field of its verdict, so a new indicator
        // needs one more entry and a larger array size.
        const std::pair<const char*, const char*> v[9] = {
            {"Отрицательное отклонение напряжения δU(−)", "resultdum"},
            {"Положительное отклонение напряжения δU(+)", "resultdup"},
            {"Отклонение частоты Δf", "resultdf"},
            {"Коэффициент несимметрии по обратной последовательности K2U", "resultk2"},
            {"Коэффициент несимметрии по нулевой последовательности K0U", "resultk0"},
            {"Суммарный коэффициент гармонических составляющих KU", "resultku"},
            {"Коэффициенты гармонических составляющих KU(n)", "resultkun"},
            {"Кратковременная доза фликера Pst", "resultpst"},
            {"Длительная доза фликера Plt", "resultplt"}};
        std::vector<std::vector<Runs>> rows;
        for (const auto& r : v) rows.push_back({L(r.first), F(r.second)});
        rows.push_back({L("Примечание"), F("empty")});
        d.Table({6354, 3500}, {"Показатель", "Соответствие ГОСТ 32144-2013"}, rows);
    }

    d.Heading("Отклонение напряжения");
    // The same split as in CalcVoltageDeviation: this template suits a report with m_minMaxLoad
    // set, the other one without it. Mixing them would show prefixes that were not written.
    if (minMax) {
        DeviationTable(d, "duma", "Интервалы наибольших нагрузок");
        DeviationTable(d, "dumi", "Интервалы наименьших нагрузок");
    } else {
        DeviationTable(d, "duf", "Весь период испытаний");
    }
    // One field serves both variants, since the voltage statistics write dufn whichever load they
    // ran for.
    d.Para(L("Погрешность измерения, %: ").F("dufn"));

    d.Heading("Отклонение частоты");
    // Five numbers per row, 0 to 4 for 95 % and 5 to 9 for 100 %, with the share of time (2 and 7)
    // moved to the last column as in the voltage tables.
    d.Table({1254, 1720, 1720, 1720, 1720, 1720},
            {"Время", "Нижнее значение, Гц", "Нижняя норма, Гц", "Верхнее значение, Гц",
             "Верхняя норма, Гц", "Время за нормами, %"},
            {{L("95 %"), F("df0"), F("df1"), F("df3"), F("df4"), F("df2")},
             {L("100 %"), F("df5"), F("df6"), F("df8"), F("df9"), F("df7")}});
    d.Para(L("Погрешность измерения, Гц: ").F("dfn"));

    // Widths and headings shared by the unbalance and total harmonic tables, whose rows both have
    // a label and six numbers.
    const std::vector<int> w7 = {1600, 1554, 1200, 1300, 1700, 1200, 1300};
    const std::vector<std::string> h7 = {"Показатель",
                                         "95 % значение",
                                         "Норма 95 %",
                                         "Время за нормой 95 %, %",
                                         "Наибольшее",
                                         "Норма 100 %",
                                         "Время за нормой 100 %, %"};
    d.Heading("Несимметрия напряжений");
    // The digit after the prefix is the position in Unbalance: k20 is item 0 of k2, the 95 %
    // value, followed by its limit, share, largest value, 100 % limit and share.
    d.Table(w7, h7,
            {{L("K2U, %"), F("k20"), F("k21"), F("k22"), F("k23"), F("k24"), F("k25")},
             {L("K0U, %"), F("k00"), F("k01"), F("k02"), F("k03"), F("k04"), F("k05")}});
    d.Para(L("Погрешность измерения K2U, %: ").F("k2n").L("; K0U, %: ").F("k0n"));

    d.Heading("Суммарный коэффициент гармонических составляющих напряжения");
    {
        std::vector<std::vector<Runs>> rows;
        for (int p = 0; p < 3; ++p) {
            std::vector<Runs> r = {L(std::string("KU, фаза ") + kPhase[p] + ", %")};
            // Six numbers per phase in one running sequence: phase A has ku0 to ku5, phase C
            // starts at ku12.
            for (int k = 0; k < 6; ++k) r.push_back(F("ku" + N(6 * p + k)));
            rows.push_back(r);
        }
        d.Table(w7, h7, rows);
    }
    d.Para(L("Погрешность измерения, %: ").F("kun"));

    d.Heading("Доза фликера");
    // Items 0 to 2 are the phases; item 3 is the single limit shown for all of them.
    d.Table({2854, 1750, 1750, 1750, 1750}, {"Показатель", "Фаза A", "Фаза B", "Фаза C", "Норма"},
            {{L("Pst, наибольшее"), F("pst0"), F("pst1"), F("pst2"), F("pst3")},
             {L("Plt, наибольшее"), F("plt0"), F("plt1"), F("plt2"), F("plt3")}});
    d.Para(L("Погрешность Pst: ")
               .F("pstn")
               .L(", ")
               .F("pstd")
               .L("; Plt: ")
               .F("pltn")
               .L(", ")
               .F("pltd"));

    // Lower-case letters for the tags, while kPhase gives the capitals that are printed; both
    // lists must keep the same phase order.
    const char* letters[3] = {"a", "b", "c"};
    for (int p = 0; p < 3; ++p) {
        d.Heading(std::string("Коэффициенты гармонических составляющих напряжения, фаза ") +
                  kPhase[p]);
        const std::string l = letters[p];
        std::vector<std::vector<Runs>> rows;
        // The order is appended straight after the phase letter without padding: phase b, order 7
        // gives k95b7 for the value and k95nb7 for its limit.
        for (int h = 2; h <= 40; ++h)
            rows.push_back({L(N(h)), F("k95" + l + N(h)), F("k100" + l + N(h)), F("kt1" + l + N(h)),
                            F("kt2" + l + N(h)), F("k95n" + l + N(h)), F("k100n" + l + N(h))});
        d.Table({1054, 1450, 1450, 1500, 1500, 1450, 1450},
                {"n", "KU(n) 95 %, %", "KU(n) наиб., %", "Время за нормой 95 %, %",
                 "Время за нормой 100 %, %", "Норма 95 %, %", "Норма 100 %, %"},
                rows);
        d.Para(L("Погрешность измерения, %: ").F("k" + l + "n").L("; ").F("k" + l + "d"));
    }

    d.Heading("Коэффициенты интергармонических составляющих напряжения");
    {
        std::vector<std::vector<Runs>> rows;
        // Matches CalcInterharmonicsPhase, which writes its 39 columns as numbers 2 to 40, such as
        // kia2 for the first column of phase A.
        for (int h = 2; h <= 40; ++h)
            rows.push_back({L(N(h)), F("kia" + N(h)), F("kib" + N(h)), F("kic" + N(h))});
        d.Table({1954, 2600, 2650, 2650},
                {"Подгруппа", "Фаза A, наиб., %", "Фаза B, наиб., %", "Фаза C, наиб., %"}, rows);
    }

    const std::vector<int> w8 = {1954, 1300, 1300, 1300, 1300, 1350, 1350};
    // The first heading is left empty because the dip and overvoltage tables share the duration
    // columns but name their first column differently. Each fills it in on its own copy.
    const std::vector<std::string> dur = {"",      "0,01–0,2 с", "0,2–0,5 с", "0,5–1 с",
                                          "1–5 с", "5–20 с",     "20–60 с"};
    d.Heading("Провалы напряжения");
    {
        const char* r[5] = {"90 > U ≥ 85 %", "85 > U ≥ 70 %", "70 > U ≥ 40 %", "40 > U ≥ 10 %",
                            "10 > U ≥ 0 %"};
        std::vector<std::vector<Runs>> rows;
        for (int row = 0; row < 5; ++row) {
            std::vector<Runs> cells = {L(r[row])};
            // Cells are numbered along the rows, six durations each: the third row's fourth cell
            // is 3 + 6 * 2, dp15. Five rows use dp0 to dp29.
            for (int col = 0; col < 6; ++col) cells.push_back(F("dp" + N(col + 6 * row)));
            rows.push_back(cells);
        }
        std::vector<std::string> head = dur;
        head[0] = "Остаточное напряжение";
        d.Table(w8, head, rows);
        d.Para(L("Погрешность измерения, %: ").F("dpn"));
    }
    d.Heading("Перенапряжения");
    {
        const char* r[4] = {"110 < U ≤ 120 %", "120 < U ≤ 140 %", "140 < U ≤ 160 %",
                            "160 < U ≤ 180 %"};
        std::vector<std::vector<Runs>> rows;
        for (int row = 0; row < 4; ++row) {
            std::vector<Runs> cells = {L(r[row])};
            // The same numbering as for dips, but four rows end at sw23.
            for (int col = 0; col < 6; ++col) cells.push_back(F("sw" + N(col + 6 * row)));
            rows.push_back(cells);
        }
        std::vector<std::string> head = dur;
        head[0] = "Напряжение";
        d.Table(w8, head, rows);
        d.Para(L("Погрешность измерения, %: ").F("swn"));
    }
    d.Heading("Прерывания напряжения");
    {
        std::vector<Runs> cells;
        // Interruptions need only one row, as they are split by duration alone. Items 0 to 6 fill
        // it, and int7 below is the longest duration rather than an eighth class.
        for (int i = 0; i < 7; ++i) cells.push_back(F("int" + N(i)));
        d.Table({1404, 1400, 1400, 1400, 1400, 1400, 1450},
                {"до 0,5 с", "0,5–1 с", "1–5 с", "5–20 с", "20–60 с", "60–180 с", "более 180 с"},
                {cells});
        d.Para(L("Наибольшая длительность прерывания, мс: ").F("int7"));
        d.Para(L("Погрешность измерения, %: ").F("intn"));
    }
    d.Heading("Интервалы с маркированными данными по суткам");
    {
        std::vector<std::vector<Runs>> rows;
        // Five fields per day, the start, the end and three phases, so the third day has md10 to
        // md14. The table has a fixed seven rows.
        for (int day = 0; day < 7; ++day) {
            std::vector<Runs> cells;
            for (int k = 0; k < 5; ++k) cells.push_back(F("md" + N(5 * day + k)));
            rows.push_back(cells);
        }
        d.Table({2454, 2454, 1648, 1649, 1649},
                {"Начало суток", "Конец суток", "Фаза A, %", "Фаза B, %", "Фаза C, %"}, rows);
    }
    return d.Text();
}

// Reads a part whole in binary mode, so its bytes enter the package unchanged. Fails if the file
// can't be opened or gives fewer bytes than its length.
bool ReadPart(const wxString& dir, const wxString& name, std::string& out) {
    wxFFile f(dir + "/" + name, "rb");
    if (!f.IsOpened()) return false;
    const wxFileOffset n = f.Length();
    out.resize(static_cast<size_t>(n));
    // An empty file is a valid part, and there is nothing to read into the empty string.
    return n == 0 || f.Read(&out[0], out.size()) == out.size();
}

// Assembles the package in memory and writes to path only after every part is in and the archive
// is closed, so a missing part stops the build before the output file is touched. Failures to read
// a part or write the file are reported on stderr.
bool Build(const wxString& partsDir, const wxString& path, bool minMax) {
    // [Content_Types].xml first; word/document.xml not last, as packages from elsewhere may
    // have it, so the writer's reordering is always exercised.
    const char* const order[] = {"[Content_Types].xml", "_rels/.rels",
                                 "word/document.xml",   "word/_rels/document.xml.rels",
                                 "word/styles.xml",     "word/settings.xml",
                                 "docProps/core.xml",   "docProps/app.xml"};
    wxMemoryOutputStream mem;
    {
        // The inner block ends the zip stream's life before mem is read below.
        wxZipOutputStream zip(mem);
        // A fixed date for all entries keeps the build time out of the package, so a rebuild from
        // the same parts doesn't differ by its time stamps.
        const wxDateTime stamp(1, wxDateTime::Jan, 2024, 0, 0, 0);
        for (const char* name : order) {
            std::string data;
            // This part is generated, so a word/document.xml lying in the parts folder is ignored.
            if (std::string(name) == "word/document.xml")
                data = Document(minMax);
            else if (!ReadPart(partsDir, name, data)) {
                std::fprintf(stderr, "cannot read %s\n", name);
                return false;
            }
            // The zip stream takes ownership of the entry, so it must not be deleted here.
            if (!zip.PutNextEntry(new wxZipEntry(name, stamp)) ||
                !zip.WriteAll(data.data(), data.size()))
                return false;
        }
        // Close writes the zip's central directory; without it the bytes in mem would not be a
        // readable archive.
        if (!zip.Close()) return false;
    }
    // The size is final only now that the archive is closed.
    std::string bytes(mem.GetSize(), '\0');
    mem.CopyTo(&bytes[0], bytes.size());
    wxString error;
    if (!WriteWholeFile(path, bytes.data(), bytes.size(), &error)) {
        std::fprintf(stderr, "%s: %s\n", static_cast<const char*>(path.utf8_str()),
                     static_cast<const char*>(error.utf8_str()));
        return false;
    }
    return true;
}

}  // namespace

// Exit code 2 means wrong arguments or a failed wxWidgets start, 1 a template that couldn't be
// built, 0 both written.
int main(int argc, char** argv) {
    // Must live until main returns, as the file and stream classes used below rely on an
    // initialized library.
    wxInitializer init;
    if (!init.IsOk() || argc != 3) {
        std::fprintf(stderr, "usage: qel_make_templates <parts folder> <output folder>\n");
        return 2;
    }
    const wxString parts = wxString::FromUTF8(argv[1]);
    const wxString out = wxString::FromUTF8(argv[2]);
    // The full flag also creates missing parent folders and accepts a folder that is already
    // there.
    wxFileName::Mkdir(out, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // The plain template comes first; if the second build fails, this one stays in the output
    // folder.
    if (!Build(parts, out + "/rep_gost.docx", false)) return 1;
    if (!Build(parts, out + "/rep_gostmm.docx", true)) return 1;
    return 0;
}
