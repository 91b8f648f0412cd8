// Picture-mask matcher: a recursive matcher over the picture with one picture position and
// one input position; characters are stored into the text as they are matched.
#include "device/picture_mask.h"

#include <climits>
#include <cwctype>

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Letters and upper case independent of the process locale: ASCII and Cyrillic by hand,
// the C library for the rest.
bool IsLetter(wchar_t c) {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) return true;
    if (c >= 0x0400 && c <= 0x04FF) return true;
    return c > 0x7F && std::iswalpha(static_cast<wint_t>(c));
}

wchar_t ToUpper(wchar_t c) {
    if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 0x20);
    if (c >= 0x0430 && c <= 0x044F) return static_cast<wchar_t>(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F) return static_cast<wchar_t>(c - 0x50);
    if (c < 0x80) return c;
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

bool IsSpecial(wchar_t c) {
    switch (c) {
        case L'#':
        case L'?':
        case L'&':
        case L'!':
        case L'@':
        case L'*':
        case L'{':
        case L'}':
        case L'[':
        case L']':
        case L',':
            return true;
        default:
            return false;
    }
}

bool IsSuccess(PictureResult r) { return r == Complete || r == Ambiguous; }

}  // namespace

PictureMatcher::PictureMatcher(const wxString& picture)
    : m_picture(picture), m_pic(picture.ToStdWstring()) {}

bool PictureMatcher::CheckSyntax() const {
    const size_t n = m_pic.size();
    if (n == 0) return false;
    // A trailing ";" escapes nothing; a trailing "*" repeats nothing unless it is escaped.
    if (m_pic[n - 1] == L';') return false;
    if (m_pic[n - 1] == L'*' && (n < 2 || m_pic[n - 2] != L';')) return false;
    int squares = 0;
    int braces = 0;
    for (size_t i = 0; i < n; ++i) {
        switch (m_pic[i]) {
            case L';':
                ++i;
                break;
            case L'[':
                ++squares;
                break;
            case L']':
                --squares;
                break;
            case L'{':
                ++braces;
                break;
            case L'}':
                --braces;
                break;
            default:
                break;
        }
    }
    return squares == 0 && braces == 0;
}

PictureResult PictureMatcher::CheckPicture(wxString* text, bool autoFill) {
    if (!CheckSyntax()) return Syntax;
    if (!text || text->empty()) return Empty;

    m_text = text->ToStdWstring();
    const size_t end = m_pic.size();
    PictureResult r = MatchWhole();

    if (r == Incomplete && autoFill) {
        bool appended = false;
        size_t p = m_picPos;
        while (p < end && !IsSpecial(m_pic[p])) {
            if (m_pic[p] == L';') {
                ++p;
                if (p >= end) break;
            }
            m_text.push_back(m_pic[p]);
            appended = true;
            ++p;
        }
        if (appended) r = MatchWhole();
    }

    // A blank stores the literal it stands for, and the first match is greedy: the text a
    // match leaves may take another path when it is checked again ("*#3" makes " " into "3",
    // which "*#" then takes). So a text counts as complete only when a check of it as it
    // stands says so and leaves it unchanged; otherwise that check's answer and text stand.
    // A pass that changes the text removes a blank or only changes case, so this ends within
    // a few passes; the bound is a guard.
    for (size_t pass = 0; IsSuccess(r); ++pass) {
        if (pass > m_text.size() + 1) {
            r = Error;
            break;
        }
        const std::wstring before = m_text;
        r = MatchWhole();
        if (IsSuccess(r) && m_text == before) break;
    }

    *text = wxString(m_text);
    m_text.clear();
    if (r == Ambiguous) return Complete;
    if (r == IncompleteNoFill) return Incomplete;
    return r;
}

PictureResult PictureMatcher::MatchWhole() {
    m_picPos = 0;
    m_inPos = 0;
    const PictureResult r = MatchAlternatives(m_pic.size());
    // Characters left over make the text an error, also after the re-match of an auto-fill.
    return r != Error && r != Syntax && m_inPos < m_text.size() ? Error : r;
}

PictureResult PictureMatcher::MatchAlternatives(size_t end) {
    size_t startPic = m_picPos;
    const size_t startIn = m_inPos;
    bool incompleteSeen = false;
    size_t incPic = 0;
    size_t incIn = 0;

    for (;;) {
        PictureResult r = MatchSequence(end);
        if (IsSuccess(r) && incompleteSeen && m_inPos < incIn) r = Incomplete;

        if (r != Error && r != Incomplete) {
            if (r == Complete && incompleteSeen) return Ambiguous;
            return r;
        }
        if (r == Incomplete && !incompleteSeen) {
            incompleteSeen = true;
            incPic = m_picPos;
            incIn = m_inPos;
        }
        m_picPos = startPic;
        m_inPos = startIn;
        if (!SkipToNextAlternative(end)) {
            if (incompleteSeen) {
                m_picPos = incPic;
                m_inPos = incIn;
                return Incomplete;
            }
            return r;
        }
        startPic = m_picPos;
    }
}

