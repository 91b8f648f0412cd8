// What every measurement page offers the polling thread and the refresh: its list of
// family-head rows, its rebuild flag, and the redraw from DeviceLink::m_uiSnapshot.
// A page derives from it next to its window class; the main window finds its pages by it.
#pragma once

#include <cstdint>
#include <vector>

class PollPage {
  public:
    virtual ~PollPage() = default;

    // Redraws the page from DeviceLink::m_uiSnapshot (GUI thread only).
    virtual void UpdateValues() = 0;

    // Both guarded by DeviceLink::m_listLock.
    std::vector<int32_t> m_pollParams;  // family-head rows of every family the page shows
    int32_t m_pollRebuild = 1;          // 1: the poller must rebuild the block usage
};
