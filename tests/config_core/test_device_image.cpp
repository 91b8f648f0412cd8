// The device image's files without the dialog: the index text, a save that fails at any step
// leaving the earlier image whole, and each way a load stops.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/log.h>

#include "config/core/device_image.h"
#include "device/device_link.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/test_support.h"

namespace {

// Both paths hold Cyrillic letters, so the text has to pass through UTF-8 and back unchanged. The
// writer ends both lines with CR LF; the reader must also take LF alone, CR alone with no end
// after the second path, and a leading UTF-8 byte order mark, and must leave none of these in the
// paths.
TEST(SettingsImageIndex, LineEndsAndMarkReadTheSame) {
    qeltest::TempDir dir;
    const wxString a = wxS("/tmp/образ/qel_500.xml"), b = wxS("/tmp/образ/qel_500.pro");
    const wxString text = ImageIndexText(a, b);
    EXPECT_EQ(text, a + wxS("\r\n") + b + wxS("\r\n"));
    const std::string utf = std::string(a.utf8_str()), putf = std::string(b.utf8_str());
    for (const std::string& bytes :
         {utf + "\r\n" + putf + "\r\n", utf + "\n" + putf + "\n", utf + "\r" + putf,
          "\xEF\xBB\xBF" + utf + "\r\n" + putf + "\r\n"}) {
        const wxString path = wxString::FromUTF8(dir.file("i.img"));
        qeltest::WriteFile(dir.file("i.img"), bytes);
        wxString s, p;
        ASSERT_TRUE(ReadImageIndex(path, &s, &p));
        EXPECT_EQ(s, a);
        EXPECT_EQ(p, b);
    }
}

// A settings record that a save accepts: valid has to be true, since SaveDeviceImage refuses the
// record otherwise. The address serves as a mark that tells one saved image from another.
SettingsBlock Settings(uint16_t rtuaddr) {
    SettingsBlock s{};
    s.valid = true;
    s.rtuaddr = rtuaddr;
    return s;
}

class DeviceImageFiles : public ::testing::Test {
  protected:
    // Runs even when an ASSERT leaves a test early, so a fault still set can't reach the next
    // test. The body runs before m_dir is destroyed.
    ~DeviceImageFiles() override { ClearFileFaults(); }
    wxString Folder() const { return wxString::FromUTF8(m_dir.path()); }
    std::string File(const wxChar* name) const {
        return m_dir.file(std::string(wxString(name).utf8_str()));
    }
    // The three files' bytes, in one string.
    std::string Image() const {
        // The zero byte after each file keeps the borders visible: bytes that moved from the end
        // of one file to the start of the next would still change the string.
        std::string all;
        for (const wxChar* name : {kImageSettingsName, kImageProfileName, kImageIndexName})
            all += qeltest::ReadFile(File(name)) + '\0';
        return all;
    }
    // Writes the index by hand instead of through a save, so a test can point it at files that are
    // absent or of the wrong kind.
    void WriteIndex(const std::string& settings, const std::string& profile) {
        qeltest::WriteFile(File(kImageIndexName), settings + "\r\n" + profile + "\r\n");
    }

