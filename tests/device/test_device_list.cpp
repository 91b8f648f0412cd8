// Device list file: layout, round trips, the attribute edge cases and broken files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include <wx/dir.h>
#include <wx/log.h>

#include "device/device_record.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/hostile_xml.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace {

// Fields not set here keep what NewDevice() gives, so a written record also carries values such as
// ser COM3 and parity E. The comment text is decoded as UTF-8 explicitly, so the Cyrillic names
// used below do not depend on the locale.
DeviceRecord Rec(const char* comment, const char* ip, unsigned short port) {
    DeviceRecord r = DeviceRecord::NewDevice();
    r.comment = wxString::FromUTF8(comment);
    r.address.Hostname(ip);
    r.address.Service(port);
    return r;
}

// Takes zero or more complete elements, each ending in a newline, and sets them between the root
// tags without escaping. Callers can therefore pass broken or foreign elements through unchanged.
std::string DeviceXml(const std::string& attrs) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceList>\n" + attrs + "</DeviceList>\n";
}

// A Device element with all eleven attributes; one may be replaced or dropped.
std::string Device(const std::string& name = "", const std::string& value = "", bool drop = false) {
    // names and values are parallel arrays, and the loop bound of 11 must match both. A new
    // attribute has to be added to the two at the same position.
    const char* names[] = {"comment", "path", "ctyp",   "ip",   "service", "udp",
                           "to",      "ser",  "seradr", "baud", "parity"};
    const char* values[] = {"d",    "/tmp", "1",  "127.0.0.1", "502", "4000",
                            "3000", "COM1", "10", "19200",     "69"};
    std::string s = "  <Device";
    for (int i = 0; i < 11; ++i) {
        // The default empty name matches no attribute, so Device() yields the complete good
        // element. When drop is set, value is ignored. Otherwise value goes in verbatim, so a
        // caller must write entities itself, as in "a &amp; b".
        if (name == names[i]) {
            if (drop) continue;
            s += std::string(" ") + names[i] + "=\"" + value + "\"";
        } else {
            s += std::string(" ") + names[i] + "=\"" + values[i] + "\"";
        }
    }
    return s + "/>\n";
}

TEST(DeviceList, HostileFilesAreRefusedAndLeftAsTheyWere) {
    qeltest::TempDir dir;
    const std::string path = dir.file("devlist.xml");
    // Each hostile variant starts from a list that holds one good device, so an empty result shows
    // that the whole file was refused and not just one element.
    for (const auto& [name, bytes] : qeltest::HostileXmlFiles("DeviceList", DeviceXml(Device()))) {
        qeltest::WriteFile(path, bytes);
        std::vector<DeviceRecord> back;
        EXPECT_EQ(ReadDevList(path, back), kDevListIncomplete) << name;
        EXPECT_TRUE(back.empty()) << name;
        // Comparing the bytes afterwards proves that a refused read neither repairs nor rewrites
        // the file on disk.
        EXPECT_EQ(qeltest::ReadFile(path), bytes) << name;
    }
}

}  // namespace

TEST(DeviceList, DefaultRecordIsDefined) {
    DeviceRecord r;
    EXPECT_TRUE(r.comment.empty());
    EXPECT_TRUE(r.path.empty());
    EXPECT_TRUE(r.ser.empty());
    EXPECT_EQ(r.address.Service(), 0);
    EXPECT_EQ(r.address.IPAddress(), "0.0.0.0");
    EXPECT_EQ(r.ctyp, 1);
    EXPECT_EQ(r.udp, 4000);
    EXPECT_EQ(r.to, 3000u);
    EXPECT_EQ(r.baud, 19200u);
    EXPECT_EQ(r.seradr, 10u);
    EXPECT_EQ(r.parity, 'E');

    DeviceRecord n = DeviceRecord::NewDevice();
    EXPECT_EQ(n.comment, wxString::FromUTF8("новый QEL-500"));
    EXPECT_EQ(n.address.IPAddress(), "127.0.0.1");
    EXPECT_EQ(n.address.Service(), 502);
    EXPECT_EQ(n.ser, "COM3");
}

