// ConnFramePg: layout, the device rows of the grid, the change handlers that write devlist.xml
// at once, and the choice of a device on "Выбрать".
#include "device/ui/conn_frame_pg.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>

#include "device/picture_mask.h"
#include "device/ui/number_entry.h"
#include "device/ui/picture_validator.h"
#include "device/ui/prompt.h"
#include "device/ui/prompt_property_grid.h"

namespace {

// The folder row; its button asks for the folder through Prompt.
class FolderProperty : public wxDirProperty {
  public:
    // The label doubles as the property's name, because FillGrid finds the folder row by name and
    // ApplyChange recognises it by label.
    FolderProperty(const wxString& label, const wxString& name, const wxString& value)
        : wxDirProperty(label, name, value) {}

  protected:
    // Returning false tells the grid that nothing was edited, so an empty answer from ChooseFolder
    // leaves the stored path alone. Returning true makes the grid take value as an edit, which
    // reaches ApplyChange through OnPropertyChanged like a typed one.
    bool DisplayEditorDialog(wxPropertyGrid* pg, wxVariant& value) override {
        const wxString title = m_dlgTitle.empty() ? _("Choose a directory:") : m_dlgTitle;
        const wxString chosen = ChooseFolder(pg, title, value.GetString(), m_dlgStyle);
        if (chosen.empty()) return false;
        value = chosen;
        return true;
    }
};

// The grid may hold an integer as long, longlong or ulonglong, so the number is taken by the
// variant's own type, with its text as the last resort. A null variant, which is what an
// unspecified row holds, gives 0. A caller for which 0 would be a wrong value has to test IsNull
// first, as ApplyChange does for the choice rows.
long long VariantNumber(const wxVariant& v) {
    if (v.IsNull()) return 0;
    if (v.GetType() == wxS("longlong")) return v.GetLongLong().GetValue();
    if (v.GetType() == wxS("ulonglong")) return static_cast<long long>(v.GetULongLong().GetValue());
    if (v.GetType() == wxS("long")) return v.GetLong();
    long n = 0;
    v.GetString().ToLong(&n);
    return n;
}

// The choice row's item at index, or no item at all when index is outside the choices.
void SetChoiceIndex(wxPGProperty* p, int index) {
    // FillGrid passes the result of a lookup straight in, so a missing row arrives here as null
    // and is skipped.
    if (!p) return;
    // The sign is tested before the cast to unsigned, since -1 is the usual way to say that no
    // choice fits. Leaving the row unspecified keeps an unknown stored value from looking like the
    // first item of the list.
    if (index >= 0 && static_cast<unsigned>(index) < p->GetChoices().GetCount())
        p->SetChoiceSelection(index);
    else
        p->SetValueToUnspecified();
}

// With the baud choices, "9600" gives 7 and "14400" gives -1, which SetChoiceIndex then shows as
// an unspecified row.
int ChoiceIndexOfLabel(const wxPGChoices& choices, const wxString& label) {
    for (unsigned i = 0; i < choices.GetCount(); ++i)
        if (choices.GetLabel(i) == label) return static_cast<int>(i);
    return -1;
}

}  // namespace

// The position here is also the position in m_comPorts: ApplyChange indexes this array with the
// row's selection. The text itself is stored in the record and matched again by FillGrid, so a
// changed name would no longer match the records that hold the old one.
const wxString ConnFramePg::kComPortNames[8] = {wxS("COM1"), wxS("COM2"), wxS("COM3"), wxS("COM4"),
                                                wxS("COM5"), wxS("COM6"), wxS("COM7"), wxS("COM8")};
// Shown in the serial row beside port, speed and address; the list file holds the characters.
const wxString ConnFramePg::kParityNames[3] = {wxS("чётность: нет"), wxS("чётность: нечёт"),
                                               wxS("чётность: чёт")};
// Runs parallel to kParityNames: entry k is the character stored for name k. The constructor makes
// it the choice's value, so the two arrays must keep the same order and length.
const char ConnFramePg::kParityChars[3] = {'N', 'O', 'E'};
// Each rate is both the label and the value of its choice, so the order affects only how the list
// looks.
const uint32_t ConnFramePg::kBaudRates[12] = {110,  150,  300,   600,   1200,  2400,
                                              4800, 9600, 19200, 38400, 57600, 115200};

