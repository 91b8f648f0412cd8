// Writing a profile to the device and following its formatting in a progress view that the
// user may stop following.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class DeviceLink;
class wxWindow;
struct DeviceProfile;

// Results of a profile write.
enum : uint32_t {
    kProfileWriteOk = 0,
    kProfileWriteFailed = 1,
    kProfileWriteStopped = 3,
};

// The device counts to 65535; the view stops one short, so a full count never hides it
// while the polling goes on.
constexpr int kFormatViewMax = 65534;

// What the formatting loop needs of its progress dialog.
class FormatProgressView {
  public:
    virtual ~FormatProgressView() = default;
    // Shows the value; false when the user pressed cancel.
    virtual bool Update(int value) = 0;
    virtual void Resume() = 0;
};

using FormatViewFactory = std::function<std::unique_ptr<FormatProgressView>(wxWindow* parent)>;

// Installs the maker of progress views (an empty one: the toolkit's dialog) and returns the
// previous one. GUI thread only.
FormatViewFactory SetFormatViewFactory(FormatViewFactory factory);
std::unique_ptr<FormatProgressView> MakeFormatView(wxWindow* parent);

// Memory check, write with the password, and the formatting loop; every outcome is told to
// the user through the prompt, with parent as owner.
uint32_t WriteProfileAndFollow(wxWindow* parent, DeviceLink& link, const DeviceProfile& profile,
                               uint16_t password);
