// The mode choice of the configuration commands.
#include "config/qel_cfg_dialog.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/sizer.h>

#include "config/config_pictures.h"
#include "device/ui/escape_close.h"
#include "device/ui/font_scale.h"

namespace {

struct ModeButton {
    int mode;
    const wchar_t* label;
};

// The order sets both the order on screen and the index shared with m_buttonIds, which
// OnModeButton uses to find the mode.
const ModeButton kModeButtons[3] = {
    {kModeSimple, L" Упрощенный режим "},
    {kModeFull, L" Полный режим "},
    {kModeReport, L" Модифицированный отчет "},
};

}  // namespace

QelCfgDialog::QelCfgDialog(wxWindow* parent, int* mode, wxWindowID id, const wxString& title,
                           const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")), m_mode(mode) {
    const wxBitmap picture(mode_button_xpm);
    wxButton* buttons[3];
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new wxButton(this, wxID_ANY, kModeButtons[i].label, wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
        buttons[i]->SetBitmap(picture, wxLEFT);
        // *m_mode is still the mask here: a mask equal to kModeFull greys out the full mode
        // button. It must be read before a click, which overwrites it.
        if (*m_mode & kModeButtons[i].mode) buttons[i]->Disable();
    }
    const wxFont font = qel::LargerFont(buttons[0]->GetFont());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (int i = 0; i < 3; ++i) {
        buttons[i]->SetFont(font);
        sizer->Add(buttons[i], 0, wxALL | wxEXPAND, 3);
        // The buttons are made with wxID_ANY, so their ids are known only after creation.
        m_buttonIds[i] = buttons[i]->GetId();
        Bind(wxEVT_BUTTON, &QelCfgDialog::OnModeButton, this, m_buttonIds[i]);
    }
    SetSizerAndFit(sizer);
    Centre(wxBOTH);
    // With no cancel button wxDialog has nothing to map Escape to; it ends as the close box does.
    qel::EscapeClosesLikeCloseBox(this);
}

QelCfgDialog::~QelCfgDialog() = default;

// Replaces the mask with the clicked button's mode. When the dialog is closed in another way the
// mask stays in place, so a caller must see wxID_OK before reading a mode. The pointer has to stay
// valid while the dialog is open.
void QelCfgDialog::OnModeButton(wxCommandEvent& event) {
    *m_mode = 0;
    for (int i = 0; i < 3; ++i)
        if (event.GetId() == m_buttonIds[i]) *m_mode = kModeButtons[i].mode;
    EndModal(wxID_OK);
}
