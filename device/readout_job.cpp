// The read-out worker's two stages: the transfer of the log memory into the .bin file and the
// build of the log database and waveform files from it.
#include "device/readout_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>
#include <wx/wxsqlite3.h>

#include "device/device_link.h"
#include "device/log_database.h"
#include "device/name_lock.h"
#include "device/regular_file.h"
#include "device/udp_transfer.h"
#include "device/whole_file.h"

namespace {

const int kLogBuildLogs = 8;

// Bytes of log n in the log memory (0 for a log the profile leaves out).
uint64_t LogBytes(const DeviceProfile& p, int n) {
    const LogSetup& s = p.logs[n];
    if (s.rec_s == 0) return 0;
    const uint64_t rec = n == kWaveLog ? uint64_t{kWaveRecordRegs} * 2
                                       : (uint64_t{s.rec_s} + kRecordHeaderWords) * 2;
    return uint64_t{s.rec_n} * rec;
}

// Bytes of the log memory that the profile's setups describe (logs back to back).
uint64_t LogMemoryBytes(const DeviceProfile& p) {
    uint64_t total = 0;
    for (int n = 0; n < kLogCount; ++n) total += LogBytes(p, n);
    return total;
}

// The logs lie within the device's memory, each a whole number of its pages, and sizeKb
// (the size the device reports) fits too: the device lays every log out on whole pages.
bool LayoutFitsMemory(const DeviceProfile& p, uint32_t sizeKb) {
    const uint64_t capacity = uint64_t{p.pages} * p.pageSize;
    if (p.pageSize == 0 || uint64_t{sizeKb} * 1024 > capacity) return false;
    uint64_t total = 0;
    for (int n = 0; n < kLogCount; ++n) {
        const uint64_t bytes = LogBytes(p, n);
        if (bytes % p.pageSize != 0) return false;
        total += bytes;
    }
    return total <= capacity;
}

}  // namespace

namespace {

// The log database of a read-out into binPath: the .bin's name with the extension "db".
wxString LogDatabasePath(const wxString& binPath) {
    wxFileName fn(binPath);
    fn.SetExt("db");
    return fn.GetFullPath();
}

// True when a and b name one file: one absolute path, or, when both exist, one file under
// two names (a link, another spelling of the folder).
bool IsSameFile(const wxString& a, const wxString& b) {
    wxFileName fa(a), fb(b);
    for (wxFileName* f : {&fa, &fb}) f->Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    if (fa.GetFullPath() == fb.GetFullPath()) return true;
    struct stat sa, sb;
    return stat(fa.GetFullPath().fn_str(), &sa) == 0 && stat(fb.GetFullPath().fn_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// True when path is the registration database of the link's device, which the registration
// thread holds open while the device is connected: a build renamed over it would take the
// rows registered meanwhile with the file it replaces.
bool IsRegistrationDatabase(DeviceLink* link, const wxString& path) {
    wxString folder, name;
    {
        wxCriticalSectionLocker io(link->m_ioLock);
        folder = link->m_device.path;
        name = link->m_dbFileName;
    }
    if (name.empty()) return false;
    return IsSameFile(wxFileName(folder, name).GetFullPath(), path);
}

wxString RegistrationDatabaseText(const wxString& dbPath) {
    return wxS("Файл базы данных ") + dbPath +
           wxS(" - это база регистрации подключенного прибора, в нее идет запись. Выберите "
               "другое имя файла для чтения журналов.");
}

wxString DumpOverDatabaseText(const wxString& binPath) {
    return wxS("Файл с данными ") + binPath +
           wxS(" - это файл базы данных, двоичные данные из прибора записались бы поверх нее. "
               "Выберите для файла с данными другое имя (с расширением .bin).");
}

// The .bin pre-filled with 0x11 to kb blocks: the blocks arrive in any order.
bool PrefillBin(WholeFileWriter& bin, uint32_t kb) {
    std::vector<uint8_t> fill(64 * kLogBlockBytes, 0x11);
    uint64_t left = uint64_t{kb} * kLogBlockBytes;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, fill.size()));
        if (!bin.Write(fill.data(), n)) return false;
        left -= n;
    }
    return true;
}

}  // namespace

