// The layer's modal boxes (messages, file choice, the print dialog) go through this seam, so a
// test scripts them; the real one calls wx.
#pragma once

#include <string>

#include <wx/string.h>

class wxPrintDialogData;

struct FileSelectRequest {
    std::string defaultDir, defaultSpec, typeList;
    wxString title;
    int button = 0;  // 0 load, 1 save
    int restrictDir = 0, restrictExt = 0, allowCancel = 1, allowMakeDir = 0;
};

class PopupSeam {
  public:
    virtual ~PopupSeam() = default;
    virtual void Message(const wxString& title, const wxString& text) = 0;
    // Returns kFileNone, kFileExisting or kFileNew.
    virtual int FileSelect(const FileSelectRequest& req, std::string* path) = 0;
    // Fills the print settings; false cancels printing.
    virtual bool PrintSetup(wxPrintDialogData* data) = 0;
};

// nullptr restores the real seam. The seam is not owned.
void InstallPopupSeam(PopupSeam* seam);
PopupSeam& CurrentPopupSeam();
