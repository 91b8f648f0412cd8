// The update dialog of qelupdate.
#include "updater/my_frame.h"

#include "device/ui/escape_close.h"
#include "device/ui/number_entry.h"
#include "device/ui/spin_text.h"
#include "updater/update_prompt.h"
#include "updater/update_sequence.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

namespace {

// The layout asks for 60 and 80 pixel spin controls; where the toolkit's spin control needs
// more to show its digits and arrows (GTK 3), it gets the width it needs.
void FitSpinWidth(wxSpinCtrl* c, int width, const wxString& widest) {
    // Two digits to spare: the toolkit's own frame is not in its text-size estimate.
    int need = c->GetSizeFromTextSize(c->GetTextExtent(widest + "00").x).x;
    // The requested width is a floor: a 60 stays 60 when the estimate is 55 and becomes 72 when
    // the estimate is 72.
    if (need > width) width = need;
    // The minimum size keeps the sizer from laying the control out narrower than its digits need;
    // -1 leaves the height to the control.
    c->SetMinSize(wxSize(width, -1));
    c->SetSize(wxSize(width, -1));
}

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

// A spin control as a number field: the text stays as typed and shows at once when it is not a
// number of the control's range.
void WatchSpin(wxSpinCtrl* spin) {
    KeepSpinTextAsTyped(spin);
    // The lambda holds the control's pointer by value and is bound to that same control, so the
    // handler cannot outlive the pointer it uses.
    spin->Bind(wxEVT_TEXT, [spin](wxCommandEvent& e) {
        // Skip lets the event go on to the control's other handlers, which would otherwise miss
        // each change of the text.
        e.Skip();
        NumberRule rule;
        if (SpinNumberRule(spin, &rule))
            MarkNumberField(spin, !ReadTypedNumber(spin->GetTextValue(), rule), rule);
    });
}

// Connects RunUpdate to the dialog: log lines go to the log box, errors to a message with the
// dialog as parent. The frame is borrowed, not owned; OnUpdate keeps the sink on its stack, so it
// is gone before the frame is.
class DialogSink : public UpdateSink {
  public:
    explicit DialogSink(MyFrame* frame) : m_frame(frame) {}
    void Log(const wxString& line) override { m_frame->AppendLog(line); }
    void Error(const wxString& text, const wxString& caption) override {
        GetUpdatePrompt().Message(m_frame, text, caption);
    }

  private:
    MyFrame* m_frame;
};

}  // namespace

// The controls are children of the dialog, which deletes them; the row sizers belong to top, and
// top belongs to the dialog after SetSizerAndFit. The order matters for the font, since controls
// take it from the dialog when they are created.
MyFrame::MyFrame(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog") {
    SetBackgroundColour(wxColour(213, 234, 240));
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    wxBoxSizer* row1 = new wxBoxSizer(wxHORIZONTAL);
    wxStaticText* ipLabel = new wxStaticText(this, wxID_ANY, U(" IP адрес : "));
    // The dialog takes the label's font enlarged; controls created after it inherit it.
    wxFont font = ipLabel->GetFont().Scaled(1.2f);
    SetFont(font);
    // The label was created before the dialog's font changed, so it is given the new font
    // directly.
    ipLabel->SetFont(font);
    row1->Add(ipLabel, 0, wxALIGN_CENTER | wxALL, 5);
    const int octets[4] = {192, 168, 12, 247};
    for (int i = 0; i < 4; ++i) {
        m_ip[i] = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxSP_ARROW_KEYS | wxALIGN_RIGHT, 0, 255, octets[i]);
        FitSpinWidth(m_ip[i], 60, "255");
        row1->Add(m_ip[i], 0, wxALIGN_CENTER | wxALL, 5);
    }
    row1->Add(new wxStaticText(this, wxID_ANY, U(" Порт : ")), 0, wxALIGN_CENTER | wxALL, 5);
    m_modbusPort = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS | wxALIGN_RIGHT, 0, 65535, 502);
    FitSpinWidth(m_modbusPort, 80, "65535");
    row1->Add(m_modbusPort, 0, wxALIGN_CENTER | wxALL, 5);
    top->Add(row1, 0, wxALIGN_CENTER | wxALL, 5);

    wxBoxSizer* row2 = new wxBoxSizer(wxHORIZONTAL);
    row2->Add(new wxStaticText(this, wxID_ANY, U(" TFTP Порт : ")), 0, wxALIGN_CENTER | wxALL, 5);
    m_tftpPort = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS | wxALIGN_RIGHT, 0, 65535, 69);
    FitSpinWidth(m_tftpPort, 80, "65535");
    row2->Add(m_tftpPort, 0, wxALIGN_CENTER | wxALL, 5);
    top->Add(row2, 0, wxALIGN_CENTER | wxALL, 5);

    wxButton* select = new wxButton(this, wxID_ANY, U("Выбор файла"));
    top->Add(select, 0, wxALIGN_CENTER | wxALL, 5);
    wxButton* update = new wxButton(this, wxID_ANY, U("Обновить"));
    top->Add(update, 0, wxALIGN_CENTER | wxALL, 5);

    m_log = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(500, 250),
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH, wxDefaultValidator, "text");
    m_log->AppendText(U("Установите IP адрес прибора QEL-500\n"));
    m_log->AppendText(U("Выберите файл с прошивкой \n"));
    m_log->AppendText(U("И нажмите Обновить... \n"));
    top->Add(m_log, 0, wxEXPAND | wxALL, 3);

    select->Bind(wxEVT_BUTTON, &MyFrame::OnSelectFile, this);
    update->Bind(wxEVT_BUTTON, &MyFrame::OnUpdate, this);

    // Watching starts once all six fields hold their starting values. A new number field has to be
    // added to this list and to the table in TakeNumberFields.
    for (wxSpinCtrl* spin : {m_ip[0], m_ip[1], m_ip[2], m_ip[3], m_modbusPort, m_tftpPort})
        WatchSpin(spin);

    // Fitting comes after the last Add because the dialog's size is computed from the sizer's
    // contents, and centring comes after fitting because it needs the final size.
    SetSizerAndFit(top);
    Centre();
    // No cancel button: Escape ends the program as the close box does.
    qel::EscapeClosesLikeCloseBox(this);
}