TEST(DeviceList, WritesOneAttributePerLine) {
    qeltest::TempDir dir;
    DeviceRecord r = Rec("a&b<c\"d", "10.0.0.7", 1502);
    r.path = "/data/dev";
    // The timeout is unsigned in memory but written as a signed 32-bit number. With the top bit
    // set, 2147483648 becomes 2147483648 - 4294967296 = -2147483648 in the file, and the read
    // below must turn it back into 0x80000000.
    r.to = 0x80000000u;
    // Parity is stored as the decimal character code, so 'N' appears in the file as 78.
    r.parity = 'N';
    WriteDevList(dir.file("devlist.xml"), {r});
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<DeviceList>\n"
        "  <Device \n"
        "\t comment=\"a&amp;b&lt;c&quot;d\" \n"
        "\t path=\"/data/dev\" \n"
        "\t ctyp=\"1\" \n"
        "\t ip=\"10.0.0.7\" \n"
        "\t service=\"1502\" \n"
        "\t udp=\"4000\" \n"
        "\t to=\"-2147483648\" \n"
        "\t ser=\"COM3\" \n"
        "\t seradr=\"10\" \n"
        "\t baud=\"19200\" \n"
        "\t parity=\"78\"/>\n"
        "</DeviceList>\n";
    // The whole file is compared, so attribute order, the space before each line break, the tabs
    // and the escaped &, < and quote are all fixed by this test.
    EXPECT_EQ(qeltest::ReadFile(dir.file("devlist.xml")), expected);

    std::vector<DeviceRecord> back;
    ASSERT_EQ(ReadDevList(dir.file("devlist.xml"), back), 0);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].comment, r.comment);
    EXPECT_EQ(back[0].to, 0x80000000u);
    EXPECT_EQ(back[0].parity, 'N');
}

TEST(DeviceList, RoundTripKeepsEveryFieldAndOrder) {
    qeltest::TempDir dir;
    std::vector<DeviceRecord> list;
    list.push_back(Rec("Подстанция №1 — ввод А", "192.168.1.10", 502));
    list.push_back(Rec("ТП-12 «Северная»", "10.1.2.3", 1502));
    DeviceRecord serial = Rec("Щит на RS-485", "127.0.0.1", 502);
    // The values set from here on differ from the record defaults, so a field that was lost in
    // writing or reading and filled with its default would show up in the comparison.
    serial.ctyp = 0;
    serial.ser = "COM7";
    serial.baud = 115200;
    serial.seradr = 247;
    serial.parity = 'O';
    serial.udp = 4001;
    serial.to = 250;
    serial.path = wxString::FromUTF8("/home/лаборатория/щит");
    list.push_back(serial);

    const std::string file = dir.file("devlist.xml");
    WriteDevList(file, list);
    std::vector<DeviceRecord> back;
    ASSERT_EQ(ReadDevList(file, back), 0);
    ASSERT_EQ(back.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].comment, list[i].comment);
        EXPECT_EQ(back[i].path, list[i].path);
        EXPECT_EQ(back[i].ctyp, list[i].ctyp);
        EXPECT_EQ(back[i].address.IPAddress(), list[i].address.IPAddress());
        EXPECT_EQ(back[i].address.Service(), list[i].address.Service());
        EXPECT_EQ(back[i].udp, list[i].udp);
        EXPECT_EQ(back[i].to, list[i].to);
        EXPECT_EQ(back[i].ser, list[i].ser);
        EXPECT_EQ(back[i].baud, list[i].baud);
        EXPECT_EQ(back[i].seradr, list[i].seradr);
        EXPECT_EQ(back[i].parity, list[i].parity);
    }
    // Reading into a list that already holds devices appends.
    ASSERT_EQ(ReadDevList(file, back), 0);
    EXPECT_EQ(back.size(), 2 * list.size());
    // The second read added three records after the first three, so index 3 holds the first device
    // again.
    EXPECT_EQ(back[3].comment, list[0].comment);
}

