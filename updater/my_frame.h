// The update dialog of qelupdate: device address and ports, firmware file choice, the update
// button and the log box.
#pragma once

#include <wx/dialog.h>

class wxSpinCtrl;
class wxTextCtrl;
class wxCommandEvent;
struct UpdateParams;

class MyFrame : public wxDialog {
  public:
    MyFrame(wxWindow* parent, const wxString& title);

    void OnSelectFile(wxCommandEvent& event);
    void OnUpdate(wxCommandEvent& event);

    // Adds text at the end of the log box and shows it at once (the update blocks the loop).
    void AppendLog(const wxString& text);

    wxSpinCtrl* IpOctet(int i) const { return m_ip[i]; }
    wxSpinCtrl* ModbusPortCtrl() const { return m_modbusPort; }
    wxSpinCtrl* TftpPortCtrl() const { return m_tftpPort; }
    wxTextCtrl* LogBox() const { return m_log; }
    const wxString& FirmwareFile() const { return m_firmwareFile; }
    bool FileChosen() const { return m_fileChosen; }
    wxString DeviceAddress() const;
    // The address and ports as typed into *params; false, after the message naming the first
    // wrong field (marked and focused), when one is not a number of its range.
    bool TakeNumberFields(UpdateParams* params);

  private:
    wxSpinCtrl* m_ip[4] = {};
    wxSpinCtrl* m_modbusPort = nullptr;
    wxSpinCtrl* m_tftpPort = nullptr;
    wxTextCtrl* m_log = nullptr;
    wxString m_firmwareFile;
    bool m_fileChosen = false;
};