const wxString kReadingDataText = wxS("Идет чтение данных из прибора...");

const wxString kNoUdpOverSerialText =
    wxS("Журналы прибора читаются только по Ethernet: у связи по последовательному порту нет "
        "UDP-адреса прибора.");

wxString ReadoutSideFile(const DeviceRecord& device, const wxString& ext) {
    unsigned long part[4] = {0, 0, 0, 0};
    wxStringTokenizer tok(device.address.IPAddress(), ".");
    for (int i = 0; i < 4 && tok.HasMoreTokens(); ++i) {
        unsigned long v = 0;
        if (tok.GetNextToken().ToULong(&v)) part[i] = v & 0xFF;
    }
    return device.path + "/" +
           wxString::Format("%02lX%02lX%02lX%02lX%04X", part[0], part[1], part[2], part[3],
                            static_cast<unsigned>(device.address.Service() & 0xFFFF)) +
           ext;
}

wxString IdentText(const uint16_t* words, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const char lo = static_cast<char>(words[i] & 0xFF);
        const char hi = static_cast<char>(words[i] >> 8);
        if (!lo) break;
        bytes += lo;
        if (!hi) break;
        bytes += hi;
    }
    wxString text(bytes.c_str(), wxCSConv(wxFONTENCODING_CP1251));
    if (text.empty() && !bytes.empty()) text = wxString(bytes.c_str(), wxConvISO8859_1);
    return text;
}

wxString SafeFileNamePart(const wxString& text) {
    wxString out;
    for (wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        const bool bad =
            v < 0x20 || v == 0x7F || wxString(wxS("/\\:*?\"<>|")).Find(c) != wxNOT_FOUND;
        out += bad ? wxUniChar('_') : c;
    }
    if (out == wxS(".") || out == wxS("..")) out = wxString('_', out.length());
    return out;
}

int ReadProfileBlocks(DeviceLink* link, DeviceProfile* profile, ReadoutSink* sink, int* failedLog) {
    int rc = 0;
    for (int log = 0; log < kLogCount; ++log) {
        rc = link->ReadLogSetup(static_cast<uint16_t>(log), &profile->logs[log], false);
        if (sink) sink->Report(log * 100 / 9, wxString());
        wxMilliSleep(20);
        if (rc != 0) {
            if (failedLog) *failedLog = log;
            break;
        }
    }
    if (sink) sink->Report(kProgressStageEnd, wxString());
    return rc;
}

ReadoutJob::ReadoutJob(DeviceLink* link, const wxString& binPath, ReadoutSink* sink)
    : m_link(link), m_sink(sink), m_fileName(binPath) {
    m_deviceFolder = link->m_device.path;
    m_abortFile = ReadoutSideFile(link->m_device, ".abt");
    m_progressFile = ReadoutSideFile(link->m_device, ".pgs");
}

void ReadoutJob::Report(int code, const wxString& text) {
    if (m_sink) m_sink->Report(code, text);
}

void ReadoutJob::Fail(int code, const wxString& text) {
    m_resultCode = code;
    m_resultText = text;
    // A failure on a disk gone away is that first: it says so, and where the earlier files are.
    const wxString lost =
        m_name && m_name->IsHeld() && !m_name->Reachable() ? LostDiskText(*m_name) : wxString();
    if (!lost.empty() && !text.Contains(lost.BeforeFirst(':'))) m_resultText += "\n" + lost;
}

bool ReadoutJob::AbortRequested() {
    if (m_sink && m_sink->StopRequested()) return true;
    return wxFileName::Exists(m_abortFile, wxFILE_EXISTS_ANY);
}