PictureResult PictureMatcher::MatchSequence(size_t end) {
    PictureResult r = Empty;
    while (m_picPos < end && m_pic[m_picPos] != L',') {
        if (m_inPos >= m_text.size()) return CheckComplete(r, end);

        const wchar_t c = m_text[m_inPos];
        const wchar_t p = m_pic[m_picPos];
        PictureResult element = Complete;
        switch (p) {
            case L'#':
                if (!IsDigit(c)) return Error;
                ++m_picPos;
                ++m_inPos;
                break;
            case L'?':
                if (!IsLetter(c)) return Error;
                ++m_picPos;
                ++m_inPos;
                break;
            case L'&':
                if (!IsLetter(c)) return Error;
                m_text[m_inPos] = ToUpper(c);
                ++m_picPos;
                ++m_inPos;
                break;
            case L'!':
                m_text[m_inPos] = ToUpper(c);
                ++m_picPos;
                ++m_inPos;
                break;
            case L'@':
                ++m_picPos;
                ++m_inPos;
                break;
            case L'*':
                element = MatchRepetition(end);
                if (!IsSuccess(element)) return element;
                break;
            case L'{':
            case L'[': {
                const size_t groupEnd = SkipElement(m_picPos, end);
                const size_t close = groupEnd > m_picPos + 1 ? groupEnd - 1 : m_picPos + 1;
                const size_t inBefore = m_inPos;
                ++m_picPos;
                element = MatchAlternatives(close);
                if (p == L'{') {
                    if (element != Incomplete && element != IncompleteNoFill) m_picPos = groupEnd;
                    if (!IsSuccess(element)) return element;
                } else {
                    if (element == Incomplete || element == IncompleteNoFill) return element;
                    if (element == Error) {
                        // An optional group that does not match is passed over.
                        element = Ambiguous;
                        m_inPos = inBefore;
                    }
                    m_picPos = groupEnd;
                }
                break;
            }
            default: {
                wchar_t literal = p;
                if (p == L';') {
                    if (m_picPos + 1 >= end) return Syntax;
                    ++m_picPos;
                    literal = m_pic[m_picPos];
                }
                if (ToUpper(c) != ToUpper(literal) && c != L' ') return Error;
                m_text[m_inPos] = literal;
                ++m_picPos;
                ++m_inPos;
                break;
            }
        }
        r = element == Ambiguous ? IncompleteNoFill : Incomplete;
    }
    return r == IncompleteNoFill ? Ambiguous : Complete;
}

PictureResult PictureMatcher::CheckComplete(PictureResult r, size_t end) const {
    if (r != Incomplete && r != IncompleteNoFill) return r;
    size_t j = m_picPos;
    for (;;) {
        if (j >= end) break;
        if (m_pic[j] == L'[') {
            j = SkipElement(j, end);
        } else if (m_pic[j] == L'*' && !(j + 1 < end && IsDigit(m_pic[j + 1]))) {
            j = SkipElement(j, end);
        } else {
            break;
        }
    }
    return j >= end ? Ambiguous : r;
}

PictureResult PictureMatcher::MatchRepetition(size_t end) {
    ++m_picPos;  // the "*"
    long long count = 0;
    bool overflow = false;
    while (m_picPos < end && IsDigit(m_pic[m_picPos])) {
        if (!overflow) {
            count = count * 10 + (m_pic[m_picPos] - L'0');
            if (count > INT_MAX) overflow = true;
        }
        ++m_picPos;
    }
    if (overflow) count = 0;
    if (m_picPos >= end) return Syntax;

    const size_t k = m_picPos;
    const size_t e = SkipElement(k, end);
    PictureResult r = Complete;
    if (count > 0) {
        for (long long i = 0; i < count; ++i) {
            m_picPos = k;
            r = MatchAlternatives(e);
            if (!IsSuccess(r)) return r == Empty ? Incomplete : r;
        }
    } else {
        for (;;) {
            const size_t inBefore = m_inPos;
            m_picPos = k;
            r = MatchAlternatives(e);
            if (!IsSuccess(r)) break;
            // A pass that took no input would take none the next time either: the
            // repetition is over (otherwise it would never end).
            if (m_inPos == inBefore) {
                r = Ambiguous;
                break;
            }
        }
        if (r == Empty || r == Error) r = Ambiguous;
    }
    m_picPos = e;
    return r;
}

size_t PictureMatcher::SkipElement(size_t pos, size_t end) const {
    int squares = 0;
    int braces = 0;
    while (pos < end) {
        const wchar_t ch = m_pic[pos];
        if (ch == L';') {
            pos += 2;
        } else if (ch == L'*') {
            ++pos;
            while (pos < end && IsDigit(m_pic[pos])) ++pos;
            // At the outer level the repeated element belongs to this one.
            if (squares == 0 && braces == 0) return SkipElement(pos, end);
            continue;
        } else {
            if (ch == L'[') ++squares;
            if (ch == L']') --squares;
            if (ch == L'{') ++braces;
            if (ch == L'}') --braces;
            ++pos;
        }
        if (squares == 0 && braces == 0) break;
    }
    return pos < end ? pos : end;
}

bool PictureMatcher::SkipToNextAlternative(size_t end) {
    while (m_picPos < end && m_pic[m_picPos] != L',') m_picPos = SkipElement(m_picPos, end);
    if (m_picPos < end) ++m_picPos;  // the ","
    return m_picPos < end;
}

wxString OctetPicture() { return wxS("{25[0,1,2,3,4,5],2[0,1,2,3,4]#,1##,##,#}"); }

wxString AddressPicture() {
    const wxString octet = OctetPicture();
    return octet + wxS(".") + octet + wxS(".") + octet + wxS(".") + octet;
}

bool IsDottedAddress(const wxString& text) {
    const std::wstring t = text.ToStdWstring();
    int octets = 0;
    size_t i = 0;
    for (;;) {
        const size_t start = i;
        unsigned value = 0;
        while (i < t.size() && IsDigit(t[i]) && i - start < 3) value = value * 10 + (t[i++] - L'0');
        const size_t digits = i - start;
        // "01" would be read as octal by some readers of addresses and as 1 by others.
        if (digits == 0 || value > 255 || (digits > 1 && t[start] == L'0')) return false;
        if (++octets == 4) return i == t.size();
        if (i >= t.size() || t[i] != L'.') return false;
        ++i;
    }
}
