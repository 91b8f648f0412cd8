// The report wizard: four form pages over the texts of ReportSettings and the file page.
#pragma once

#include <wx/wizard.h>

struct ReportSettings;
class DeviceLink;

class REPTitlePage : public wxWizardPageSimple {
  public:
    REPTitlePage(wxWizard* parent, ReportSettings* settings, const wxBitmap& bitmap);
};

class REPPage1Page : public wxWizardPageSimple {
  public:
    REPPage1Page(wxWizard* parent, ReportSettings* settings, const wxBitmap& bitmap);
};

class REPPage2Page : public wxWizardPageSimple {
  public:
    REPPage2Page(wxWizard* parent, ReportSettings* settings, const wxBitmap& bitmap);
};

class REPPage3Page : public wxWizardPageSimple {
  public:
    REPPage3Page(wxWizard* parent, ReportSettings* settings, const wxBitmap& bitmap);
};

class REP_ExpWizard : public wxWizard {
  public:
    // size is not used: the wizard's size follows from its pages.
    REP_ExpWizard(wxWindow* parent, DeviceLink* device, ReportSettings* settings, int id,
                  const wxString& title, const wxBitmap& bitmap, const wxPoint& pos,
                  const wxSize& size, long style);
    ~REP_ExpWizard() override;

    REPTitlePage* m_firstPage = nullptr;
    DeviceLink* m_device;
    ReportSettings* m_settings;
};
