// Main-window members of the profile work: the two templates and the profile write.
#include "app/main_frame.h"
#include "config/core/profile_templates.h"
#include "config/profile_writer.h"
#include "device/device_profile.h"

void MyFrame::BuildSimpleProfile(DeviceProfile* out) { MakeSimpleProfile(*m_device, out); }

void MyFrame::BuildReportProfile(DeviceProfile* out, wxDateTime start, int days, bool noStop,
                                 DeviceProfile base) {
    MakeReportProfile(*m_device, m_fwReportOk, out, start, days, noStop, base);
}

uint32_t MyFrame::WriteProfileToDevice(const DeviceProfile* profile, uint16_t password) {
    return WriteProfileAndFollow(this, *m_device, *profile, password);
}
