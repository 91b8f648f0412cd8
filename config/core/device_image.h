// The device image (the settings and the profile of a device, kept as three files in one
// folder: settings, profile and an index naming both): saving, loading and sending it.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/string.h>

#include "device/device_profile.h"
#include "device/settings_block.h"

class DeviceLink;

// The file names of an image in its folder.
extern const wxChar kImageSettingsName[];  // qel_500.xml
extern const wxChar kImageProfileName[];   // qel_500.pro
extern const wxChar kImageIndexName[];     // qel_500.img

// The device image index: two paths, each line ended by CR LF, UTF-8 without a mark.
wxString ImageIndexText(const wxString& settingsPath, const wxString& profilePath);
// Line 1 and 2 of an index (CR LF, LF or CR, a leading mark ignored); false when the file
// cannot be read.
[[nodiscard]] bool ReadImageIndex(const wxString& path, wxString* settingsPath,
                                  wxString* profilePath);

// Reads the device's profile for an image: first set to the device's defaults, then read;
// step(1) and step(2) follow the two. The link's code (0 when read).
int ReadImageProfile(DeviceLink& link, DeviceProfile* profile,
                     const std::function<void(int)>& step);

// Saves settings and profile (its mode cleared to internal memory) as the image in folder. The
// three files are written in full and then replace the old ones together, so a failure at any
// step (an invalid settings record included) leaves an earlier image in that folder whole. When
// the earlier image cannot be put back either, its index is removed, so that no mix loads as an
// image. On a failed file step *error gets the reason and what became of each file (empty for
// an invalid record).
[[nodiscard]] bool SaveDeviceImage(DeviceLink& link, const wxString& folder,
                                   const SettingsBlock& settings, DeviceProfile profile,
                                   wxString* error = nullptr);

struct DeviceImage {
    SettingsBlock settings{};
    DeviceProfile profile{};
};

enum class ImageLoad {
    kLoaded,
    kSettingsUnreadable,  // no settings path in the index, or no XML file there
    kSettingsInvalid,     // the file holds no settings record
    kProfileUnreadable,
    kProfileInvalid,
};

// Loads the image that the index at indexPath names; the steps stop at the first failure.
[[nodiscard]] ImageLoad LoadDeviceImage(DeviceLink& link, const wxString& indexPath,
                                        DeviceImage* image);

// Sends a loaded image: the settings under the password, the device's interface kept; then the
// profile through writeProfile (the caller's write, which tells its own outcome); last the
// device's settings are read back into *current. false when the settings write failed: then
// nothing more is sent.
using ImageProfileWriter = std::function<void(const DeviceProfile& profile, uint16_t password)>;
[[nodiscard]] bool SendDeviceImage(DeviceLink& link, const DeviceImage& image, uint16_t password,
                                   const ImageProfileWriter& writeProfile, SettingsBlock* current);