TEST(DeviceList, EmptyListWritesEmptyRootAndReadsAsFailure) {
    qeltest::TempDir dir;
    WriteDevList(dir.file("devlist.xml"), {});
    EXPECT_EQ(qeltest::ReadFile(dir.file("devlist.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceList/>\n");
    std::vector<DeviceRecord> back;
    // A list without devices is written without trouble but reads back as 1, the same result as a
    // missing file. The result alone does not tell the two apart.
    EXPECT_EQ(ReadDevList(dir.file("devlist.xml"), back), 1);
    EXPECT_TRUE(back.empty());
}

// Each case: one attribute replaced (or dropped) in an otherwise good element.
struct AttrCase {
    const char* name;
    const char* value;
    bool drop;
    int result;
    // Left null for cases that must fail, because there is no converted value to compare.
    std::function<void(const DeviceRecord&)> check;
};

TEST(DeviceList, AttributeEdgeCases) {
    // Numbers are read as signed 32-bit and the whole text must be used: leading blanks and a plus
    // sign pass, while "17 ", "12abc" and 2147483648 fail. Values that fit 32 bits are then cut to
    // the field: ctyp 65537 - 65536 = 1, udp 70000 - 65536 = 4464, and to -1 becomes 0xFFFFFFFF.
    // The service port is stricter, since 70000 is refused there and not wrapped. An ip may be a
    // host name, provided it resolves.
    const AttrCase cases[] = {
        {"parity", "69", false, 0, [](const DeviceRecord& r) { EXPECT_EQ(r.parity, 'E'); }},
        {"parity", "E", false, 1, nullptr},
        {"parity", "", true, 1, nullptr},
        {"ctyp", "65537", false, 0, [](const DeviceRecord& r) { EXPECT_EQ(r.ctyp, 1); }},
        {"udp", "70000", false, 0, [](const DeviceRecord& r) { EXPECT_EQ(r.udp, 4464); }},
        {"udp", "  +17", false, 0, [](const DeviceRecord& r) { EXPECT_EQ(r.udp, 17); }},
        {"udp", "17 ", false, 1, nullptr},
        {"udp", "", false, 1, nullptr},
        {"baud", "2147483648", false, 1, nullptr},
        {"to", "-1", false, 0, [](const DeviceRecord& r) { EXPECT_EQ(r.to, 0xFFFFFFFFu); }},
        {"seradr", "12abc", false, 1, nullptr},
        {"comment", "", true, 1, nullptr},
        {"path", "", true, 1, nullptr},
        {"ser", "", true, 1, nullptr},
        {"ip", "", true, 1, nullptr},
        {"service", "", true, 1, nullptr},
        {"service", "70000", false, 1, nullptr},
        {"ip", "localhost", false, 0,
         [](const DeviceRecord& r) { EXPECT_EQ(r.address.IPAddress(), "127.0.0.1"); }},
        {"ip", "no-such-host.invalid", false, 1, nullptr},
        {"ip", "127.0.0.300", false, 1, nullptr},
        {"service", "no-such-service", false, 1, nullptr},
        {"comment", "a &amp; b", false, 0,
         [](const DeviceRecord& r) { EXPECT_EQ(r.comment, "a & b"); }},
    };
    qeltest::TempDir dir;
    const std::string file = dir.file("devlist.xml");
    for (const AttrCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value + (c.drop ? " (dropped)" : ""));
        qeltest::WriteFile(file, DeviceXml(Device(c.name, c.value, c.drop)));
        std::vector<DeviceRecord> back;
        EXPECT_EQ(ReadDevList(file, back), c.result);
        // A broken element stays, marked not usable, with what did not read named.
        ASSERT_EQ(back.size(), 1u);
        // Usable() must agree with the result of the read: with a single element in the file, 0
        // and a usable record go together.
        EXPECT_EQ(back[0].Usable(), c.result == 0);
        if (c.result != 0) {
            EXPECT_NE(back[0].UnreadAttribute(c.name), nullptr);
        }
        if (c.check) c.check(back[0]);
    }
}

TEST(DeviceList, ExtraAttributesCommentsAndOtherElementsAreSkipped) {
    qeltest::TempDir dir;
    std::string dev = Device();
    // Inserting before the closing "/>" keeps the element well formed, so the unknown attribute is
    // the only thing unusual about it.
    dev.insert(dev.find("/>"), " colour=\"red\"");
    qeltest::WriteFile(dir.file("l.xml"),
                       DeviceXml(dev + "  <!-- between -->\n  <Other a=\"1\"/>\n" + Device()));
    std::vector<DeviceRecord> back;
    EXPECT_EQ(ReadDevList(dir.file("l.xml"), back), 0);
    // The Other element adds no record and does not turn the result into a failure.
    EXPECT_EQ(back.size(), 2u);
}

TEST(DeviceList, HostNameIsSavedAsDottedAddress) {
    qeltest::TempDir dir;
    qeltest::WriteFile(dir.file("l.xml"), DeviceXml(Device("ip", "localhost")));
    std::vector<DeviceRecord> back;
    // The name is resolved while reading, and the record then holds the address. Saving writes
    // that address, so the host name is gone from the file after the first rewrite.
    ASSERT_EQ(ReadDevList(dir.file("l.xml"), back), 0);
    WriteDevList(dir.file("l.xml"), back);
    const std::string text = qeltest::ReadFile(dir.file("l.xml"));
    EXPECT_NE(text.find("ip=\"127.0.0.1\""), std::string::npos);
    EXPECT_EQ(text.find("localhost"), std::string::npos);
}

TEST(DeviceList, BrokenElementKeepsTheDevicesAfterIt) {
    qeltest::TempDir dir;
    std::string good1 = Device("comment", "first");
    std::string good2 = Device("comment", "second");
    std::string bad = Device("parity", "", true);
    std::string good4 = Device("comment", "fourth");
    qeltest::WriteFile(dir.file("l.xml"), DeviceXml(good1 + good2 + bad + good4));
    std::vector<DeviceRecord> back;
    // A result of 1 does not mean an empty list. All four records are there, and the caller has to
    // ask each one whether it is usable.
    EXPECT_EQ(ReadDevList(dir.file("l.xml"), back), 1);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0].comment, "first");
    EXPECT_EQ(back[1].comment, "second");
    EXPECT_FALSE(back[2].Usable());
    // The broken third element still occupies index 2, so the device after it stays at index 3 and
    // does not move up.
    EXPECT_EQ(back[3].comment, "fourth");
    EXPECT_TRUE(back[3].Usable());
}