// These texts serve as label and as property name at once. FillGrid looks rows up by name and
// ApplyChange compares labels, so within one device's group they have to differ from each other.
const wxString ConnFramePg::kRowId = wxS("id");
const wxString ConnFramePg::kRowComment = wxS("комментарий");
const wxString ConnFramePg::kRowConnType = wxS("тип подключения");
const wxString ConnFramePg::kRowIp = wxS("IP адрес");
const wxString ConnFramePg::kRowTcpPort = wxS("порт TCP");
const wxString ConnFramePg::kRowUdpPort = wxS("порт UDP");
const wxString ConnFramePg::kRowTimeout = wxS("таймаут(мс)");
const wxString ConnFramePg::kRowSerial = wxS("параметры RS232/RS485");
const wxString ConnFramePg::kRowComPort = wxS("COM порт");
const wxString ConnFramePg::kRowBaud = wxS("скорость");
const wxString ConnFramePg::kRowParity = wxS("четность");
const wxString ConnFramePg::kRowModbusAddress = wxS("адрес modbus");
const wxString ConnFramePg::kRowFolder = wxS("папка прибора");

// Counting starts at 0, so the first device is "0 QEL-500". The index makes the name unique under
// the grid's root, and FillGrid rebuilds the same text to find the group again.
wxString ConnFramePg::TitleLabel(size_t index) {
    return wxString::Format(wxS("%u QEL-500"), static_cast<unsigned>(index));
}

// The change handler is bound with wxID_ANY, so it does not depend on the id the grid was created
// with.
wxBEGIN_EVENT_TABLE(ConnFramePg, wxDialog) EVT_ERASE_BACKGROUND(ConnFramePg::OnEraseBackground)
    EVT_BUTTON(ConnFramePg::ID_ADD_DEVICE, ConnFramePg::OnAddDevice)
        EVT_BUTTON(ConnFramePg::ID_DELETE_DEVICE, ConnFramePg::OnDeleteDevice)
            EVT_PG_CHANGED(wxID_ANY, ConnFramePg::OnPropertyChanged) wxEND_EVENT_TABLE()

                ConnFramePg::ConnFramePg(wxWindow* parent, wxWindowID id, const wxString& listPath,
                                         DeviceRecord* selected, const wxString& title,
                                         const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")),
      m_listPath(listPath),
      m_selected(selected) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_ADD_DEVICE, wxS("Добавить прибор")));
    buttons->Add(new wxButton(this, ID_DELETE_DEVICE, wxS("Удалить прибор")));
    // The standard wxID_OK handling of wxDialog validates, calls TransferDataFromWindow and closes
    // only when that returns true. This is why the button needs no handler in the event table.
    auto* ok = new wxButton(this, wxID_OK, wxS("Выбрать"));
    ok->SetDefault();
    buttons->Add(ok);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxS("Отмена")));
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 0);

    // The grid takes the height left under the buttons, so its last rows stay on screen.
    auto* gridSizer = new wxBoxSizer(wxVERTICAL);
    // The grid shows its own error messages (out-of-range numbers) through Prompt too.
    m_grid = new PromptPropertyGrid(this, GetClientSize(),
                                    wxPG_BOLD_MODIFIED | wxPG_SPLITTER_AUTO_CENTER,
                                    wxPG_VFB_MARK_CELL | wxPG_VFB_SHOW_MESSAGE);
    gridSizer->Add(m_grid, 1, wxEXPAND | wxALL, 0);
    top->Add(gridSizer, 1, wxEXPAND | wxALL, 0);
    SetSizer(top);
    // A default width is narrower than the button row; never cut a button off.
    const int buttonsWidth = buttons->GetMinSize().x;
    // GetMinSize of the button sizer is known only once all buttons are in it, so the check comes
    // after they are added. Only the width grows; the height stays as it was given.
    if (GetClientSize().x < buttonsWidth) SetClientSize(buttonsWidth, GetClientSize().y);
    Layout();

    // Both the position and the value of these choices equal the record's ctyp: FillGrid selects
    // by position and ApplyChange stores the value. A new type therefore has to be added at the
    // position that equals its number.
    m_connTypes.Add(wxS("RS-232/RS-485"), 0);
    m_connTypes.Add(wxS("Ethernet"), 1);
    for (int i = 0; i < 8; ++i) m_comPorts.Add(kComPortNames[i], i);
    // With the rate itself as the value, ApplyChange can store what the row holds without going
    // back to the table.
    for (uint32_t rate : kBaudRates)
        m_bauds.Add(wxString::Format(wxS("%u"), rate), static_cast<int>(rate));
    // The value is the character's code, which ApplyChange casts back to char.
    for (int i = 0; i < 3; ++i) m_parities.Add(kParityNames[i], kParityChars[i]);
}