int ReadoutJob::ReadLayout(uint32_t* kbOut) {
    bool connected, hasUdp;
    {
        wxCriticalSectionLocker io(m_link->m_ioLock);
        connected = m_link->m_connected;
        hasUdp = m_link->HasUdpDevice();
    }
    if (!connected) {
        Fail(kReadoutNotConnected, wxS("Нет подключения к прибору!"));
        return 1;
    }
    // The log memory comes over UDP only: on a serial line every request would go nowhere
    // and the passes would never end.
    if (!hasUdp) {
        Fail(kReadoutLinkCannotCarry, kNoUdpOverSerialText);
        return 1;
    }
    // Requests to an address no device can have would go nowhere on every pass.
    wxIPV4address udpDevice;
    {
        wxCriticalSectionLocker io(m_link->m_ioLock);
        udpDevice = m_link->m_udpDevice;
    }
    const wxString unusable = UnusableDeviceAddress(udpDevice);
    if (!unusable.empty()) {
        Fail(kReadoutLinkCannotCarry,
             wxString::Format(wxS("Ошибка связи с прибором. Запрос на адрес %s:%u не отправлен "
                                  "(%s)"),
                              udpDevice.IPAddress(), static_cast<unsigned>(udpDevice.Service()),
                              unusable));
        return 1;
    }
    // Refused before anything is read: the registration keeps its file, and a database is
    // never overwritten by the raw dump of its own read-out.
    const wxString dbPath = LogDatabasePath(m_fileName);
    if (IsRegistrationDatabase(m_link, dbPath)) {
        Fail(kReadoutFileFailed, RegistrationDatabaseText(dbPath));
        return 1;
    }
    if (IsSameFile(m_fileName, dbPath) || IsRegistrationDatabase(m_link, m_fileName)) {
        Fail(kReadoutFileFailed, DumpOverDatabaseText(m_fileName));
        return 1;
    }
    m_link->InitProfile(&m_profile);
    Report(kProgressText1, wxS("Идет чтение профиля из прибора..."));
    int failedLog = 0;
    if (ReadProfileBlocks(m_link, &m_profile, m_sink, &failedLog) != 0) {
        Fail(kReadoutProfileFailed,
             wxString::Format(wxS("Ошибка чтения настроек прибора: настройки журнала %d не "
                                  "прочитаны (прибор не ответил или ответил ошибкой), файл %s "
                                  "не создан"),
                              failedLog, m_fileName));
        return 1;
    }
    uint32_t kb = 0;
    // A layout beyond the device's memory is no layout the device keeps: the file would be
    // pre-filled to whatever size the words claim.
    if (m_link->GetLogsSizeKb(&kb) != 0 || !LayoutFitsMemory(m_profile, kb)) {
        Fail(kReadoutSizeFailed, wxS("Ошибка вычисления размера файла."));
        return 1;
    }
    // Whole KiB rounded up, so that the end of the last log is transferred too.
    const uint64_t bytes = LogMemoryBytes(m_profile);
    kb = std::max<uint64_t>(kb, (bytes + kLogBlockBytes - 1) / kLogBlockBytes);
    if (kb == 0) {
        Fail(kReadoutSizeZero, wxS("Нулевой размера файла."));
        return 1;
    }
    *kbOut = kb;
    return 0;
}

