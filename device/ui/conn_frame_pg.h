// ConnFramePg: the connection manager, a modal dialog that keeps the device list in a property
// grid (one group of rows per device), writes devlist.xml after every change and hands the
// chosen device back to its caller.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/dialog.h>
#include <wx/propgrid/propgrid.h>

#include "device/device_record.h"
#include "device/ui/prompt_property_grid.h"

class ConnFramePg : public wxDialog {
  public:
    enum { ID_ADD_DEVICE = 6401, ID_DELETE_DEVICE = 6402 };

    static const wxString kComPortNames[8];
    static const wxString kParityNames[3];
    static const char kParityChars[3];
    static const uint32_t kBaudRates[12];

    // Row labels of one device's group (the title row is "<index> QEL-500").
    static const wxString kRowId, kRowComment, kRowConnType, kRowIp, kRowTcpPort, kRowUdpPort,
        kRowTimeout, kRowSerial, kRowComPort, kRowBaud, kRowParity, kRowModbusAddress, kRowFolder;
    static wxString TitleLabel(size_t index);

    // listPath: devlist.xml; selected: the caller's record that receives the chosen device.
    // The list is read when the dialog fills its window, not here.
    ConnFramePg(wxWindow* parent, wxWindowID id, const wxString& listPath, DeviceRecord* selected,
                const wxString& title, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~ConnFramePg() override;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // The list operations on the dialog's list and path (see device/device_record.h).
    int ReadDevList();
    // A list that could not be written is reported ("Ошибка записи" under the file's name).
    bool WriteDevList();
    int GetDevice(uint32_t index, DeviceRecord* out) const;

    const std::vector<DeviceRecord>& GetDevices() const { return m_devices; }
    wxPropertyGrid* GetGrid() const { return m_grid; }

  private:
    void BuildGrid(bool expandFirst);
    void FillGrid();
    // The device's title row above p (its ancestor right under the grid's root), or null.
    wxPGProperty* TitleRowOf(wxPGProperty* p) const;
    // The device index held by a title row's "id" child, or -1.
    long DeviceIndexOf(wxPGProperty* title) const;
    void ApplyChange(wxPGProperty* p, wxPGProperty* title, DeviceRecord& rec);

    void OnEraseBackground(wxEraseEvent& event);
    void OnAddDevice(wxCommandEvent& event);
    void OnDeleteDevice(wxCommandEvent& event);
    void OnPropertyChanged(wxPropertyGridEvent& event);

    wxPGChoices m_connTypes;
    wxPGChoices m_comPorts;
    wxPGChoices m_bauds;
    wxPGChoices m_parities;
    wxString m_listPath;
    DeviceRecord* m_selected;
    std::vector<DeviceRecord> m_devices;
    wxString m_ipText;
    uint16_t m_tcpPort = 0;
    uint16_t m_udpPort = 0;
    uint16_t m_timeout = 0;
    uint8_t m_modbusAddress = 0;
    PromptPropertyGrid* m_grid = nullptr;

    wxDECLARE_EVENT_TABLE();
};