ConnFramePg::~ConnFramePg() = default;

// The global qualifier picks the free function of the same name; without it the name would resolve
// to this member, which takes no arguments.
int ConnFramePg::ReadDevList() { return ::ReadDevList(m_listPath, m_devices); }

// Each call saves the whole list, so after a failure the next successful write also carries the
// earlier change. The handlers go on regardless of the result and show the list as it is in
// memory.
bool ConnFramePg::WriteDevList() {
    if (::WriteDevList(m_listPath, m_devices)) return true;
    // The change stays in the dialog; the file keeps the list as it was before it.
    ShowMessage(wxS("Ошибка записи"), wxFileName(m_listPath).GetFullName(), wxOK | wxICON_ERROR,
                this);
    return false;
}

int ConnFramePg::GetDevice(uint32_t index, DeviceRecord* out) const {
    return ::GetDevice(m_devices, index, out);
}

// wxDialog calls this while it initialises, before the user sees it. The order matters: BuildGrid
// makes one group per record just read, and FillGrid only finds rows that already exist.
bool ConnFramePg::TransferDataToWindow() {
    if (!wxDialog::TransferDataToWindow()) return false;
    ReadDevList();
    BuildGrid(false);
    FillGrid();
    return true;
}

// Creates the rows with placeholder values; FillGrid must follow to show the records. Clear
// destroys the old properties, so no wxPGProperty pointer obtained earlier may be used after this
// call. It has to run whenever the list's length or order changes, since titles and hidden ids
// hold indices.
void ConnFramePg::BuildGrid(bool expandFirst) {
    m_grid->Freeze();
    m_grid->Clear();
    m_grid->SetVerticalSpacing(3);

    for (size_t i = 0; i < m_devices.size(); ++i) {
        const wxString titleLabel = TitleLabel(i);
        wxPGProperty* title = m_grid->Append(new wxStringProperty(titleLabel, titleLabel, ""));
        // The flag 0 means no recursion: the title itself cannot be edited, while the rows
        // appended under it stay editable.
        m_grid->SetPropertyReadOnly(title, true, 0);

        // The hidden row carries the index of the device in m_devices. DeviceIndexOf reads it to
        // get from a row in the grid back to its record.
        wxPGProperty* idRow =
            m_grid->AppendIn(title, new wxIntProperty(kRowId, kRowId, static_cast<long>(i)));
        m_grid->HideProperty(idRow, true, 0);

        m_grid->AppendIn(title, new wxStringProperty(kRowComment, kRowComment, ""));
        m_grid->AppendIn(title, new wxEnumProperty(kRowConnType, kRowConnType, m_connTypes, 0));

        wxPGProperty* ip = m_grid->AppendIn(title, new wxStringProperty(kRowIp, kRowIp, ""));
        ip->SetValidator(AddressValidator(&m_ipText, kRowIp));

        wxPGProperty* tcp = m_grid->AppendIn(title, new wxIntProperty(kRowTcpPort, kRowTcpPort, 0));
        tcp->SetValidator(NumberValidator(&m_tcpPort));
        wxPGProperty* udp = m_grid->AppendIn(title, new wxIntProperty(kRowUdpPort, kRowUdpPort, 0));
        udp->SetValidator(NumberValidator(&m_udpPort));
        wxPGProperty* timeout =
            m_grid->AppendIn(title, new wxIntProperty(kRowTimeout, kRowTimeout, 0));
        timeout->SetValidator(NumberValidator(&m_timeout));
        // The text filters refuse most out-of-range input; the limits catch the rest.
        for (wxPGProperty* p : {tcp, udp, timeout}) {
            // 65535 is the largest value of the 16-bit types to which ApplyChange casts these
            // three numbers.
            p->SetAttribute(wxPG_ATTR_MIN, 0L);
            p->SetAttribute(wxPG_ATTR_MAX, 65535L);
        }

        // For a string property with children, "<composed>" makes the grid build the shown text
        // from the children's values. The row thus sums up port, speed, parity and address in one
        // line, even when collapsed.
        wxPGProperty* serial =
            m_grid->AppendIn(title, new wxStringProperty(kRowSerial, kRowSerial, "<composed>"));
        m_grid->AppendIn(serial, new wxEnumProperty(kRowComPort, kRowComPort, m_comPorts, 0));
        m_grid->AppendIn(serial, new wxEnumProperty(kRowBaud, kRowBaud, m_bauds, 0));
        m_grid->AppendIn(serial, new wxEnumProperty(kRowParity, kRowParity, m_parities, 0));
        wxPGProperty* address =
            m_grid->AppendIn(serial, new wxIntProperty(kRowModbusAddress, kRowModbusAddress, 0));
        NumberValidator addressValidator(&m_modbusAddress);
        // The range is set before SetValidator because the property keeps its own clone; a later
        // change to this local object would not reach the row. 1 to 247 are the addresses Modbus
        // gives to single devices on a serial line.
        addressValidator.SetRange(1, 247);
        address->SetValidator(addressValidator);
        address->SetAttribute(wxPG_ATTR_MIN, 1L);
        address->SetAttribute(wxPG_ATTR_MAX, 247L);
        // Only the summary is locked, again without recursion, so that the four parameters below
        // it can be edited.
        m_grid->SetPropertyReadOnly(serial, true, 0);
        m_grid->Collapse(serial);

        m_grid->AppendIn(title, new FolderProperty(kRowFolder, kRowFolder, ""));

        if (i % 2 == 1) m_grid->SetPropertyBackgroundColour(title, wxColour(250, 250, 250), 0);
        // With expandFirst the group at index 0 stays open, which is where OnAddDevice puts a new
        // device; the others are collapsed.
        if (!(expandFirst && i == 0)) m_grid->Collapse(title);
    }

    m_grid->Thaw();
    m_grid->SetFocus();
}

