// Whole-file XML saves over the whole-file writer, and guarded loads.
#include "device/xml_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "device/whole_file.h"

bool SaveXmlDocument(wxXmlDocument& doc, const wxString& path, wxString* error) {
    doc.SetFileEncoding("UTF-8");
    wxMemoryOutputStream buffer;
    if (!doc.IsOk() || !doc.Save(buffer, 2)) {
        if (error) *error = wxS("the document could not be serialised");
        return false;
    }
    const wxStreamBuffer* data = buffer.GetOutputStreamBuffer();
    return WriteWholeFile(path, data->GetBufferStart(), data->GetIntPosition(), error);
}

namespace {

// One linear pass over the raw bytes, markup told apart the way the parser does.
class XmlScan {
  public:
    XmlScan(const char* data, size_t size) : m_at(data), m_end(data + size) {}

    bool WithinLimits() {
        while (m_at < m_end) {
            if (*m_at != '<') {
                Text();
                continue;
            }
            ++m_at;
            if (Starts("!--")) {
                EndText();
                m_at = After(m_at + 3, "-->");
            } else if (Starts("![CDATA[")) {
                EndText();
                const char* content = m_at + 8;
                m_at = After(content, "]]>");
                // A CDATA node is made even for blanks, so its content always counts.
                m_textHasData = true;
                for (const char* c = content; c < m_at; ++c) CountTextByte(*c);
                EndText();
            } else if (Starts("!")) {
                return false;  // a declaration: DOCTYPE, ENTITY
            } else if (Starts("?")) {
                // The text on both sides may still join into one node.
                m_at = After(m_at + 1, "?>");
            } else if (Starts("/")) {
                EndText();
                --m_depth;
                m_at = After(m_at, ">");
            } else {
                EndText();
                if (!StartTag()) return false;
            }
            if (m_attributeWork > kMaxXmlAttributeWork || m_textWork > kMaxXmlTextWork)
                return false;
        }
        EndText();
        return m_textWork <= kMaxXmlTextWork;
    }

  private:
    bool Starts(const char* s) const {
        const size_t n = std::strlen(s);
        return size_t(m_end - m_at) >= n && std::memcmp(m_at, s, n) == 0;
    }
    // Just past the next `s` from `from`, or the end.
    const char* After(const char* from, const char* s) const {
        const size_t n = std::strlen(s);
        const char* hit = std::search(from, m_end, s, s + n);
        return hit == m_end ? m_end : hit + n;
    }

    void Text() {
        const char* next = std::find(m_at, m_end, '<');
        for (; m_at < next; ++m_at) {
            const char c = *m_at;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') m_textHasData = true;
            CountTextByte(c);
        }
    }
    // The parser hands a text over in pieces: at each line end and reference and at each
    // kilobyte it reads; the toolkit copies the whole node for each piece.
    void CountTextByte(char c) {
        ++m_textBytes;
        if (c == '\n' || c == '&' || m_textBytes % 1024 == 0) ++m_textPieces;
    }
    void EndText() {
        // A text of blanks alone makes no node.
        if (m_textHasData) m_textWork += (m_textPieces + 1) * m_textBytes;
        m_textBytes = m_textPieces = 0;
        m_textHasData = false;
    }

    bool StartTag() {
        size_t attributes = 0;
        char quote = 0;
        for (; m_at < m_end; ++m_at) {
            const char c = *m_at;
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
                ++attributes;  // one quoted value an attribute
            } else if (c == '>') {
                break;
            }
        }
        m_attributeWork += attributes * attributes;
        if (m_at == m_end) return true;
        const bool empty = m_at[-1] == '/';
        ++m_at;
        return empty || ++m_depth <= kMaxXmlDepth;
    }

    const char* m_at;
    const char* m_end;
    int m_depth = 0;
    size_t m_attributeWork = 0;
    size_t m_textWork = 0;
    size_t m_textBytes = 0;
    size_t m_textPieces = 0;
    bool m_textHasData = false;
};

}  // namespace

bool XmlWithinLimits(const char* data, size_t size) {
    if (size > kMaxXmlFileBytes) return false;
    if (std::memchr(data, '\0', size)) return false;
    return XmlScan(data, size).WithinLimits();
}

bool LoadXmlDocument(wxXmlDocument& doc, const wxString& path, wxString* error) {
    wxLogNull quiet;
    auto fail = [error](const wxString& why) {
        if (error) *error = why;
        return false;
    };
    wxFile file;
    if (!wxFileName::FileExists(path) || !file.Open(path)) return fail(wxS("cannot be opened"));
    // Read up to one byte past the limit, whatever size the file claims.
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = file.Read(chunk, sizeof chunk);
        if (n == wxInvalidOffset) return fail(wxS("cannot be read"));
        if (n == 0) break;
        bytes.append(chunk, size_t(n));
        if (bytes.size() > kMaxXmlFileBytes) return fail(wxS("is too large"));
    }
    if (!XmlWithinLimits(bytes.data(), bytes.size()))
        return fail(wxS("is nested too deep or too large to be read"));
    wxMemoryInputStream in(bytes.data(), bytes.size());
    if (!doc.Load(in, wxS("UTF-8"))) return fail(wxS("is not well-formed XML"));
    return true;
}