    DeviceLink m_link;
    qeltest::TempDir m_dir;
};

TEST_F(DeviceImageFiles, SavedImageLoadsBackWithTheProfileInInternalMemory) {
    DeviceProfile profile{};
    m_link.InitProfile(&profile);
    // Saved as 1 and expected back as 0: the loaded profile is set to internal memory whatever
    // mode it was saved with, while the record count of log 2 comes back as it was.
    profile.mode = 1;
    profile.logs[2].rec_n = 77;
    ASSERT_TRUE(SaveDeviceImage(m_link, Folder(), Settings(33), profile));
    DeviceImage image;
    ASSERT_EQ(LoadDeviceImage(m_link, wxString::FromUTF8(File(kImageIndexName)), &image),
              ImageLoad::kLoaded);
    EXPECT_EQ(image.settings.rtuaddr, 33);
    EXPECT_EQ(image.profile.mode, 0u);
    EXPECT_EQ(image.profile.logs[2].rec_n, 77u);
}

// The N-th open, write or rename fails: the save says so and the earlier image stays whole.
TEST_F(DeviceImageFiles, AFailedSaveLeavesTheEarlierImage) {
    DeviceProfile profile{};
    m_link.InitProfile(&profile);
    ASSERT_TRUE(SaveDeviceImage(m_link, Folder(), Settings(1), profile));
    const std::string earlier = Image();
    // An image is three files, so n from 1 to 3 makes each file's open, write and rename fail in
    // turn. The attempted save carries address 2 against the earlier 1, so a settings file
    // replaced by mistake would show in the comparison.
    for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Rename}) {
        for (int n = 1; n <= 3; ++n) {
            FailFileOp(op, n);
            EXPECT_FALSE(SaveDeviceImage(m_link, Folder(), Settings(2), profile))
                << int(op) << " " << n;
            // Cleared before the files are read back, so the comparison runs with no fault set.
            ClearFileFaults();
            EXPECT_EQ(Image(), earlier) << int(op) << " " << n;
        }
    }
    // An invalid settings record writes nothing either.
    SettingsBlock invalid = Settings(3);
    invalid.valid = false;
    EXPECT_FALSE(SaveDeviceImage(m_link, Folder(), invalid, profile));
    EXPECT_EQ(Image(), earlier);
}

// The n-th change of a name of a save over an earlier image fails, and then the k-th, which puts an
// earlier file back: the earlier image stays byte for byte, or its index is gone, the error
// names the file that keeps the earlier text, and nothing else is left in the folder.
TEST_F(DeviceImageFiles, AFailedPutBackLeavesNoIndexAndNamesTheKeptFile) {
    DeviceProfile profile{};
    m_link.InitProfile(&profile);
    ASSERT_TRUE(SaveDeviceImage(m_link, Folder(), Settings(1), profile));
    const std::string earlier = Image();
    const wxChar* const names[] = {kImageSettingsName, kImageProfileName, kImageIndexName};
    // Kept by file name, both to rebuild the folder before each round and to tell which earlier
    // text a leftover file holds.
    std::map<wxString, std::string> earlierFiles;
    for (const wxChar* name : names) earlierFiles[name] = qeltest::ReadFile(File(name));
    auto folderFiles = [&] {
        std::vector<wxString> files;
        wxDir dir(Folder());
        wxString f;
        for (bool more = dir.GetFirst(&f, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&f))
            files.push_back(f);
        return files;
    };
    int pairs = 0;
    for (int n = 1; n <= 3; ++n) {
        // k has no upper bound here; the loop ends at the first k that the save never reaches. For
        // n = 2 the first file is already exchanged, so rename 3 is its putting back: k = 3 makes
        // a pair and k = 4 ends the loop. For n = 3 two files go back, so k = 4 and 5 make pairs
        // and k = 6 ends it.
        for (int k = n + 1;; ++k) {
            const std::string where = std::to_string(n) + " then " + std::to_string(k);
            // Each round starts from the same folder: a failed putting back leaves a new settings
            // or profile file, a kept file and no index, which would spoil the next round. This is
            // done before the faults are set.
            for (const wxString& f : folderFiles()) wxRemoveFile(Folder() + "/" + f);
            for (const auto& [name, bytes] : earlierFiles)
                qeltest::WriteFile(File(name.wx_str()), bytes);
            FailFileOps(FileOp::Rename, {n, k});
            wxString error;
            EXPECT_FALSE(SaveDeviceImage(m_link, Folder(), Settings(2), profile, &error)) << where;
            // Tells whether the k-th rename was attempted at all. If not, only the n-th failed,
            // and the putting back, if there was any, succeeded.
            const bool second = FileOpCount(FileOp::Rename) >= k;
            ClearFileFaults();
            if (!second) {
                EXPECT_EQ(Image(), earlier) << where;
                // The file whose change of name failed, and why.
                EXPECT_TRUE(error.StartsWith(Folder() + "/") &&
                            error.EndsWith(": " + wxSysErrorMsgStr(EIO)))
                    << where << " " << error;
                // Just the three image files: no temporary file of the failed save remains.
                EXPECT_EQ(folderFiles().size(), 3u) << where;
                break;
            }
            ++pairs;
            // With one earlier file not put back, the folder can mix old and new files. The index
            // must go so that such a mixture can't be loaded through it.
            EXPECT_FALSE(wxFileExists(wxString::FromUTF8(File(kImageIndexName)))) << where;
            std::vector<wxString> kept;
            // The index is known to be absent here, so whatever is neither the settings nor the
            // profile is a kept file.
            for (const wxString& f : folderFiles())
                if (f != kImageSettingsName && f != kImageProfileName) kept.push_back(f);
            ASSERT_EQ(kept.size(), 1u) << where;
            const wxString keptPath = Folder() + "/" + kept[0];
            // The original name comes back in two steps: the part before '~' is "qel_500.xml.",
            // and RemoveLast drops its final dot.
            const wxString of = kept[0].BeforeFirst('~').RemoveLast();  // "qel_500.xml.~…"
            // Checked before the map is indexed: operator[] would add an empty entry for an
            // unknown name, and the next round would write it out as a file.
            ASSERT_TRUE(earlierFiles.count(of)) << where << " " << kept[0];
            EXPECT_EQ(qeltest::ReadFile(std::string(keptPath.utf8_str())), earlierFiles[of])
                << where;
            // The first line of the error is about the rename that failed first; the name of the
            // kept file is looked for in the whole text. With no failed putting back, the check
            // above wants the whole error to end with the system message.
            EXPECT_TRUE(error.StartsWith(Folder() + "/") &&
                        error.BeforeFirst('\n').EndsWith(": " + wxSysErrorMsgStr(EIO)))
                << where << " " << error;
            EXPECT_TRUE(error.Contains(wxS("Прежний файл ") + Folder() + "/" + of)) << where;
            EXPECT_TRUE(error.Contains(wxS("сохранён под именем ") + keptPath)) << where << error;
        }
    }
    // Putting back: none after the first exchange, one after the second, two after the index's.
    EXPECT_EQ(pairs, 3);
}

