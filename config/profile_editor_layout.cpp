// Shared rows of the profile editors.
#include "config/profile_editor_layout.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treelist.h>

#include "config/reg_list_editor.h"
#include "device/ui/font_scale.h"

// Builds the rows that the profile dialogs share and connects their buttons to the list editor.
// The rows go into top in screen order: commands, headings, tree and list, then the move buttons.
// The editor's controls must already exist, and the caller adds its own rows and sets the sizer
// afterwards. The returned font lets those rows match the headings.
ProfileEditorRows AddProfileEditorRows(wxDialog* dialog, wxSizer* top, RegListEditor& editor,
                                       wxWindow* headerExtra, const wxString& clearLabel) {
    ProfileEditorRows rows;
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    rows.clear = new wxButton(dialog, wxID_ANY, clearLabel);
    rows.save = new wxButton(dialog, wxID_ANY, wxS("Сохранить в файл"));
    rows.load = new wxButton(dialog, wxID_ANY, wxS("Загрузить из файла"));
    // These two need no binding here: wxDialog handles the standard ids, and OK closes the dialog
    // only after validation and transfer succeed.
    auto* ok = new wxButton(dialog, wxID_OK, wxS("Применить"));
    auto* cancel = new wxButton(dialog, wxID_CANCEL, wxS("Отмена"));
    ok->SetDefault();
    for (wxButton* b : {rows.clear, rows.save, rows.load, ok, cancel}) buttons->Add(b, 0, wxALL, 3);
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 3);

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    auto* available = new wxStaticText(dialog, wxID_ANY, wxS("Доступные параметры"));
    rows.bigFont = qel::LargerFont(available->GetFont());
    available->SetFont(rows.bigFont);
    auto* registered = new wxStaticText(dialog, wxID_ANY, wxS("Регистрируемые параметры"));
    registered->SetFont(rows.bigFont);
    auto* left = new wxBoxSizer(wxHORIZONTAL);
    left->Add(available, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    auto* right = new wxBoxSizer(wxHORIZONTAL);
    right->Add(registered, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    right->AddStretchSpacer();
    if (headerExtra) {
        headerExtra->SetFont(rows.bigFont);
        right->Add(headerExtra, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    }
    header->Add(left, 1, wxEXPAND);
    // Leaves the add button's width plus its 3-pixel border on both sides, so the headings line up
    // with the columns below. A button 75 wide gives a gap of 81.
    header->AddSpacer(editor.m_addButton->GetBestSize().GetWidth() + 6);
    header->Add(right, 1, wxEXPAND);
    top->Add(header, 0, wxEXPAND | wxLEFT | wxRIGHT, 3);

    // Equal halves: without a minimum the list's best width (its wide columns) squeezes the tree.
    editor.m_paramTree->SetMinSize(dialog->FromDIP(wxSize(200, 150)));
    editor.m_regList->SetMinSize(dialog->FromDIP(wxSize(200, 150)));
    auto* main = new wxBoxSizer(wxHORIZONTAL);
    main->Add(editor.m_paramTree, 1, wxEXPAND | wxALL, 3);
    main->Add(editor.m_addButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    main->Add(editor.m_regList, 1, wxEXPAND | wxALL, 3);
    // The only shared row with a stretch factor, so it takes the spare height.
    top->Add(main, 1, wxEXPAND | wxLEFT | wxRIGHT, 3);

    auto* moves = new wxBoxSizer(wxHORIZONTAL);
    moves->AddStretchSpacer();
    for (wxButton* b : {editor.m_upButton, editor.m_downButton, editor.m_removeButton})
        moves->Add(b, 0, wxALL, 3);
    top->Add(moves, 0, wxEXPAND | wxLEFT | wxRIGHT, 3);

    editor.BindButtons();
    // The handlers keep a reference to the editor, which must therefore live as long as these
    // buttons can send events.
    rows.clear->Bind(wxEVT_BUTTON, [&editor](wxCommandEvent&) { editor.OnClear(); });
    rows.save->Bind(wxEVT_BUTTON, [&editor](wxCommandEvent&) { editor.OnSaveProfile(); });
    rows.load->Bind(wxEVT_BUTTON, [&editor](wxCommandEvent&) { editor.OnLoadProfile(); });
    return rows;
}
