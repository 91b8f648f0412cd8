// The report steps in order with their verdict rows.
#include "report/report_run.h"

#include "report/report_dictionary.h"
#include "report/report_stats.h"

// The index is the step number. RunReportStatistics announces 0 to 14; ReportClosingMessage lists
// failed steps from the same texts with kStepPrefix cut off, so a text has to begin with that
// prefix.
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

const wchar_t* const kReportMarkersFailedText =
    L"Ошибка построения отчета: не построены таблицы маркеров в файле БД, отчет не сформирован!";

namespace {

const wchar_t* const kStepPrefix = L"Обрабатывается: ";

void Verdict(ReportContext& c, const char* tag, bool conforms) {
    // find is used because operator[] would add a null entry for an unknown tag; such a verdict is
    // dropped.
    auto it = c.m_tags.find(tag);
    if (it == c.m_tags.end()) return;
    it->second->m_kind = 0;
    it->second->m_text = conforms ? wxS("соответствует") : wxS("не соответствует");
}

}  // namespace

// The gravest outcome wins: no marker tables, then docxResult 1, then failed steps, then a run
// without a verdict. A run with both failed steps and no verdicts thus reports the steps.
wxString ReportClosingMessage(const ReportRunOutcome& o, int docxResult) {
    if (o.markersFailed) return kReportMarkersFailedText;
    if (docxResult == 1) return wxS("Ошибка построения отчета!");
    if (!o.failedSteps.empty()) {
        wxString text = wxS("Построение отчета завершено с ошибками! Шаги с ошибками:");
        for (int step : o.failedSteps) {
            if (step < 0 || step > 15) continue;
            wxString name = kReportStepTexts[step];
            // On a match StartsWith puts the rest of the text into name; otherwise name stays
            // whole.
            name.StartsWith(kStepPrefix, &name);
            text += "\n" + name;
        }
        return text;
    }
    if (o.verdicts == 0)
        return wxS("Построение отчета завершено: в выбранном периоде нет данных измерений!");
    return wxS("Построение отчета успешно завершено!");
}

bool RunReportStatistics(ReportContext& c, ReportProgress* progress, ReportRunOutcome* outcome) {
    ReportRunOutcome local;
    ReportRunOutcome& o = outcome ? *outcome : local;
    // A reused outcome must not carry over an earlier run's steps or verdict count.
    o = ReportRunOutcome();
    // Every statistic reads the flags these tables set: without them nothing is judged.
    if (!BuildMarkerTables(c)) {
        o.markersFailed = true;
        return false;
    }
    int errors = c.m_dbErrors;
    // Announces step i; the one before it is failed when it counted a database error.
    auto step = [&](int i) {
        // If the count goes from 0 to 1 during step 5, step(6) adds 5 to failedSteps. This comes
        // before the abort check, so a stopped run still lists it.
        if (i > 0 && c.m_dbErrors != errors) o.failedSteps.push_back(i - 1);
        errors = c.m_dbErrors;
        if (progress && !progress->Step(i, kReportStepTexts[i])) {
            o.aborted = true;
            return false;
        }
        return true;
    };
    // No rows, or a database error in the step, leave a verdict at its no-data text.
    auto judged = [&](bool noData, int errorsBefore) {
        // errorsBefore is the count at the start of the judged work; for a single step that is
        // what step() left in errors.
        if (noData || c.m_dbErrors != errorsBefore) return false;
        ++o.verdicts;
        return true;
    };
    bool noData = false;

    if (!step(0)) return false;
    int under = 0, over = 0;
    CalcVoltageDeviation(c, under, over, &noData);
    if (judged(noData, errors)) {
        Verdict(c, "resultdup", over == 0);
        Verdict(c, "resultdum", under == 0);
        ++o.verdicts;  // two verdicts of one statistic
    }

    if (!step(1)) return false;
    bool r = CalcFrequencyDeviation(c, &noData);
    if (judged(noData, errors)) Verdict(c, "resultdf", r);
    if (!step(2)) return false;
    r = CalcUnbalanceK2(c, &noData);
    if (judged(noData, errors)) Verdict(c, "resultk2", r);
    if (!step(3)) return false;
    r = CalcUnbalanceK0(c, &noData);
    if (judged(noData, errors)) Verdict(c, "resultk0", r);
    if (!step(4)) return false;
    r = CalcThd(c, &noData);
    if (judged(noData, errors)) Verdict(c, "resultku", r);
    bool harmonics = true, noHarmonics = true;
    // step() moves errors on at each phase, so a failure in the first phase would be forgotten by
    // the third. This count spans all three; taken after CalcThd, it leaves a failure there out.
    const int harmonicErrors = c.m_dbErrors;
    for (int p = 0; p < 3; ++p) {
        if (!step(5 + p)) return false;
        // The call stands left of &&, so a phase is computed even when an earlier one did not
        // conform.
        harmonics = CalcHarmonicsPhase(p, c, &noData) && harmonics;
        // One phase with data is enough for a verdict.
        noHarmonics = noHarmonics && noData;
    }
    if (judged(noHarmonics, harmonicErrors)) Verdict(c, "resultkun", harmonics);
    if (!step(8)) return false;
    CalcInterharmonics(c);
    if (!step(9)) return false;
    r = CalcPst(c, &noData);
    if (judged(noData, errors)) Verdict(c, "resultpst", r);
    if (!step(10)) return false;
    r = CalcPlt(c, &noData);
    if (judged(noData, errors)) Verdict(c, "resultplt", r);
    if (!step(11)) return false;
    CountSwells(c);
    if (!step(12)) return false;
    CountDips(c);
    if (!step(13)) return false;
    CountInterruptions(c);
    if (!step(14)) return false;
    CalcDailyMarkers(c);
    // No later step() call follows to record a failure of the last step.
    if (c.m_dbErrors != errors) o.failedSteps.push_back(14);
    return true;
}

std::map<wxString, wxString> ComputeReportTexts(const wxString& dbPath,
                                                const ReportSettings& settings) {
    std::map<wxString, wxString> out;
    // Indexes 0 to 6 are one to seven days. Settings outside the ranges, or without both times,
    // give an empty map and the database is not touched.
    if (settings.m_periodIndex < 0 || settings.m_periodIndex > 6 || settings.m_voltageClass < 0 ||
        settings.m_voltageClass > 3 || !settings.m_start.IsValid() || !settings.m_end.IsValid())
        return out;
    ReportSettings s = settings;
    s.m_dbFile = dbPath;
    ReportContext c;
    BuildReportDictionary(c, s);
    // The result is not needed: rows left unfilled by a failed run still print their no-data text.
    RunReportStatistics(c, nullptr);
    for (int i = 0; i < kReportTagCount; ++i) out[c.m_rows[i].m_tag] = PrintReportRow(c.m_rows[i]);
    return out;
}
