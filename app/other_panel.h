// OtherPanel: the second page of the main window, "Дополнительные параметры": per-phase
// powers and energy counters, one row per family, one column per phase.
#pragma once

#include <vector>

#include <wx/panel.h>

#include "app/poll_page.h"
#include "app/scrolled_page.h"

class DeviceLink;
class wxStaticText;

class OtherPanel : public ScrolledPage, public PollPage {
  public:
    enum { kRowCount = 9 };  // the header row, then the eight families

    OtherPanel(wxWindow* parent, DeviceLink* device);
    ~OtherPanel() override;

    void UpdateValues() override;
    void ClearValues() override;

    // Cells of a row: the name (or the header's first cell) first, then L1, L2, L3.
    const std::vector<wxStaticText*>& Row(int row) const { return m_rows[row]; }

    std::vector<wxStaticText*> m_rows[kRowCount];
    DeviceLink* m_device = nullptr;
    std::vector<int32_t> m_phaseParams;  // family-head rows in row order
};