// Copies the records into the existing rows, and can run again without a rebuild as long as the
// list's length and order are unchanged. Setting a property's value from code raises no change
// event, so filling does not come back through OnPropertyChanged.
void ConnFramePg::FillGrid() {
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const DeviceRecord& rec = m_devices[i];
        wxPGProperty* title = m_grid->GetPropertyByName(TitleLabel(i));
        if (!title) continue;
        auto row = [&](const wxString& name) { return title->GetPropertyByName(name); };
        // The serial parameters are children of this row, not of the title, so they are looked up
        // from here.
        wxPGProperty* serial = row(kRowSerial);
        auto serialRow = [&](const wxString& name) {
            return serial ? serial->GetPropertyByName(name) : nullptr;
        };

        // An entry that did not read whole stays in the list, marked, so that it can be
        // repaired; connecting to it fails.
        wxString names;
        for (const DeviceRecord::Unread& u : rec.unread)
            names += (names.empty() ? "" : ", ") + u.name;
        // A record with the comment "Pump" and two unread attributes named a and b shows as "Pump
        // [ошибка в записи: a, b]". The comment row below gets the plain comment, so the mark is
        // not edited as part of it.
        title->SetValue(names.empty() ? rec.comment
                                      : rec.comment + wxS("  [ошибка в записи: ") + names + "]");
        // The normal colour is set explicitly too: after a repair the same row is filled again and
        // would otherwise stay red.
        m_grid->SetPropertyTextColour(
            title, names.empty() ? m_grid->GetCellTextColour() : wxColour(192, 0, 0), 0);
        if (wxPGProperty* p = row(kRowComment)) p->SetValue(rec.comment);
        // A type other than the two known ones shows no item.
        SetChoiceIndex(row(kRowConnType), rec.ctyp <= 1 ? rec.ctyp : -1);
        if (wxPGProperty* p = row(kRowIp)) p->SetValue(rec.address.IPAddress());
        if (wxPGProperty* p = row(kRowTcpPort))
            p->SetValue(static_cast<long>(rec.address.Service()));
        if (wxPGProperty* p = row(kRowUdpPort)) p->SetValue(static_cast<long>(rec.udp));
        if (wxPGProperty* p = row(kRowTimeout)) p->SetValue(static_cast<long>(rec.to));

        // The stored name is matched as text, so a port beyond the eight listed, such as "COM9",
        // shows no item while the record keeps it.
        SetChoiceIndex(serialRow(kRowComPort), ChoiceIndexOfLabel(m_comPorts, rec.ser));
        SetChoiceIndex(serialRow(kRowBaud),
                       ChoiceIndexOfLabel(m_bauds, wxString::Format(wxS("%u"), rec.baud)));
        // Stays -1 for a character outside kParityChars, which leaves the row unspecified.
        int parity = -1;
        for (int k = 0; k < 3; ++k)
            if (kParityChars[k] == rec.parity) parity = k;
        SetChoiceIndex(serialRow(kRowParity), parity);
        if (wxPGProperty* p = serialRow(kRowModbusAddress))
            p->SetValue(static_cast<long>(rec.seradr));
        // Set after the children, so that the summary is composed from their new values.
        if (serial) serial->SetValue(wxS("<composed>"));

        if (wxPGProperty* p = row(kRowFolder)) p->SetValue(rec.path);
    }
    m_grid->Refresh();
}

