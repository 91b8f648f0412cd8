// Picture-mask matcher: checks and normalises a text against a small pattern language
// (digits, letters, literals, optional parts, groups, alternatives, repetitions). Headless;
// the text-control validator in device/ui/picture_validator.h is built on it.
#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

enum PictureResult {
    Complete = 0,
    Incomplete = 1,
    Empty = 2,
    Error = 3,
    Syntax = 4,
    Ambiguous = 5,         // complete, but more could follow (matcher only)
    IncompleteNoFill = 6,  // incomplete after an optional part, so no auto-fill (matcher only)
};

// Picture language, one character at a time:
//   #  a digit          ?  a letter          &  a letter, stored upper case
//   !  any, upper case  @  any character     *n element repeated n times, *element any times
//   {} group            [] optional group    ,  alternatives      ;  next character is literal
// Any other character is a literal matched in either case; a typed blank matches it too.
class PictureMatcher {
  public:
    explicit PictureMatcher(const wxString& picture);

    // Checks text against the picture and normalises it in place (upper case, literal
    // characters, perhaps auto-filled literals). A null or empty text gives Empty
    // (after the syntax check). Never returns Ambiguous or IncompleteNoFill.
    PictureResult CheckPicture(wxString* text, bool autoFill);

    // Whether the picture itself is well formed.
    bool CheckSyntax() const;

    const wxString& Picture() const { return m_picture; }

  private:
    // Matches the whole text from the start; characters left over are an Error.
    PictureResult MatchWhole();
    PictureResult MatchAlternatives(size_t end);
    PictureResult MatchSequence(size_t end);
    PictureResult CheckComplete(PictureResult r, size_t end) const;
    PictureResult MatchRepetition(size_t end);
    size_t SkipElement(size_t pos, size_t end) const;
    bool SkipToNextAlternative(size_t end);

    wxString m_picture;
    std::wstring m_pic;   // picture as wide characters
    std::wstring m_text;  // text under check, during one check only
    size_t m_picPos = 0;
    size_t m_inPos = 0;
};

// The octet picture (250-255, 200-249, 100-199, 10-99 or 0-9) and the dotted address made
// of four of them.
wxString OctetPicture();
wxString AddressPicture();

// Whether text, exactly as it stands, is a dotted address of four octets 0-255 (decimal, no
// leading zero, no blank): the rule by which every address field takes its text.
bool IsDottedAddress(const wxString& text);