TEST_F(DeviceImageFiles, LoadStopsAtTheFirstFileItCannotUse) {
    DeviceProfile profile{};
    m_link.InitProfile(&profile);
    ASSERT_TRUE(SaveDeviceImage(m_link, Folder(), Settings(5), profile));
    const std::string settings = File(kImageSettingsName), profileFile = File(kImageProfileName);
    qeltest::WriteFile(m_dir.file("no_xml.xml"), "not xml");
    qeltest::WriteFile(m_dir.file("other.xml"), "<Other><a value=\"1\"/></Other>");
    // Each failing row has one bad file beside a good one, so the result can come from that file
    // alone. Text that isn't XML counts as unreadable, while well-formed XML with a foreign root
    // counts as invalid, for the settings and the profile alike.
    const struct {
        std::string settings, profile;
        ImageLoad result;
    } cases[] = {
        {"", profileFile, ImageLoad::kSettingsUnreadable},
        {m_dir.file("none.xml"), profileFile, ImageLoad::kSettingsUnreadable},
        {m_dir.file("no_xml.xml"), profileFile, ImageLoad::kSettingsUnreadable},
        {m_dir.file("other.xml"), profileFile, ImageLoad::kSettingsInvalid},
        {settings, m_dir.file("none.pro"), ImageLoad::kProfileUnreadable},
        {settings, m_dir.file("other.xml"), ImageLoad::kProfileInvalid},
        {settings, profileFile, ImageLoad::kLoaded},
    };
    const wxString index = wxString::FromUTF8(File(kImageIndexName));
    for (const auto& c : cases) {
        WriteIndex(c.settings, c.profile);
        // A new image for each row, so nothing loaded by an earlier row carries over.
        DeviceImage image;
        EXPECT_EQ(LoadDeviceImage(m_link, index, &image), c.result) << c.settings << c.profile;
    }
    DeviceImage image;
    // A missing index gives the same result as settings that can't be read, so a caller can't tell
    // the two apart by the result.
    EXPECT_EQ(LoadDeviceImage(m_link, wxString::FromUTF8(m_dir.file("none.img")), &image),
              ImageLoad::kSettingsUnreadable);
}

}  // namespace
