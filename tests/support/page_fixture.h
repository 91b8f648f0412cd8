// A live page's test bed without a device: a DeviceLink with the test scales and a laid-out UI
// snapshot, and a frame to put the page in (header only: it needs the device and GUI libraries).
#pragma once

#include <gtest/gtest.h>

#include <wx/frame.h>

#include "device/device_link.h"
#include "device/live_snapshot.h"
#include "support/snapshot_writer.h"

namespace qeltest {

// m_link with the test scales and its UI snapshot laid out, m_frame of the given size (not yet
// shown) for the page; the frame is destroyed after each test.
class PageFixture : public ::testing::Test {
  protected:
    explicit PageFixture(const wxSize& frameSize) : m_frameSize(frameSize) {}
    void SetUp() override {
        UseTestScales(m_link.m_settings);
        LayOutLiveSnapshot(&m_link.m_uiSnapshot);
        m_frame = new wxFrame(nullptr, wxID_ANY, "page", wxDefaultPosition, m_frameSize);
    }
    void TearDown() override { m_frame->Destroy(); }

    DeviceLink m_link;
    wxFrame* m_frame = nullptr;

  private:
    wxSize m_frameSize;
};

}  // namespace qeltest
