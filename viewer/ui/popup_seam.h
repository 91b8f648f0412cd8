// The layer's modal boxes (messages, file choice, the print dialog) go through this seam, so a
// test scripts them; the real one calls wx.
#pragma once

#include <string>

#include <wx/string.h>

class wxPrintDialogData;
class wxPrintout;

enum PrintOutcome { kPrinted, kPrintCancelled, kPrintFailed };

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
    // Shows the print dialog and prints the printout as chosen there; data holds the settings
    // before and after.
    virtual PrintOutcome Print(wxPrintout* printout, wxPrintDialogData* data) = 0;
};

// The real print dialog and printing of the toolkit, the real seam's Print. What a print
// left behind is judged by PrintPanel, whatever the seam.
PrintOutcome PrintThroughToolkit(wxPrintout* printout, wxPrintDialogData* data);
// Prints as data say without a dialog: a file (the generic dialog's choice) as PostScript.
PrintOutcome PrintWithoutDialog(wxPrintout* printout, wxPrintDialogData* data);
// The file a print as data say goes to, or an empty text for a printer.
wxString PrintTargetFile(const wxPrintDialogData& data);

// nullptr restores the real seam. The seam is not owned.
void InstallPopupSeam(PopupSeam* seam);
PopupSeam& CurrentPopupSeam();