// Climbs until the parent is the root. From the speed row that takes two steps, over the serial
// row to the title; a title is returned as it is. Null and the root itself, which has no parent,
// give null.
wxPGProperty* ConnFramePg::TitleRowOf(wxPGProperty* p) const {
    wxPGProperty* root = m_grid->GetRoot();
    while (p && p->GetParent() && p->GetParent() != root) p = p->GetParent();
    return p && p->GetParent() == root ? p : nullptr;
}

// The result is right only while the grid matches m_devices, because the id rows keep the indices
// of the last BuildGrid. The range check keeps callers from indexing outside the list.
long ConnFramePg::DeviceIndexOf(wxPGProperty* title) const {
    if (!title) return -1;
    wxPGProperty* idRow = title->GetPropertyByName(kRowId);
    if (!idRow) return -1;
    const long long index = VariantNumber(idRow->GetValue());
    if (index < 0 || static_cast<size_t>(index) >= m_devices.size()) return -1;
    return static_cast<long>(index);
}

// Takes one edited row into rec, choosing the field by the row's label. It changes memory only;
// OnPropertyChanged writes the file afterwards.
void ConnFramePg::ApplyChange(wxPGProperty* p, wxPGProperty* title, DeviceRecord& rec) {
    const wxString label = p->GetLabel();
    const wxVariant value = p->GetValue();
    // A value the user sets repairs what did not read of that attribute.
    static const struct {
        const wxString* row;
        const char* attribute;
    } kAttributes[] = {
        {&kRowComment, "comment"},      {&kRowConnType, "ctyp"}, {&kRowIp, "ip"},
        {&kRowTcpPort, "service"},      {&kRowUdpPort, "udp"},   {&kRowTimeout, "to"},
        {&kRowComPort, "ser"},          {&kRowBaud, "baud"},     {&kRowParity, "parity"},
        {&kRowModbusAddress, "seradr"}, {&kRowFolder, "path"}};
    // The address is left out because its new text may still be refused; it counts as repaired
    // only once Hostname has accepted it.
    for (const auto& a : kAttributes)
        if (label == *a.row && label != kRowIp) rec.Repaired(a.attribute);
    if (label == kRowComment) {
        rec.comment = p->GetValueAsString();
        m_grid->SetPropertyValue(title, rec.comment);
    } else if (label == kRowConnType) {
        // An unspecified row has a null value, which VariantNumber would turn into 0, a real type;
        // the test keeps the stored one instead. The speed and parity rows are guarded for the
        // same reason.
        if (!value.IsNull()) rec.ctyp = static_cast<uint16_t>(VariantNumber(value));
    } else if (label == kRowIp) {
        // A text that neither parses nor resolves (an empty one included) leaves the address
        // as it was.
        const wxString host = p->GetValueAsString();
        if (!host.empty() && rec.address.Hostname(host)) rec.Repaired("ip");
    } else if (label == kRowTcpPort) {
        rec.address.Service(static_cast<unsigned short>(VariantNumber(value) & 0xFFFF));
    } else if (label == kRowUdpPort) {
        rec.udp = static_cast<uint16_t>(VariantNumber(value) & 0xFFFF);
    } else if (label == kRowTimeout) {
        rec.to = static_cast<uint16_t>(VariantNumber(value) & 0xFFFF);
    } else if (label == kRowComPort) {
        // The record stores the port's name, so the position is needed here rather than the value.
        // It is -1 for an unspecified row, and then the stored name stays.
        const int sel = p->GetChoiceSelection();
        if (sel >= 0 && sel < 8) rec.ser = kComPortNames[sel];
    } else if (label == kRowBaud) {
        if (!value.IsNull()) rec.baud = static_cast<uint32_t>(VariantNumber(value));
    } else if (label == kRowParity) {
        if (!value.IsNull()) rec.parity = static_cast<char>(VariantNumber(value) & 0xFF);
    } else if (label == kRowModbusAddress) {
        rec.seradr = static_cast<uint32_t>(VariantNumber(value));
    } else if (label == kRowFolder) {
        rec.path = p->GetValueAsString();
    }
}

