// Whole-file XML saves over the whole-file writer.
#include "device/xml_file.h"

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
