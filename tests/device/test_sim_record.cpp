// The test record points at the in-process simulator.
#include <gtest/gtest.h>

#include "support/sim_record.h"

// Checks that a record built by the fixture carries the loopback address, the simulator's own TCP
// and UDP ports, and the record directory's path.
TEST_F(SimRecordFixture, RecordPointsAtTheSimulator) {
    DeviceRecord r = MakeRecord();
    EXPECT_EQ(r.ctyp, 1);
    EXPECT_EQ(r.address.IPAddress(), "127.0.0.1");
    EXPECT_EQ(r.address.Service(), sim().TcpPort());
    EXPECT_EQ(r.udp, sim().UdpPort());
    EXPECT_EQ(r.to, 300u);
    EXPECT_EQ(r.path, wxString::FromUTF8(m_recordDir.path().c_str()));
}