// Three devices, each with its own address; one element broken in one way, in each position.
TEST(DeviceList, EveryElementKeepsItsIndexAndNeverTakesAnotherAddress) {
    // The rows cover three kinds of damage: text that does not convert or resolve, an attribute
    // that is present but empty, and one that is absent.
    const struct Break {
        const char* name;
        const char* value;
        bool drop;
    } breaks[] = {
        {"ip", "127.0.0.300", false},
        {"ip", "no-such-host.invalid", false},
        {"service", "no-such-service", false},
        {"ctyp", "1x", false},
        {"udp", "4000.5", false},
        {"to", "", false},
        {"seradr", "ten", false},
        {"baud", "19200x", false},
        {"parity", "E", false},
        {"udp", "", true},
        {"to", "", true},
        {"ip", "", true},
    };
    auto element = [](int k, const Break* b) {
        std::string e = Device("comment", "dev" + std::to_string(k));
        auto set = [&e](const std::string& name, const std::string& value, bool drop) {
            // The name must already be in the element, since a failed search would make erase
            // throw. Searching for the name together with =" keeps ser from matching seradr, and
            // the leading space is removed along with the attribute.
            const size_t at = e.find(" " + name + "=\"");
            // The inner search finds the opening quote and the outer one the closing quote, so the
            // old value must not contain a quote itself.
            const size_t end = e.find('"', e.find('"', at) + 1);
            e.erase(at, end + 1 - at);
            if (!drop) e.insert(at, " " + name + "=\"" + value + "\"");
        };
        set("ip", "127.0.0." + std::to_string(10 + k), false);
        set("service", std::to_string(5000 + k), false);
        // Applied last so that a break in ip or service replaces the device's own address set just
        // above.
        if (b) set(b->name, b->value, b->drop);
        return e;
    };
    qeltest::TempDir dir;
    const std::string file = dir.file("devlist.xml");
    for (const Break& b : breaks) {
        for (int broken = 0; broken < 3; ++broken) {
            SCOPED_TRACE(std::string(b.name) + "=" + b.value + (b.drop ? " (dropped)" : "") +
                         " at " + std::to_string(broken));
            std::string xml;
            for (int k = 0; k < 3; ++k) xml += element(k, k == broken ? &b : nullptr);
            qeltest::WriteFile(file, DeviceXml(xml));
            // The second pass reads what WriteDevList wrote at the end of the first. The result,
            // the three positions and the unread attribute must all be the same again, so saving a
            // list may not drop or mend a broken element.
            for (int pass = 0; pass < 2; ++pass) {  // as read, and after a rewrite
                std::vector<DeviceRecord> back;
                EXPECT_EQ(ReadDevList(file, back), 1);
                ASSERT_EQ(back.size(), 3u);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(back[k].comment, "dev" + std::to_string(k));
                    EXPECT_EQ(back[k].Usable(), k != broken) << k;
                    const wxString ip = back[k].address.IPAddress();
                    const unsigned short port = back[k].address.Service();
                    // A broken device's exact address is left open, but it must not equal a
                    // neighbour's. Only ip and port together count as a match, as one of them
                    // alone does not identify a device.
                    for (int other = 0; other < 3; ++other) {
                        if (other == k) continue;
                        EXPECT_FALSE(ip == wxString::Format("127.0.0.%d", 10 + other) &&
                                     port == 5000 + other)
                            << k << " has the address of " << other;
                    }
                    if (k != broken) {
                        EXPECT_EQ(ip, wxString::Format("127.0.0.%d", 10 + k));
                        EXPECT_EQ(port, 5000 + k);
                    }
                }
                const DeviceRecord::Unread* u = back[broken].UnreadAttribute(b.name);
                ASSERT_NE(u, nullptr);
                // An absent attribute and an empty one are kept apart: a dropped "to" has missing
                // set, while to="" has missing clear and an empty text.
                EXPECT_EQ(u->missing, b.drop);
                if (!b.drop) {
                    // The original text is kept as it stood, for example "19200x", and must still
                    // be there after the rewrite.
                    EXPECT_EQ(u->text, b.value);
                }
                WriteDevList(file, back);
            }
        }
    }
}

