// The device image: its files and its transfer to and from the device.
#include "config/core/device_image.h"

#include <string>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "device/device_link.h"
#include "device/whole_file.h"
#include "device/xml_file.h"

// Keeps a device's settings and profile as an image of three files: two XML documents and an index
// that holds their paths. Saving builds both documents in memory first and then commits the three
// files together; loading starts from the index and follows its paths, reporting which stage
// failed. Sending writes the settings, then the profile, and reads the settings back. DeviceLink
// does the conversion between structures and XML as well as the device transfers.
const wxChar kImageSettingsName[] = wxS("qel_500.xml");
const wxChar kImageProfileName[] = wxS("qel_500.pro");
const wxChar kImageIndexName[] = wxS("qel_500.img");

namespace {

wxString ImagePath(const wxString& folder, const wxString& name) {
    return wxFileName(folder, name).GetFullPath();
}

// The document as the settings files hold it: UTF-8, indent 2.
bool DocumentText(wxXmlDocument& doc, wxString* text) {
    // Set before Save so that the declared encoding agrees with the UTF-8 conversion of the stream
    // below.
    doc.SetFileEncoding(wxS("UTF-8"));
    wxStringOutputStream out(nullptr, wxConvUTF8);
    if (!doc.Save(out, 2)) return false;
    *text = out.GetString();
    return true;
}

}  // namespace

// Settings path first, profile path second, each ended by CR LF; ReadImageIndex relies on this
// order.
wxString ImageIndexText(const wxString& settingsPath, const wxString& profilePath) {
    return settingsPath + wxS("\r\n") + profilePath + wxS("\r\n");
}

// Both results are cleared first, so a failure leaves them empty. True means only that the file
// was read: with a single line in it the profile path stays empty, which LoadDeviceImage checks
// for itself.
bool ReadImageIndex(const wxString& path, wxString* settingsPath, wxString* profilePath) {
    settingsPath->clear();
    profilePath->clear();
    wxFile file;
    {
        wxLogNull quiet;
        if (!wxFileName::FileExists(path) || !file.Open(path)) return false;
    }
    const wxFileOffset size = file.Length();
    // A negative length means it could not be determined. The limit is 1 MiB: 1048576 bytes are
    // accepted, one more is refused before memory is reserved.
    if (size < 0 || size > 1 << 20) return false;
    std::string bytes(size_t(size), '\0');
    if (size > 0 && file.Read(&bytes[0], size_t(size)) != size) return false;
    // An editor may have put a UTF-8 byte order mark in front; left in, it would become part of
    // the settings path.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    wxString* lines[2] = {settingsPath, profilePath};
    size_t line = 0;
    for (size_t i = 0; i < text.size() && line < 2; ++i) {
        const wxUniChar c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one line end, and a lone CR or LF also counts. Without the skip,
            // "a\r\nb" would give an empty second line instead of b.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++line;
            continue;
        }
        *lines[line] += c;
    }
    return true;
}

int ReadImageProfile(DeviceLink& link, DeviceProfile* profile,
                     const std::function<void(int)>& step) {
    // The device's defaults first: a block the read leaves out keeps them.
    link.InitProfile(profile);
    if (step) step(1);
    const int r = link.ReadProfile(profile);
    // Reported after a failed read too; the outcome is in the return value.
    if (step) step(2);
    return r;
}

bool SaveDeviceImage(DeviceLink& link, const wxString& folder, const SettingsBlock& settings,
                     DeviceProfile profile, wxString* error) {
    // The index stores these same two paths, so they are built once and used for both the writers
    // and the index text.
    const wxString settingsPath = ImagePath(folder, kImageSettingsName);
    const wxString profilePath = ImagePath(folder, kImageProfileName);
    wxXmlDocument settingsDoc;
    if (link.WriteDeviceSettingsXml(settingsDoc, settings) != 0) return false;
    // The stored profile always has mode 0. The parameter is a copy, so the caller's profile keeps
    // its mode.
    profile.mode = 0;
    wxXmlDocument profileDoc;
    if (link.WriteDeviceProfileXml(profileDoc, profile) != 0) return false;
    wxString settingsText, profileText;
    // Both texts must exist before a writer is created, so a conversion failure ends the save with
    // no file touched.
    if (!DocumentText(settingsDoc, &settingsText) || !DocumentText(profileDoc, &profileText))
        return false;
    WholeFileWriter settingsFile(settingsPath), profileFile(profilePath),
        indexFile(ImagePath(folder, kImageIndexName));
    // A failed write is kept by its writer; the commit then fails with that writer's reason.
    settingsFile.Write(settingsText);
    profileFile.Write(profileText);
    indexFile.Write(ImageIndexText(settingsPath, profilePath));
    return CommitTogether({&settingsFile, &profileFile, &indexFile}, error, &indexFile);
}

ImageLoad LoadDeviceImage(DeviceLink& link, const wxString& indexPath, DeviceImage* image) {
    wxString settingsPath, profilePath;
    // An index that cannot be read names no settings file.
    if (!ReadImageIndex(indexPath, &settingsPath, &profilePath))
        return ImageLoad::kSettingsUnreadable;
    wxLogNull quiet;
    wxXmlDocument settingsDoc;
    if (settingsPath.empty() || !LoadXmlDocument(settingsDoc, settingsPath))
        return ImageLoad::kSettingsUnreadable;
    // Starts from defaults, so nothing of an image loaded earlier remains. From here on a failure
    // leaves *image changed: with an unreadable profile the new settings are already in it.
    image->settings = SettingsBlock{};
    if (link.ReadDeviceSettingsXml(settingsDoc, &image->settings) != 0)
        return ImageLoad::kSettingsInvalid;
    wxXmlDocument profileDoc;
    if (profilePath.empty() || !LoadXmlDocument(profileDoc, profilePath))
        return ImageLoad::kProfileUnreadable;
    image->profile = DeviceProfile{};
    if (link.ReadDeviceProfileXml(profileDoc, &image->profile) != 0)
        return ImageLoad::kProfileInvalid;
    return ImageLoad::kLoaded;
}

bool SendDeviceImage(DeviceLink& link, const DeviceImage& image, uint16_t password,
                     const ImageProfileWriter& writeProfile, SettingsBlock* current) {
    // A refused settings write ends the transfer before the profile is sent.
    if (link.WriteSettings(&image.settings, password, true) != 0) return false;
    // The writer is optional; an empty one sends the settings alone.
    if (writeProfile) writeProfile(image.profile, password);
    // A failed read-back leaves the shown settings as they were.
    (void)link.ReadSettings(current, true);
    return true;
}
