// wxPXPictureValidator: keeps a text control's text in the form of a picture mask, refusing
// typed characters that do not fit and checking the whole text on validation.
#pragma once

#include <wx/string.h>
#include <wx/validate.h>

#include "device/picture_mask.h"

class wxClipboardTextEvent;
class wxKeyEvent;
class wxTextCtrl;

class wxPXPictureValidator : public wxValidator {
  public:
    // value: the data target of the transfers (owned by the caller, may be null).
    // autoFill: append the literals that must follow a typed character.
    wxPXPictureValidator(const wxString& picture, wxString* value, bool autoFill = false);
    wxPXPictureValidator(const wxPXPictureValidator& other);
    ~wxPXPictureValidator() override;

    wxObject* Clone() const override;
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    // Checks and normalises text in place (see PictureMatcher::CheckPicture); a null text
    // gives Empty for a well-formed picture.
    PictureResult CheckPicture(wxString* text, bool autoFill) const;

    const wxString& GetPicture() const { return m_picture; }
    bool GetAutoFill() const { return m_autoFill; }

    void OnChar(wxKeyEvent& event);
    // A pasted text goes in without the blanks around it where the field refuses a typed
    // blank, so that the field shows what it takes.
    void OnPaste(wxClipboardTextEvent& event);

  protected:
    // Whether a typed character is tried against the picture at all; one that is not is
    // refused like one the picture refuses.
    virtual bool TakesKey(wxChar) const { return true; }
    wxTextCtrl* GetTextCtrl() const;

  private:
    wxString m_picture;
    wxString* m_value;
    bool m_autoFill;

    wxDECLARE_EVENT_TABLE();
};

// An address field: the dotted address picture, with blanks refused at the key (the picture
// would store a blank as the literal it stands for, a digit in the octet picture), and a text
// that is not a whole address (IsDottedAddress) refused at commit with one message naming the
// field: «IP-адрес прибора: "12" — нужен адрес вида 192.168.0.10».
class AddressValidator : public wxPXPictureValidator {
  public:
    AddressValidator(wxString* value, const wxString& field);
    wxObject* Clone() const override { return new AddressValidator(*this); }
    bool Validate(wxWindow* parent) override;

  protected:
    bool TakesKey(wxChar ch) const override { return ch != wxS(' '); }

  private:
    wxString m_field;
};