TEST(DeviceList, MissingAndMalformedFiles) {
    qeltest::TempDir dir;
    // Shared by all the reads below. Reading appends, so the one check for emptiness at the end
    // covers every failed file.
    std::vector<DeviceRecord> back;
    EXPECT_EQ(ReadDevList(dir.file("none.xml"), back), 1);
    EXPECT_EQ(ReadDevList(dir.path(), back), 1);  // a directory at the path

    // The cut at 80 characters falls just after the opening quote of path: 39 for the declaration
    // line, 13 for the root line, 9 for the tag start, 12 for comment and 7 for path=". The parser
    // meets the end of the file inside a start tag.
    qeltest::WriteFile(dir.file("cut.xml"), DeviceXml(Device()).substr(0, 80));
    EXPECT_EQ(ReadDevList(dir.file("cut.xml"), back), 1);
    // This file is well formed and holds a good Device, so only the root name can make it fail.
    qeltest::WriteFile(dir.file("root.xml"),
                       "<?xml version=\"1.0\"?>\n<Devices>\n" + Device() + "</Devices>\n");
    EXPECT_EQ(ReadDevList(dir.file("root.xml"), back), 1);
    EXPECT_TRUE(back.empty());
}

TEST(DeviceList, UnreadableFileReadsAsIncomplete) {
    qeltest::TempDir dir;
    qeltest::WriteFile(dir.file("locked.xml"), DeviceXml(Device()));
    chmod(dir.file("locked.xml").c_str(), 0);
    // Root reads a file without read permission: the reading runs as a normal user.
    qeltest::RunUnprivileged(
        [&] {
            std::vector<DeviceRecord> back;
            EXPECT_EQ(ReadDevList(dir.file("locked.xml"), back), 1);
            EXPECT_TRUE(back.empty());
        },
        {dir.path()});
}

