// A report run over a fixture log database: the context of a period, the recorded boxes and
// the printed texts of its rows.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "report/report_dictionary.h"
#include "report/report_messages.h"
#include "support/log_db_builder.h"
#include "support/readout_fixtures.h"
#include "support/test_support.h"

namespace qeltest {

class ReportDbTest : public testing::Test {
  protected:
    void SetUp() override { UseTz("UTC"); }
    void TearDown() override { m_tz.reset(); }
    // Switches the zone for the rest of the test; the zone the test found comes back after it.
    void UseTz(const char* tz) {
        m_tz.reset();
        m_tz.emplace(tz);
    }
    // A period of days from a local start; the dictionary built afresh.
    void Period(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int days = 1) {
        m_settings.m_start = wxDateTime(d, static_cast<wxDateTime::Month>(mo - 1), y, h, mi, s);
        m_settings.m_periodIndex = days - 1;
        m_settings.m_end = m_settings.m_start + wxDateSpan::Days(days);
        m_settings.m_dbFile = Db();
        for (auto& n : m_settings.m_norms)
            if (n.empty()) n = "10.0";
        for (auto& c : m_settings.m_corrections)
            if (c.empty()) c = "0";
        Rebuild();
    }
    void Rebuild() { BuildReportDictionary(m_ctx, m_settings); }
    std::string Db() const { return m_dir.file("log.db"); }
    std::string Text(const char* tag) {
        return PrintReportRow(*m_ctx.m_tags.at(tag)).utf8_string();
    }
    double Value(const char* tag) { return m_ctx.m_tags.at(tag)->m_value; }
    bool Fresh(const char* tag) {
        const ReportRow& r = *m_ctx.m_tags.at(tag);
        return r.m_kind == 0 && r.m_text == wxS(" #нет данных# ");
    }
    std::vector<std::string> Rows(const std::string& sql) { return SqlRows(Db(), sql); }

    TempDir m_dir;
    ReportSettings m_settings;
    ReportContext m_ctx;
    RecordingReportMessages m_boxes;

  private:
    std::optional<ScopedTz> m_tz;
};

}  // namespace qeltest