int ReadoutJob::ReceiveBlocks(WholeFileWriter& bin, uint32_t kb, wxString* silence) {
    using Clock = std::chrono::steady_clock;
    uint32_t received = 0;
    std::vector<uint8_t> have(kb, 0);
    uint8_t buffer[kUdpBufferSize];
    int shownError = 0;  // the errno whose text is on the first status line, 0 for none
    // A device that has gone for good (cable, power, a wrong port) must not keep the passes
    // going for ever; a loss shorter than this is ridden out.
    const Clock::duration noAnswer = std::chrono::seconds(m_noAnswerSeconds);
    Clock::time_point lastBlock = Clock::now();
    while (received < kb) {
        for (uint32_t i = 0; i < kb; ++i) {
            Report(static_cast<int>(uint64_t{received} * 100 / kb));
            // Once per block index: built without the general formatter. The size in 1-Kbyte
            // blocks, the requests sent, the blocks received, the requests left unanswered
            // (asked again on the next pass).
            const std::string status = "Размер: " + std::to_string(kb) +
                                       " Кбайт Запросов: " + std::to_string(m_totalCount) +
                                       " Принято: " + std::to_string(m_goodCount) +
                                       " Без ответа: " + std::to_string(m_badCount);
            Report(kProgressText2, wxString::FromUTF8(status.c_str()));
            if (AbortRequested()) return 3;
            if (have[i]) continue;
            ++m_totalCount;
            int32_t b = static_cast<int32_t>(i);
            m_link->ReceiveDataBlock(b, buffer, sizeof buffer, m_blockTimeoutMs);
            // A request that could not be sent is a lost one; the first status line says why,
            // until a request goes out again.
            const int sendError = m_link->m_udpSocket ? m_link->m_udpSocket->SendError() : 0;
            if (sendError != shownError &&
                ClassifySendError(sendError) == SendFailure::NetworkState) {
                shownError = sendError;
                Report(kProgressText1, NetworkStateText(sendError));
            } else if (sendError == 0 && shownError != 0) {
                shownError = 0;
                Report(kProgressText1, kReadingDataText);
            }
            if (b < 0) ++m_badCount;
            if (b >= 0 && static_cast<uint32_t>(b) < kb && !have[b]) {
                const wxFileOffset at = static_cast<wxFileOffset>(b) * kLogBlockBytes;
                if (!bin.WriteAt(at, buffer + kUdpDataOffset, kLogBlockBytes)) return 1;
                have[b] = 1;
                ++received;
                ++m_goodCount;
                lastBlock = Clock::now();
            } else if (Clock::now() - lastBlock >= noAnswer) {
                // Only a block not yet held counts: a device repeating old ones brings nothing.
                const wxIPV4address& to = m_link->m_udpDevice;
                *silence = wxString::Format(
                    wxS("Прибор не отвечает: по адресу %s:%u за %u с не получено ни одного "
                        "блока"),
                    to.IPAddress(), static_cast<unsigned>(to.Service()), m_noAnswerSeconds);
                return 2;
            }
        }
    }
    return 0;
}

ReadoutJob::~ReadoutJob() = default;

int ReadoutJob::TakeName(bool forDump) {
    if (m_name && m_name->IsHeld()) return 0;
    const wxString dbPath = LogDatabasePath(m_fileName);
    m_name = std::make_unique<NameLock>(dbPath, m_fileName);
    const wxLongLong until = wxGetLocalTimeMillis() + m_lockWaitMs;
    bool told = false;
    for (;;) {
        wxString why;
        const NameLock::State state = m_name->TryLock(&why);
        if (state == NameLock::Held) break;
        if (state == NameLock::Failed) {
            Fail(forDump ? kReadoutFileFailed : kReadoutDatabaseFailed,
                 (forDump ? wxS("Ошибка создания файла с данными: ") + m_fileName
                          : wxS("Ошибка создания файла базы данных: ") + dbPath) +
                     " (" + why + ")");
            return 1;
        }
        if (AbortRequested()) {
            Fail(kReadoutAborted, forDump ? wxS("Чтение данных прервано пользователем!")
                                          : wxS("Построение базы данных прервано пользователем!"));
            return 3;
        }
        if (wxGetLocalTimeMillis() >= until) {
            Fail(kReadoutDatabaseFailed,
                 wxString::Format(
                     wxS("Базу данных %s строит другое чтение данных, новая база данных не "
                         "построена"),
                     dbPath));
            return 1;
        }
        if (!told)
            Report(kProgressNote,
                   wxString::Format(
                       wxS("База данных %s строится другим чтением данных, ожидание..."), dbPath));
        told = true;
        wxMilliSleep(50);
    }
    // What killed read-outs left in the program's folder goes first, whatever name they read
    // into. A set of this name that can be neither finished nor put back stays, and so does
    // everything at its names.
    wxString left;
    m_cleanNotes.clear();
    CleanLeftovers(wxFileName(m_fileName).GetPath(), m_name.get(), &left, &m_cleanNotes);
    if (!left.empty()) {
        m_name.reset();
        Fail(kReadoutDatabaseFailed, left + wxS(", новая база данных не построена"));
        return 1;
    }
    return 0;
}