TEST(DeviceList, FailedWriteIsReportedAndKeepsTheOldFile) {
    qeltest::TempDir dir;
    const std::string file = dir.file("devlist.xml");
    ASSERT_TRUE(WriteDevList(file, {Rec("old", "10.0.0.1", 502)}));
    const std::string before = qeltest::ReadFile(file);
    ASSERT_FALSE(before.empty());
    // A list path whose folder does not exist: nothing is written.
    wxString error;
    EXPECT_FALSE(
        WriteDevList(dir.file("missing/devlist.xml"), {Rec("new", "10.0.0.2", 502)}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(qeltest::FileExists(dir.file("missing/devlist.xml")));
    // One fault for each stage of a save: opening, writing and renaming. The old list must survive
    // a failure at any of them, which holds only if the new content goes to another file first and
    // replaces the list by the rename.
    const struct Case {
        FileOp op;
        int err;
    } cases[] = {{FileOp::Open, EACCES}, {FileOp::Write, ENOSPC}, {FileOp::Rename, EIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        ClearFileFaults();
        FailFileOp(c.op, 1, c.err);
        error.clear();
        EXPECT_FALSE(WriteDevList(file, {Rec("new", "10.0.0.2", 502)}, &error));
        // Faults are cleared before the checks so that reading the list and scanning the folder
        // run on normal file operations.
        ClearFileFaults();
        // The message must belong to the injected error code, so the writer has to pick up the
        // error before any cleanup call can change it.
        EXPECT_EQ(error, wxSysErrorMsgStr(c.err));
        EXPECT_EQ(qeltest::ReadFile(file), before);
        wxArrayString left;
        wxDir::GetAllFiles(wxString::FromUTF8(dir.path()), &left);
        // The folder held just the list before the attempt, so a count of 1 means the failed save
        // removed its own temporary file.
        EXPECT_EQ(left.size(), 1u) << "a temporary file is left beside the list";
    }
    // The next write goes through.
    EXPECT_TRUE(WriteDevList(file, {Rec("new", "10.0.0.2", 502)}));
    std::vector<DeviceRecord> back;
    ASSERT_EQ(ReadDevList(file, back), 0);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].comment, "new");
}

TEST(DeviceList, GetDeviceChecksIndexAndFolder) {
    qeltest::TempDir dir;
    // A recognisable record that shows whether GetDevice wrote to its output.
    DeviceRecord out = Rec("untouched", "10.0.0.9", 9);
    EXPECT_EQ(GetDevice({}, 0, &out), 11);
    EXPECT_EQ(out.comment, "untouched");

    std::vector<DeviceRecord> list{Rec("a", "10.0.0.1", 502), Rec("b", "10.0.0.2", 502)};
    list[0].path = dir.path();
    list[1].path = dir.file("gone");
    // Index 2 equals the size of the list, one past the last device, and gives the same 11 as any
    // index into an empty list.
    EXPECT_EQ(GetDevice(list, 2, &out), 11);
    EXPECT_EQ(GetDevice(list, 0, &out), 0);
    EXPECT_EQ(out.comment, "a");
    // Result 1 reports that the device's folder does not exist, yet the record is filled in all
    // the same. Only 11 leaves the output alone, so a caller can still use the device's name and
    // address after a 1.
    EXPECT_EQ(GetDevice(list, 1, &out), 1);
    EXPECT_EQ(out.comment, "b");
    EXPECT_EQ(out.address.IPAddress(), "10.0.0.2");
}
