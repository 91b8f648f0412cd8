// wxPXPictureValidator: character filter, whole-text check and transfers over PictureMatcher.
#include "device/ui/picture_validator.h"

#include <wx/clipbrd.h>
#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "device/ui/number_entry.h"
#include "device/ui/prompt.h"

namespace {
const wxString kConflictCaption = wxS("Validation conflict");
}

wxBEGIN_EVENT_TABLE(wxPXPictureValidator, wxValidator) EVT_CHAR(wxPXPictureValidator::OnChar)
    EVT_TEXT_PASTE(wxID_ANY, wxPXPictureValidator::OnPaste) wxEND_EVENT_TABLE()

        wxPXPictureValidator::wxPXPictureValidator(const wxString& picture, wxString* value,
                                                   bool autoFill)
    : m_picture(picture), m_value(value), m_autoFill(autoFill) {
    // With no text to match, the result speaks of the picture itself, and Empty is the one good
    // answer. After the message the validator is still built with that picture.
    if (CheckPicture(nullptr, false) != Empty)
        ShowMessage(wxS("Wrong Pic syntax"), kConflictCaption, wxOK | wxICON_EXCLAMATION);
}

wxPXPictureValidator::wxPXPictureValidator(const wxPXPictureValidator& other)
    : wxValidator(),
      m_picture(other.m_picture),
      m_value(other.m_value),
      m_autoFill(other.m_autoFill) {
    // The base was default-constructed, so its state is taken over here. m_value is copied as a
    // pointer: clones write to the same string, which must outlive them.
    Copy(other);
}

wxPXPictureValidator::~wxPXPictureValidator() = default;

wxObject* wxPXPictureValidator::Clone() const { return new wxPXPictureValidator(*this); }

PictureResult wxPXPictureValidator::CheckPicture(wxString* text, bool autoFill) const {
    // A new matcher for each call, so nothing carries over from one check to the next. The text is
    // passed by pointer and may come back changed.
    PictureMatcher matcher(m_picture);
    return matcher.CheckPicture(text, autoFill);
}

wxTextCtrl* wxPXPictureValidator::GetTextCtrl() const {
    return wxDynamicCast(GetWindow(), wxTextCtrl);
}

bool wxPXPictureValidator::Validate(wxWindow* parent) {
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl || !m_value) return false;
    // Without a picture there is no rule to break, and a disabled field is not held to one.
    if (!ctrl->IsEnabled() || m_picture.empty()) return true;

    wxString text = ctrl->GetValue();
    // Kept apart because CheckPicture may change text; the message and the told-once record need
    // what the user entered.
    const wxString typed = text;
    const PictureResult r = CheckPicture(&text, false);
    // An empty field is accepted; a text that only begins to fit the picture is not.
    const bool ok = r == Complete || r == Empty;
    if (!ok) {
        ctrl->SetFocus();
        if (RefusalToTell(ctrl, typed)) {
            ShowMessage(wxString::Format(wxS("'%s' is invalid input ( %s )"), typed, m_picture),
                        kConflictCaption, wxOK | wxICON_EXCLAMATION, parent);
            RefusalTold(ctrl, typed);
        }
    }
    // Puts back what the matcher changed, also after a refusal. The comparison spares an unchanged
    // field a needless text event.
    if (text != ctrl->GetValue()) ctrl->SetValue(text);
    ctrl->SetInsertionPointEnd();
    return ok;
}

bool wxPXPictureValidator::TransferToWindow() {
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl || !m_value) return false;
    ctrl->SetValue(*m_value);
    return true;
}

bool wxPXPictureValidator::TransferFromWindow() {
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl || !m_value) return false;
    *m_value = ctrl->GetValue();
    return true;
}

void wxPXPictureValidator::OnChar(wxKeyEvent& event) {
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl) {
        event.Skip();
        return;
    }
    const wxChar ch = event.GetUnicodeKey();
    // Keys that type nothing (arrows, Backspace, Enter, Tab, Delete, ...) go to the control,
    // so editing and committing the field keep working.
    if (ch == WXK_NONE || ch < WXK_SPACE || ch == WXK_DELETE || m_picture.empty()) {
        event.Skip();
        return;
    }

    wxString text = ctrl->GetValue();
    long pos = ctrl->GetInsertionPoint();
    if (pos < 0) pos = 0;
    // Keeps the position within the text, as the insert below requires.
    if (static_cast<size_t>(pos) > text.length()) pos = static_cast<long>(text.length());
    const bool atEnd = static_cast<size_t>(pos) == text.length();
    // The key is tried on a copy; the control changes only once the check has passed.
    text.insert(static_cast<size_t>(pos), 1, ch);

    // Only Error refuses a key. A text not yet complete must get through, or nothing longer than
    // one character could be typed; Validate judges the finished text.
    if (!TakesKey(ch) || CheckPicture(&text, m_autoFill) == Error) {
        if (!wxValidator::IsSilent()) wxBell();
        // Without Skip the key never reaches the control.
        return;
    }
    // The key is already in text, so the event is not skipped, or the control would insert it a
    // second time.
    ctrl->SetValue(text);
    // Typing at the end goes on after any literals the auto-fill appended.
    ctrl->SetInsertionPoint(atEnd ? static_cast<long>(text.length()) : pos + 1);
}

void wxPXPictureValidator::OnPaste(wxClipboardTextEvent& event) {
    wxTextCtrl* ctrl = GetTextCtrl();
    // Only a field that refuses a typed blank drops the blanks around a pasted text.
    if (!ctrl || TakesKey(wxS(' '))) {
        event.Skip();
        return;
    }
    wxString text;
    // If the clipboard cannot be opened, text stays empty and the field is left as it was.
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            text = data.GetText();
        wxTheClipboard->Close();
    }
    // The field shows what it will take: the pasted text without the blanks around it. Blanks
    // alone change nothing, as typed ones do.
    text.Trim(true).Trim(false);
    // Replaces the control's own paste, as the event is not skipped. The inserted text does not
    // pass through OnChar; the picture check meets it in Validate.
    if (!text.empty()) ctrl->WriteText(text);
}

AddressValidator::AddressValidator(wxString* value, const wxString& field)
    : wxPXPictureValidator(AddressPicture(), value, false), m_field(field) {}

bool AddressValidator::Validate(wxWindow* parent) {
    wxTextCtrl* ctrl = GetTextCtrl();
    // A well-formed address still goes through the picture check. Only a wrong text in an enabled
    // field gets the message below, which names the field and shows an example.
    if (!ctrl || !ctrl->IsEnabled() || IsDottedAddress(ctrl->GetValue()))
        return wxPXPictureValidator::Validate(parent);
    const wxString text = ctrl->GetValue();
    if (RefusalToTell(ctrl, text)) {
        if (!IsSilent()) wxBell();
        ShowMessage(
            wxString::Format(wxS("%s: \"%s\" — нужен адрес вида 192.168.0.10"), m_field, text),
            wxS("Ошибка ввода"), wxOK | wxICON_ERROR, parent);
        RefusalTold(ctrl, text);
    }
    // Done even when the message was held back, so the user always lands in the field that blocks
    // the commit.
    ctrl->SetFocus();
    return false;
}