// Checks the fields in table order and stops at the first wrong one. Each port is stored as soon
// as it passes, but the address only after all six fields have: with a wrong TFTP port, modbusPort
// is already set while address is unchanged. The caller must therefore drop *params on false.
bool MyFrame::TakeNumberFields(UpdateParams* params) {
    int octets[4] = {};
    struct Field {
        wxSpinCtrl* spin;
        wxString name;
        int* value;
    };
    const Field fields[] = {{m_ip[0], U("IP адрес, октет 1"), &octets[0]},
                            {m_ip[1], U("IP адрес, октет 2"), &octets[1]},
                            {m_ip[2], U("IP адрес, октет 3"), &octets[2]},
                            {m_ip[3], U("IP адрес, октет 4"), &octets[3]},
                            {m_modbusPort, U("Порт"), &params->modbusPort},
                            {m_tftpPort, U("TFTP Порт"), &params->tftpPort}};
    for (const Field& f : fields) {
        NumberRule rule;
        SpinNumberRule(f.spin, &rule);
        // The typed text is judged instead of GetValue(), which can only return an int and so
        // cannot show that a field is empty or holds something like "12x".
        const wxString text = f.spin->GetTextValue();
        TypedNumber n;
        if (!ReadTypedNumber(text, rule, &n)) {
            MarkNumberField(f.spin, true, rule);
            GetUpdatePrompt().Message(this, NumberRefusalText(f.name, text, rule),
                                      U("Ошибка ввода"));
            // Focus is set after the message call, as a message window over the dialog would take
            // the focus away again.
            f.spin->SetFocus();
            return false;
        }
        *f.value = n.As<int>();
    }
    params->address = wxString::Format("%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
    return true;
}

// Builds the address from the controls' numeric values without checking the typed text, so it can
// differ from what TakeNumberFields stores while a field holds something that is not a number. The
// update itself uses the address from TakeNumberFields.
wxString MyFrame::DeviceAddress() const {
    return wxString::Format("%d.%d.%d.%d", m_ip[0]->GetValue(), m_ip[1]->GetValue(),
                            m_ip[2]->GetValue(), m_ip[3]->GetValue());
}

// Adds no line end of its own; the caller puts "\n" in the text, as OnSelectFile does.
void MyFrame::AppendLog(const wxString& text) {
    m_log->AppendText(text);
    m_log->Update();
}

void MyFrame::OnSelectFile(wxCommandEvent&) {
    // The chooser starts in the FW folder beside the executable, whatever the current directory
    // is.
    wxString dir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    dir += wxFileName::GetPathSeparator();
    dir += "FW";
    wxString path;
    if (!GetUpdatePrompt().ChooseFileToOpen(this, U("Выберите имя файла с прошивкой"), dir,
                                            "qel500-cm3", U("Файлы прошивки (*.bin)|*.bin"),
                                            "filedlg", &path))
        return;
    // Reached only when a file was picked, so cancelling the chooser keeps an earlier choice. The
    // flag is not cleared after an update, and pressing the update button again sends the same
    // file.
    m_firmwareFile = path;
    m_fileChosen = true;
    AppendLog(U("Файл прошивки : ") + path + "\n");
}

// Runs the whole update inside the button handler, so the dialog handles no further events of its
// own accord until RunUpdate returns.
void MyFrame::OnUpdate(wxCommandEvent&) {
    UpdateParams params;
    // Without a file the sequence refuses before it reads the fields.
    if (m_fileChosen) {
        if (!TakeNumberFields(&params)) return;
        params.firmwareFile = m_firmwareFile;
    }
    DialogSink sink(this);
    RunUpdate(params, sink);
}