void ConnFramePg::OnEraseBackground(wxEraseEvent&) {}

void ConnFramePg::OnAddDevice(wxCommandEvent&) {
    // The open row's text is the device's before the list changes; a refused one stops here.
    if (!m_grid->CommitOpenEntry()) return;
    // The new record goes to the front and every other index moves up by one, so titles and hidden
    // ids are all stale until BuildGrid has run.
    m_devices.insert(m_devices.begin(), DeviceRecord::NewDevice());
    WriteDevList();
    BuildGrid(true);
    FillGrid();
}

void ConnFramePg::OnDeleteDevice(wxCommandEvent&) {
    if (!m_grid->CommitOpenEntry()) return;
    if (ShowMessage(wxS("Удалить прибор из списка?"), wxS("Подтверждение"), wxYES_NO, this) !=
        wxYES)
        return;
    // Any row of a group selects its device. The index is read before BuildGrid destroys the rows;
    // with nothing selected it is -1 and no record is erased.
    const long index = DeviceIndexOf(TitleRowOf(m_grid->GetSelection()));
    if (index >= 0) m_devices.erase(m_devices.begin() + index);
    WriteDevList();
    BuildGrid(false);
    FillGrid();
    m_grid->SetFocus();
}

void ConnFramePg::OnPropertyChanged(wxPropertyGridEvent& event) {
    if (wxPGProperty* p = event.GetProperty()) {
        wxPGProperty* title = TitleRowOf(p);
        const long index = DeviceIndexOf(title);
        if (index >= 0 && p != title) {
            DeviceRecord& rec = m_devices[static_cast<size_t>(index)];
            // Taken before ApplyChange, because the edit may repair the last unread attribute and
            // only the comparison shows that the mark has to change. FillGrid is enough then: it
            // keeps the rows, and p still belongs to the event being handled.
            const bool wasUsable = rec.Usable();
            ApplyChange(p, title, rec);
            if (wasUsable != rec.Usable()) FillGrid();  // the title's mark goes
        }
    }
    WriteDevList();
}

bool ConnFramePg::TransferDataFromWindow() {
    // The text in an open row is the device's, Enter pressed or not; a refused one keeps the
    // dialog open on that row.
    if (!m_grid->CommitOpenEntry()) return false;
    // The open entry is committed first, so the record already holds its text when the selection
    // is looked up and the record copied below.
    if (!wxDialog::TransferDataFromWindow()) return false;
    const long index = DeviceIndexOf(TitleRowOf(m_grid->GetSelection()));
    if (index < 0) {
        // Ending with OK here would hand the caller a record nobody chose.
        ShowMessage(wxS("Не выбран прибор!"), wxMessageBoxCaptionStr, wxOK | wxCENTRE);
        return false;
    }
    // The caller's record is filled before the folder is checked, so it counts as chosen only when
    // the dialog ended with OK. A null m_selected is allowed and skips the copy.
    if (m_selected) *m_selected = m_devices[static_cast<size_t>(index)];
    const wxString path = m_devices[static_cast<size_t>(index)].path;
    // The folder has to exist at this moment, not merely be named. On refusal the dialog stays
    // open and the user can set the folder row and choose again.
    if (path.empty() || !wxFileName::DirExists(path)) {
        ShowMessage(wxS("Не выбрана рабочая папка для прибора!"), wxMessageBoxCaptionStr,
                    wxOK | wxCENTRE);
        return false;
    }
    return true;
}