int ReadoutJob::ReadOut(bool keepDump) {
    int rc = ReadDump();
    if (rc == 0) {
        rc = BuildFromDump(m_dump->TempPath(), keepDump ? m_dump.get() : nullptr, !keepDump);
        if (rc == 0 && !keepDump) DropDumpTemp();
    }
    m_dump.reset();
    m_name.reset();
    return rc;
}

void ReadoutJob::DropDumpTemp() {
    // The set is in place: a temporary that stays is told, and the next read-out's cleaning
    // removes it.
    const wxString temp = m_dump->TempPath();
    if (wxFileName::Exists(temp, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW))
        m_resultText += RemoveOwnFile(temp);
}

int ReadoutJob::ReadDeviceData() {
    int rc = ReadDump();
    if (rc == 0 && !m_dump->Commit()) {
        Fail(kReadoutFileFailed,
             wxS("Ошибка записи файла с данными: ") + m_fileName + " (" + m_dump->Error() + ")");
        rc = 1;
    }
    m_dump.reset();
    m_name.reset();
    return rc;
}

int ReadoutJob::BuildLogDatabase() {
    int rc = TakeName(false);
    if (rc == 0) rc = BuildFromDump(m_fileName, nullptr, false);
    m_name.reset();
    return rc;
}

int ReadoutJob::ReadDump() {
    wxLogNull quiet;  // failures are reported through the result text
    m_badCount = m_goodCount = m_totalCount = 0;
    uint32_t kb = 0;
    if (ReadLayout(&kb) != 0) return 1;
    if (const int held = TakeName(true)) return held;

    // Under the name's temporary until the read-out is whole: a failed or aborted one leaves
    // an earlier dump of the same name as it was.
    m_dump = std::make_unique<WholeFileWriter>(m_fileName, m_name.get());
    WholeFileWriter& bin = *m_dump;
    auto fileFailed = [&](const wxString& what) {
        Fail(kReadoutFileFailed,
             what + wxS(" файла с данными: ") + m_fileName + " (" + bin.Error() + ")");
        bin.Discard();
        return 1;
    };
    if (!bin.IsOk()) return fileFailed(wxS("Ошибка создания"));
    if (!PrefillBin(bin, kb)) return fileFailed(wxS("Ошибка записи"));
    if (m_link->OpenUdpSocket() != 0) {
        Fail(kReadoutLinkCannotCarry, wxS("Ошибка связи с прибором."));
        bin.Discard();
        return 1;
    }

    Report(kProgressText1, kReadingDataText);
    wxString silence;
    const int rc = ReceiveBlocks(bin, kb, &silence);
    Report(kProgressStageEnd);
    m_link->CloseUdpSocket();
    if (rc == 1) return fileFailed(wxS("Ошибка записи"));
    if (rc == 2) {
        bin.Discard();
        Fail(kReadoutLinkCannotCarry, silence);
        return 1;
    }
    if (rc == 3) {
        bin.Discard();
        Fail(kReadoutAborted, wxS("Чтение данных прервано пользователем!"));
        return 3;
    }
    if (!bin.Close()) return fileFailed(wxS("Ошибка записи"));
    return 0;
}

int ReadoutJob::BuildFromDump(const wxString& source, WholeFileWriter* dump, bool retireDump) {
    wxLogNull quiet;
    // Only a regular file is read, and nothing waits on a FIFO put there after the look.
    wxString why;
    const int fd = OpenRegularFileForReading(source, &why, false);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) why = wxS("файл не найден");
        if (err == EINVAL) why = wxS("не обычный файл, он оставлен как есть");
        Fail(kReadoutFileFailed,
             wxS("Ошибка открытия файла с данными: ") + m_fileName + " (" + why + ")");
        return 1;
    }
    wxFile bin(fd);
    const wxString dbPath = LogDatabasePath(m_fileName);
    if (IsRegistrationDatabase(m_link, dbPath)) {
        Fail(kReadoutFileFailed, RegistrationDatabaseText(dbPath));
        return 1;
    }
    return BuildLogFiles(bin, dbPath, dump, retireDump ? m_fileName : wxString());
}
