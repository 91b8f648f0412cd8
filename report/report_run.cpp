// The report steps in order with their verdict rows.
#include "report/report_run.h"

#include "report/report_dictionary.h"
#include "report/report_stats.h"

const wchar_t* const kReportStepTexts[16] = {
    L"Обрабатывается: отклонение напряжения",
    L"Обрабатывается: отклонение частоты",
    L"Обрабатывается: коэффициент несимметрии по обратной последовательности",
    L"Обрабатывается: коэффициент несимметрии по нулевой последовательности",
    L"Обрабатывается: коэффициент искажения синусоидальности напряжения",
    L"Обрабатывается: коэффициенты гармонических составляющих напряжения L1",
    L"Обрабатывается: коэффициенты гармонических составляющих напряжения L2",
    L"Обрабатывается: коэффициенты гармонических составляющих напряжения L3",
    L"Обрабатывается: коэффициенты интергармонических составляющих напряжения",
    L"Обрабатывается: кратковременнная доза фликера",
    L"Обрабатывается: длительная доза фликера",
    L"Обрабатывается: перенапряжения",
    L"Обрабатывается: провалы напряжения",
    L"Обрабатывается: прерывания",
    L"Обрабатывается: маркеры посуточно",
    L"Обрабатывается: заполнение формы отчета",
};

namespace {

void Verdict(ReportContext& c, const char* tag, bool conforms) {
    auto it = c.m_tags.find(tag);
    if (it == c.m_tags.end()) return;
    it->second->m_kind = 0;
    it->second->m_text = conforms ? wxS("соответствует") : wxS("не соответствует");
}

}  // namespace

bool RunReportStatistics(ReportContext& c, ReportProgress* progress) {
    BuildMarkerTables(c);
    auto step = [&](int i) { return !progress || progress->Step(i, kReportStepTexts[i]); };

    if (!step(0)) return false;
    int under = 0, over = 0;
    const bool du = CalcVoltageDeviation(c, under, over);
    // No rows (or a failed query) leave both counters 0: that is no data, not conformity.
    if (du || under != 0 || over != 0) {
        Verdict(c, "resultdup", over == 0);
        Verdict(c, "resultdum", under == 0);
    }

    if (!step(1)) return false;
    Verdict(c, "resultdf", CalcFrequencyDeviation(c));
    if (!step(2)) return false;
    Verdict(c, "resultk2", CalcUnbalanceK2(c));
    if (!step(3)) return false;
    Verdict(c, "resultk0", CalcUnbalanceK0(c));
    if (!step(4)) return false;
    Verdict(c, "resultku", CalcThd(c));
    bool harmonics = true;
    for (int p = 0; p < 3; ++p) {
        if (!step(5 + p)) return false;
        harmonics = CalcHarmonicsPhase(p, c) && harmonics;
    }
    Verdict(c, "resultkun", harmonics);
    if (!step(8)) return false;
    CalcInterharmonics(c);
    // Nothing to judge leaves the verdict at "no data".
    bool noData = false;
    if (!step(9)) return false;
    const bool pst = CalcPst(c, &noData);
    if (!noData) Verdict(c, "resultpst", pst);
    if (!step(10)) return false;
    const bool plt = CalcPlt(c, &noData);
    if (!noData) Verdict(c, "resultplt", plt);
    if (!step(11)) return false;
    CountSwells(c);
    if (!step(12)) return false;
    CountDips(c);
    if (!step(13)) return false;
    CountInterruptions(c);
    if (!step(14)) return false;
    CalcDailyMarkers(c);
    return true;
}

std::map<wxString, wxString> ComputeReportTexts(const wxString& dbPath,
                                                const ReportSettings& settings) {
    std::map<wxString, wxString> out;
    if (settings.m_periodIndex < 0 || settings.m_periodIndex > 6 || settings.m_voltageClass < 0 ||
        settings.m_voltageClass > 3 || !settings.m_start.IsValid() || !settings.m_end.IsValid())
        return out;
    ReportSettings s = settings;
    s.m_dbFile = dbPath;
    ReportContext c;
    BuildReportDictionary(c, s);
    RunReportStatistics(c, nullptr);
    for (int i = 0; i < kReportTagCount; ++i) out[c.m_rows[i].m_tag] = PrintReportRow(c.m_rows[i]);
    return out;
}
