// What every measurement page offers the polling thread and the refresh: its list of
// family-head rows, its rebuild flag, the redraw from DeviceLink::m_uiSnapshot and the
// return to the look without a device.
// A page derives from it next to its window class; the main window finds its pages by it.
#pragma once

#include <cstdint>
#include <vector>

class PollPage {
  public:
    virtual ~PollPage() = default;

    // Redraws the page from DeviceLink::m_uiSnapshot (GUI thread only).
    virtual void UpdateValues() = 0;

    // Shows the page as before any device was read, after a connect that failed (GUI thread).
    virtual void ClearValues() = 0;

    // Both guarded by DeviceLink::m_listLock.
    std::vector<int32_t> m_pollParams;  // family-head rows of every family the page shows
    int32_t m_pollRebuild = 1;          // 1: the poller must rebuild the block usage
};
