// The installed report message seam and its default.
#include "report/report_messages.h"

#include <cstdio>

namespace {

class StderrMessages : public ReportMessages {
  public:
    int Message(const wxString& text, const wxString& caption, long style) override {
        std::fprintf(stderr, "%s: %s\n", caption.utf8_str().data(), text.utf8_str().data());
        return (style & wxOK) ? wxOK : wxNO;
    }
};

StderrMessages g_default;
ReportMessages* g_messages = nullptr;

}  // namespace

ReportMessages& GetReportMessages() { return g_messages ? *g_messages : g_default; }

// The result is null when the default was in force, so handing it back restores exactly that
// state. Ownership stays with the caller, and nested installs must be undone in reverse order, as
// scoped RecordingReportMessages objects do.
ReportMessages* SetReportMessages(ReportMessages* messages) {
    ReportMessages* old = g_messages;
    g_messages = messages;
    return old;
}

int ReportMessage(const wxString& text, const wxString& caption, long style) {
    return GetReportMessages().Message(text, caption, style);
}
