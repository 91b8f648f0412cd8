// Writes a starting corpus for each fuzz target with the program's own writers, so every
// run starts from files in today's layout: make_seeds <corpus folder>.
#include <wx/xml/xml.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/level_set_file.h"
#include "app/table_set_file.h"
#include "device/device_profile.h"
#include "device/device_record.h"
#include "device/levels.h"
#include "device/log_database.h"
#include "device/picture_mask.h"
#include "device/udp_transfer.h"
#include "device/xml_file.h"
#include "fuzz/fuzz_common.h"
#include "report/report_settings.h"
#include "viewer/options.h"
#include "viewer/tab_model.h"
#include "viewer/viewer_globals.h"

namespace {

// Builds small sample inputs, each in a folder named after its fuzz target. Structured files come
// from filling the program's own objects and handing them to its writers; binary records,
// datagrams and names are put together by hand, with Record() giving the log records their
// checksums. Dir() makes a target's folder under g_root and Put() writes raw bytes there, so
// main() sets g_root and creates that folder before either is called.
std::string g_root;

// mkdir makes one level only, so g_root must exist by now. Its result is ignored because a target
// with several seeds asks again for a folder that is already there.
std::string Dir(const char* target) {
    std::string d = g_root + "/" + target;
    mkdir(d.c_str(), 0755);
    return d;
}

// Opened as binary and written by length, so zero bytes inside the string reach the file. A seed
// of the same name is replaced.
void Put(const char* target, const char* name, const std::string& bytes) {
    std::ofstream(Dir(target) + "/" + name, std::ios::binary) << bytes;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// One record of rec_s words: header (seq, time), words, right checksum.
std::vector<uint8_t> Record(int recS, uint64_t seq) {
    // Bytes 0 to 17 stand before the words and two checksum bytes after them, so
    // kRecordHeaderWords must be at least 10 or the last word would run into the checksum.
    std::vector<uint8_t> r(size_t(recS + kRecordHeaderWords) * 2, 0);
    r[0] = 0x5A;
    r[1] = 0xA5;
    for (int i = 0; i < 4; ++i) {
        // High byte first over bytes 2 to 9: seq 17 leaves bytes 2 to 8 zero and puts 0x11 into
        // byte 9.
        r[2 + 2 * i] = uint8_t(seq >> (8 * (7 - 2 * i)));
        r[3 + 2 * i] = uint8_t(seq >> (8 * (6 - 2 * i)));
    }
    // Two values share each of the later words: 12 and 5 make 0x0C05, 10 and 30 make 0x0A1E.
    const uint16_t t[3] = {2024, uint16_t((12 << 8) | 5), uint16_t((10 << 8) | 30)};
    for (int i = 0; i < 3; ++i) {
        r[12 + 2 * i] = uint8_t(t[i] >> 8);
        r[13 + 2 * i] = uint8_t(t[i]);
    }
    for (int k = 0; k < recS; ++k) {
        // The index is the high byte and the low byte of 22050 + k follows: k = 5 gives 0x05,
        // 0x27.
        r[18 + 2 * k] = uint8_t(k);
        r[19 + 2 * k] = uint8_t(22050 + k);
    }
    // Computed last, since it covers every byte before its own two. It is stored high byte first,
    // the reverse of the order in a UDP answer.
    const uint16_t crc = CalcCrc16(r.data(), int64_t(r.size()) - 2);
    r[r.size() - 2] = uint8_t(crc >> 8);
    r[r.size() - 1] = uint8_t(crc);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    g_root = argv[1];
    mkdir(g_root.c_str(), 0755);
    qelfuzz::Scratch();
    auto file = [](const char* target, const char* name) {
        return wxString::FromUTF8(Dir(target) + "/" + name);
    };

    std::vector<DeviceRecord> devices(2, DeviceRecord::NewDevice());
    devices[0].comment = wxS("Симулятор QEL-500 <&\">");
    devices[0].path = wxS("/tmp/qel");
    devices[1].ctyp = 0;
    devices[1].ser = "COM2";
    WriteDevList(file("dev_list", "two.xml"), devices);

    LevelTable levels;
    WriteLevelSetFile(file("level_file", "defaults.xml"), levels.m_levels);

    WriteTableSetFile(file("table_set", "some.xml"), std::vector<int32_t>{1, 0, 5, -1, 7}, 30);

    DeviceProfile p;
    ApplyFreshLayout(&p);
    const char fw[] = "3.1.4";
    // Two characters go into a word, the first in the low byte: '3' and '.' make 0x2E33. They are
    // ORed in, so the words must be zero beforehand; the terminating zero is left out.
    for (size_t i = 0; i < sizeof fw - 1; ++i)
        p.info.data[kSwVerWord + i / 2] |= uint16_t(fw[i]) << (8 * (i % 2));
    p.logs[0].rec_n = 100;
    p.logs[0].rec_s = 6;
    for (int k = 0; k < 6; ++k) p.logs[0].reg[k] = uint16_t(1000 + k);
    p.detectors[0].on[0] = {0, 5, 16124, 1};
    p.detectors[0].on_act[0] = 1;
    wxXmlDocument profile;
    // A seed that cannot be written fails the run rather than leaving its target without one.
    if (WriteProfileXml(profile, p) != 0 ||
        !SaveXmlDocument(profile, file("profile_file", "fresh.xml")))
        return 1;
    p.settings.valid = true;
    wxXmlDocument settings;
    if (WriteSettingsXml(settings, p.settings) != 0 ||
        !SaveXmlDocument(settings, file("settings_file", "defaults.xml")))
        return 1;

    ReportSettings defs;
    defs.m_labName = wxS("Лаборатория \"Сеть\" & <Ко>");
    defs.m_corrections[3] = "-2";
    defs.m_norms[0] = "10.0";
    defs.m_maxLoadStart[1] = wxDateTime(1, wxDateTime::Jan, 2000, 8, 30, 0);
    defs.m_maxLoadEnd[1] = wxDateTime(1, wxDateTime::Jan, 2000, 11, 0, 15);
    Put("report_defs", "defs.xml", std::string(ReportDefsText(defs).utf8_str()));

    std::vector<uint8_t> rec = {0x80, 6,    0x03, 0xE8, 0x03, 0xE9, 0x03,
                                0xEA, 0x4A, 0x60, 0x4A, 0x61, 0x3E, 0xB8};
    const auto r6 = Record(6, 17);
    rec.insert(rec.end(), r6.begin(), r6.end());
    Put("log_record", "log0.bin", Bytes(rec));

    std::vector<uint8_t> bin = {2, 1, 1, 0, 0, 0, 0, 0, 0, 1};
    const int recS[3] = {6, 22, 54};
    for (int n = 0; n < 3; ++n)
        for (uint64_t i = 0; i < (n == 0 ? 2u : 1u); ++i) {
            // Sequence numbers start at 1 in each log: the first log gets records 1 and 2, the
            // other two get record 1 alone.
            auto r = Record(recS[n], 1 + i);
            bin.insert(bin.end(), r.begin(), r.end());
        }
    Put("bin", "three_logs.bin", Bytes(bin));

    std::vector<uint8_t> answer(kUdpAnswerSize + 1, 0x11);
    // An odd first byte makes the target drop it and compute the checksum itself, so the filler at
    // the end need not be a right one. The size must stay kUdpAnswerSize + 1 for that.
    answer[0] = 1;
    answer[1] = 0x03;
    answer[2] = 10;
    Put("udp_answer", "block5.bin", Bytes(answer));
    uint8_t request[kUdpRequestSize];
    BuildBlockRequest(5, request);
    Put("udp_answer", "request.bin", std::string(reinterpret_cast<char*>(request), sizeof request));

    // Lengths are given because a plain literal would end at its first zero byte; the 7 counts
    // both zeros around the mode name.
    const std::string rrq("\0\1", 2), octet("\0octet\0", 7);
    Put("tftp_request", "fw.bin", rrq + "fw.bin" + octet);
    Put("tftp_request", "sub.bin", rrq + "sub/inner.bin" + octet);
    Put("tftp_request", "up.bin", rrq + "sub/../../outside/secret.bin" + octet);
    Put("tftp_request", "link.bin", rrq + "link.bin" + std::string("\0netascii\0", 10));
    Put("tftp_request", "wrq.bin", std::string("\0\2", 2) + "out/secret.bin" + octet);

    // The viewer's options as it saves them at exit: the defaults, and Y ranges too narrow to
    // divide.
    const std::string options = Dir("viewer_options");
    std::snprintf(LGraphPath, sizeof LGraphPath, "%s/", options.c_str());
    InitVar();
    InitTabStr();
    SaveOption();
    // Both saves write the same file name, so the first result is moved away before the second
    // save can replace it.
    std::rename((options + "/qel_viewer.set").c_str(), (options + "/defaults.set").c_str());
    // Each pair is two neighbouring doubles: near 1 the step is about 2.2e-16, at 1e16 it is 2, so
    // no double lies between the ends.
    TabStr[0].yMin = 1.0, TabStr[0].yMax = 1.0000000000000002;
    TabStr[1].yMin = 1e16, TabStr[1].yMax = 1e16 + 2;
    SaveOption();
    std::rename((options + "/qel_viewer.set").c_str(), (options + "/narrow.set").c_str());

    // The leading byte is a literal of its own: in "\1192" the escape would take in the next digit
    // and become \11 followed by 92.
    Put("picture", "address.bin", std::string("\1") + "192.168.0.5");
    Put("picture", "octet.bin", std::string("\4") + "25");
    Put("picture", "groups.bin",
        std::string("\2") + "{#,?}[-*#];*&" + std::string("\0", 1) + "7-12*X");
    return 0;
}
