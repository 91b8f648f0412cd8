// Run loop, popups through the seam, dates by calendar arithmetic, paths, pictures and printing.
#include <dlfcn.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/bitmap.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/generic/printps.h>
#if wxUSE_GTKPRINT
#include <wx/gtk/print.h>
#endif
#include <wx/image.h>
#include <wx/log.h>
#include <wx/init.h>
#include <wx/intl.h>
#include <wx/mstream.h>
#include <wx/msgdlg.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/stdpaths.h>

#include "device/regular_file.h"
#include "device/ui/number_entry.h"
#include "viewer/ui/panel_model.h"
#include "viewer/ui/panel_view.h"
#include "viewer/ui/popup_seam.h"

namespace {

class WxPopupSeam : public PopupSeam {
  public:
    void Message(const wxString& title, const wxString& text) override {
        wxMessageBox(text, title, wxOK, ActiveViewWindow());
    }
    int FileSelect(const FileSelectRequest& req, std::string* path) override {
        long style = req.button == 1 ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN;
        if (req.button == 0) style |= wxFD_FILE_MUST_EXIST;
        wxString spec = wxString::FromUTF8(req.defaultSpec.c_str());
        wxString wildcard = spec.empty() ? wxString("*") : spec;
        wildcard = wildcard + "|" + wildcard;
        if (!req.restrictExt) wildcard += "|*|*";
        wxFileDialog dlg(ActiveViewWindow(), req.title, wxString::FromUTF8(req.defaultDir.c_str()),
                         wxEmptyString, wildcard, style);
        if (dlg.ShowModal() != wxID_OK) return kFileNone;
        wxString chosen = dlg.GetPath();
        if (req.restrictExt && spec.StartsWith("*.")) {
            wxFileName fn(chosen);
            if (fn.GetExt().Lower() != spec.Mid(2).Lower()) fn.SetExt(spec.Mid(2));
            chosen = fn.GetFullPath();
        }
        *path = std::string(chosen.utf8_str());
        return wxFileExists(chosen) ? kFileExisting : kFileNew;
    }
    PrintOutcome Print(wxPrintout* printout, wxPrintDialogData* data) override {
        return PrintThroughToolkit(printout, data);
    }
};

WxPopupSeam g_wxSeam;
PopupSeam* g_seam = nullptr;
bool g_quit = false;
int g_quitCode = 0;
std::map<int, std::unique_ptr<wxBitmap>> g_bitmaps;
int g_nextBitmap = 1;

// Days from 1900-01-01 to the civil date (proleptic Gregorian).
long DaysFromCivil(long y, long m, long d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25567;  // 25567 days from 1900 to 1970
}

void CivilFromDays(long z, long* y, long* m, long* d) {
    z += 719468 - 25567;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp + (mp < 10 ? 3 : -9);
    *y = yoe + era * 400 + (*m <= 2);
}

bool BrokenDown(double t, struct tm* out) {
    if (!std::isfinite(t)) return false;
    const double whole = std::floor(t);
    long days = (long)std::floor(whole / 86400.0);
    long secs = (long)(whole - days * 86400.0);
    long y, m, d;
    CivilFromDays(days, &y, &m, &d);
    std::memset(out, 0, sizeof *out);
    out->tm_year = (int)(y - 1900);
    out->tm_mon = (int)(m - 1);
    out->tm_mday = (int)d;
    out->tm_hour = (int)(secs / 3600);
    out->tm_min = (int)(secs / 60 % 60);
    out->tm_sec = (int)(secs % 60);
    out->tm_wday = (int)(((days % 7) + 7 + 1) % 7);  // 1900-01-01 was a Monday
    out->tm_yday = (int)(days - DaysFromCivil(y, 1, 1));
    out->tm_isdst = 0;
    return true;
}

}  // namespace

int InitPanelRunTime(int argc, char** argv) {
    if (wxTheApp) return 1;  // already running (tests)
    // wx sees the program name only: the arguments are the program's own.
    static char* args[2] = {argc > 0 ? argv[0] : const_cast<char*>("qel_viewer"), nullptr};
    int n = 1;
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(n, args)) return 0;
    if (!wxTheApp->CallOnInit()) return 0;
    wxInitAllImageHandlers();
    return 1;
}

void InstallPopupSeam(PopupSeam* seam) { g_seam = seam; }

PopupSeam& CurrentPopupSeam() { return g_seam ? *g_seam : g_wxSeam; }

int MessagePopup(const wxString& title, const wxString& text) {
    CurrentPopupSeam().Message(title, text);
    return kUiOk;
}

int FileSelectPopup(const std::string& defaultDir, const std::string& defaultSpec,
                    const std::string& typeList, const wxString& title, int button, int restrictDir,
                    int restrictExt, int allowCancel, int allowMakeDir, std::string* path) {
    FileSelectRequest req;
    req.defaultDir = defaultDir;
    req.defaultSpec = defaultSpec;
    req.typeList = typeList;
    req.title = title;
    req.button = button;
    req.restrictDir = restrictDir;
    req.restrictExt = restrictExt;
    req.allowCancel = allowCancel;
    req.allowMakeDir = allowMakeDir;
    std::string chosen;
    int rc = CurrentPopupSeam().FileSelect(req, &chosen);
    if (rc != kFileNone && path) *path = chosen;
    return rc;
}

int RunUserInterface() {
    g_quit = false;
    if (ViewsEnabled() && !g_quit) wxTheApp->MainLoop();
    return g_quitCode;
}

int QuitUserInterface(int code) {
    g_quit = true;
    g_quitCode = code;
    if (ViewsEnabled()) wxTheApp->ExitMainLoop();
    return kUiOk;
}

// ---- dates ------------------------------------------------------------------------------------

int MakeDateTime(int hour, int minute, double second, int month, int day, int year, double* t) {
    if (!t || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second >= 61)
        return kUiBadValue;
    *t = DaysFromCivil(year, month, day) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    return kUiOk;
}

int GetDateTimeElements(double t, int* hour, int* minute, int* second, int* month, int* day,
                        int* year) {
    struct tm tm;
    if (!BrokenDown(t, &tm)) return kUiBadValue;
    if (hour) *hour = tm.tm_hour;
    if (minute) *minute = tm.tm_min;
    if (second) *second = tm.tm_sec;
    if (month) *month = tm.tm_mon + 1;
    if (day) *day = tm.tm_mday;
    if (year) *year = tm.tm_year + 1900;
    return kUiOk;
}

int MakeExactDateTime(int hour, int minute, int second, int month, int day, int year, double* t) {
    double v = 0;
    if (MakeDateTime(hour, minute, second, month, day, year, &v) != kUiOk) return kUiBadValue;
    int h, mi, s, mo, d, y;
    if (GetDateTimeElements(v, &h, &mi, &s, &mo, &d, &y) != kUiOk || h != hour || mi != minute ||
        s != second || mo != month || d != day || y != year)
        return kUiBadValue;
    *t = v;
    return kUiOk;
}

int ParseDateTimeText(const wxString& text, double* t) {
    wxString s = text;
    s.Trim(true).Trim(false);
    const wxString date = s.BeforeFirst(' '), time = s.AfterFirst(' ').Trim(false);
    const wxArrayString d = wxSplit(date, '.', 0);
    const wxArrayString c = time.empty() ? wxArrayString() : wxSplit(time, ':', 0);
    if (d.size() != 3 || (!time.empty() && c.size() != 3)) return kUiBadValue;
    int v[6] = {0, 0, 0, 0, 0, 0};
    const NumberRule rules[6] = {WholeNumberRule(1, 31),   WholeNumberRule(1, 12),
                                 WholeNumberRule(1, 9999), WholeNumberRule(0, 23),
                                 WholeNumberRule(0, 59),   WholeNumberRule(0, 59)};
    for (size_t k = 0; k < 6; ++k) {
        if (k >= 3 && c.empty()) break;
        TypedNumber n;
        if (!ReadTypedNumber(k < 3 ? d[k] : c[k - 3], rules[k], &n)) return kUiBadValue;
        v[k] = n.As<int>();
    }
    return MakeExactDateTime(v[3], v[4], v[5], v[1], v[0], v[2], t);
}

int FormatDateTimeString(double t, const char* format, char* buf, size_t size) {
    struct tm tm;
    if (!buf || size == 0 || !format) return kUiBadValue;
    buf[0] = 0;
    if (!BrokenDown(t, &tm)) return kUiBadValue;
    if (std::strftime(buf, size, format, &tm) == 0 && format[0]) return kUiBadValue;
    return kUiOk;
}

std::string FormatDateTime(double t, const char* format) {
    char buf[256];
    FormatDateTimeString(t, format, buf, sizeof buf);
    return buf;
}

// ---- paths ------------------------------------------------------------------------------------

int GetFullPathFromProject(const std::string& name, std::string* path) {
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    wxFileName f(exe.GetPath(), wxString::FromUTF8(name.c_str()));
    *path = std::string(f.GetFullPath().utf8_str());
    return kUiOk;
}

int SplitPath(const std::string& path, std::string* drive, std::string* dir, std::string* file) {
    const size_t cut = path.find_last_of(std::string(1, (char)wxFileName::GetPathSeparator()));
    if (drive) drive->clear();
    if (dir) *dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    if (file) *file = cut == std::string::npos ? path : path.substr(cut + 1);
    return kUiOk;
}

int GetFileSize(const std::string& path, long* size) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kUiFileError;
    if (size) *size = (long)st.st_size;
    return kUiOk;
}

// ---- pictures and printing --------------------------------------------------------------------

int GetPanelDisplayBitmap(int panel, int, int, int, int, int, int* bitmap) {
    PanelModel* p = FindPanel(panel);
    if (!p) return kUiBadPanel;
    if (!ViewsEnabled()) return kUiNoWindow;
    const wxSize size(p->def->w, p->def->h);
    auto bmp = std::make_unique<wxBitmap>(size.x, size.y, 24);
    {
        wxMemoryDC dc(*bmp);
        RenderPanel(*p, dc, size);
    }
    *bitmap = g_nextBitmap++;
    g_bitmaps[*bitmap] = std::move(bmp);
    return kUiOk;
}

int GetBitmapSize(int bitmap, int* width, int* height) {
    auto it = g_bitmaps.find(bitmap);
    if (it == g_bitmaps.end()) return kUiBadValue;
    *width = it->second->GetWidth();
    *height = it->second->GetHeight();
    return kUiOk;
}

int SaveBitmapToJPEGFile(int bitmap, const std::string& path, int, int quality) {
    auto it = g_bitmaps.find(bitmap);
    if (it == g_bitmaps.end()) return kUiBadValue;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    wxImage img = it->second->ConvertToImage();
    img.SetOption(wxIMAGE_OPTION_QUALITY, std::max(0, std::min(100, quality)));
    wxLogNull quiet;
    // Encoded in memory and written in one checked step: the image handler does not look at
    // its stream's state, so a write cut short (a full disk, a file-size limit) would pass.
    wxMemoryOutputStream encoded;
    if (!img.SaveFile(encoded, wxBITMAP_TYPE_JPEG)) return kUiFileError;
    const wxStreamBuffer* bytes = encoded.GetOutputStreamBuffer();
    const size_t size = encoded.GetSize();
    wxFile file;
    if (!file.Create(wxString::FromUTF8(path.c_str()), true)) return kUiFileError;
    const bool written = file.Write(bytes->GetBufferStart(), size) == size;
    return file.Close() && written ? kUiOk : kUiFileError;
}

int DiscardBitmap(int bitmap) { return g_bitmaps.erase(bitmap) ? kUiOk : kUiBadValue; }

namespace {

// What a file was at one moment: a print into it counts only when it left the file otherwise.
// Told by its identity and times, never by reading it: the name may hold a FIFO or a file of
// any size. Any write moves the change time, which no program can set back.
struct FileMark {
    bool exists = false;
    bool regular = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {}, ctime = {};
    off_t size = 0;
};

FileMark MarkOf(const wxString& path) {
    FileMark m;
    const wxCharBuffer name = path.fn_str();
    struct stat st;
    if (!name.data() || stat(name, &st) != 0) return m;
    m.exists = true;
    m.regular = S_ISREG(st.st_mode);
    m.dev = st.st_dev;
    m.ino = st.st_ino;
    m.mtime = st.st_mtim;
    m.ctime = st.st_ctim;
    m.size = st.st_size;
    return m;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Unchanged(const FileMark& a, const FileMark& b) {
    return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino && SameTime(a.mtime, b.mtime) &&
           SameTime(a.ctime, b.ctime) && a.size == b.size;
}

// One page: the panel's picture scaled to fit the printable area. As its printing begins (the
// choice of the dialog made, nothing written yet) it notes the file it goes to as it is then.
class PanelPrintout : public wxPrintout {
  public:
    PanelPrintout(const wxBitmap& bmp, bool scale, const wxPrintDialogData* data)
        : wxPrintout("qel_viewer"), m_bmp(bmp), m_scale(scale), m_data(data) {}
    bool HasPage(int page) override { return page == 1; }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = *maxPage = *from = *to = 1;
    }
    void OnPreparePrinting() override {
        m_began = true;
        m_target = PrintTargetFile(*m_data);
        if (!m_target.empty()) m_before = MarkOf(m_target);
    }
    // A name that holds a FIFO, a folder or a device is not printed into: the print would wait
    // on it or replace it.
    bool OnBeginDocument(int from, int to) override {
        if (m_before.exists && !m_before.regular) return false;
        return wxPrintout::OnBeginDocument(from, to);
    }
    bool OnPrintPage(int) override {
        wxDC* dc = GetDC();
        if (!dc) return false;
        if (m_scale)
            FitThisSizeToPageMargins(m_bmp.GetSize(), wxPageSetupDialogData());
        else
            MapScreenSizeToPage();
        dc->DrawBitmap(m_bmp, 0, 0);
        m_printed = true;
        return true;
    }
    bool Began() const { return m_began; }
    bool Printed() const { return m_printed; }
    const wxString& Target() const { return m_target; }
    const FileMark& Before() const { return m_before; }

  private:
    wxBitmap m_bmp;
    bool m_scale;
    const wxPrintDialogData* m_data;
    bool m_began = false, m_printed = false;
    wxString m_target;
    FileMark m_before;
};

// Keeps what the toolkit logs while a print runs, instead of its message boxes: the last error
// is the print's own account of a failure.
class PrintLog : public wxLog {
  public:
    PrintLog() : m_old(wxLog::SetActiveTarget(this)), m_enabled(wxLog::EnableLogging(true)) {}
    ~PrintLog() override {
        wxLog::SetActiveTarget(m_old);
        wxLog::EnableLogging(m_enabled);
    }
    // The last error, without the toolkit's own lead-in.
    wxString LastError() const {
        wxString text = m_last, rest;
        for (const wxString& lead :
             {wxString("Error while printing: "), wxGetTranslation("Error while printing: ")})
            if (text.StartsWith(lead, &rest)) text = rest;
        return text.Strip(wxString::both);
    }

  protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        if (level <= wxLOG_Warning) m_last = msg;
    }

  private:
    wxLog* m_old;
    bool m_enabled;
    wxString m_last;
};

// The system's reason why no file can be written into the folder of path, or an empty text.
wxString FolderRefusal(const wxString& path) {
    const wxString dir = wxFileName(path).GetPath();
    const wxCharBuffer name = (dir.empty() ? wxString(".") : dir).fn_str();
    if (!name.data()) return wxSysErrorMsgStr(EINVAL);
    struct stat st;
    if (stat(name, &st) != 0) return wxSysErrorMsgStr(errno);
    if (!S_ISDIR(st.st_mode)) return wxSysErrorMsgStr(ENOTDIR);
    if (access(name, W_OK | X_OK) != 0) return wxSysErrorMsgStr(errno);
    return wxString();
}

// The words of a print that did not leave its page where it was sent, or an empty text when
// it did. A file counts only when it is there, not empty, and not the file that was there
// before the print.
wxString PrintFailure(PrintOutcome done, const PanelPrintout& printout,
                      const wxPrintDialogData& data, const wxString& logged) {
    if (done == kPrintCancelled) return wxString();
    const wxString file = printout.Began() ? printout.Target() : PrintTargetFile(data);
    wxString why;
    if (file.empty()) {
        if (done == kPrinted && printout.Printed()) return wxString();
        why = logged;
    } else {
        const FileMark after = MarkOf(file);
        const bool own = after.exists && after.regular && after.size > 0 &&
                         !(printout.Began() && Unchanged(printout.Before(), after));
        if (done == kPrinted && printout.Printed() && own) return wxString();
        const wxString folder = FolderRefusal(file);
        const wxString kind = NotRegularFileReason(file);
        if (!kind.empty())
            why = kind;
        else if (!folder.empty())
            why = wxS("в папку нельзя записать: ") + folder;
        else if (!logged.empty())
            why = logged;
        else if (!after.exists)
            why = wxS("файл не создан");
        else if (printout.Began() && Unchanged(printout.Before(), after))
            why = wxS("файл остался прежним, печать в него ничего не записала");
        else if (after.size == 0)
            why = wxS("файл пуст");
        else
            why = wxS("страница не напечатана");
    }
    wxString text = wxS("Не удалось напечатать страницу");
    if (!file.empty()) text += wxS(" в файл ") + file;
    if (!why.empty()) text += wxS(": ") + why;
    return text + wxS(".");
}

// The toolkit's settings of a print (its print dialog's), as text.
wxString ToolkitSetting(const wxPrintDialogData& data, const char* key) {
#if wxUSE_GTKPRINT
    using GetFn = const char* (*)(void*, const char*);
    static const auto get = reinterpret_cast<GetFn>(dlsym(RTLD_DEFAULT, "gtk_print_settings_get"));
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(
        const_cast<wxPrintDialogData&>(data).GetPrintData().GetNativeData());
    if (!get || !native || !native->GetPrintConfig()) return wxString();
    const char* v = get(native->GetPrintConfig(), key);
    return v ? wxString::FromUTF8(v) : wxString();
#else
    (void)data;
    (void)key;
    return wxString();
#endif
}

// The toolkit's print dialog (GTK 3.24) reads freed memory when it opens on a preset output
// format other than its first: as it sets its format buttons, each button's handler stores its
// value in the option while the dialog is still comparing the option's old value. So the dialog
// always opens on its own default format, and the user picks another one there.
void DropPresetFileFormat(wxPrintDialogData& data) {
#if wxUSE_GTKPRINT
    using UnsetFn = void (*)(void*, const char*);
    static const auto unset =
        reinterpret_cast<UnsetFn>(dlsym(RTLD_DEFAULT, "gtk_print_settings_unset"));
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetPrintData().GetNativeData());
    if (unset && native && native->GetPrintConfig())
        unset(native->GetPrintConfig(), "output-file-format");
#else
    (void)data;
#endif
}

}  // namespace

wxString PrintTargetFile(const wxPrintDialogData& data) {
    const wxPrintData& pd = const_cast<wxPrintDialogData&>(data).GetPrintData();
    if (pd.GetPrintMode() == wxPRINT_MODE_FILE) return pd.GetFilename();
    // The toolkit's dialog prints into a file through its file printer, named in the
    // toolkit's language, at the address it keeps in the settings.
    const wxString printer = ToolkitSetting(data, "printer");
    const wxString uri = ToolkitSetting(data, "output-uri");
    if (uri.empty() || (printer != "Print to File" &&
                        printer != wxString::FromUTF8(dgettext("gtk30", "Print to File"))))
        return wxString();
    using FromUriFn = char* (*)(const char*, char**, void**);
    using FreeFn = void (*)(void*);
    static const auto fromUri =
        reinterpret_cast<FromUriFn>(dlsym(RTLD_DEFAULT, "g_filename_from_uri"));
    static const auto gfree = reinterpret_cast<FreeFn>(dlsym(RTLD_DEFAULT, "g_free"));
    if (!fromUri || !gfree) return uri;
    char* path = fromUri(uri.utf8_str(), nullptr, nullptr);
    if (!path) return uri;
    const wxString file(path, *wxConvFileName);
    gfree(path);
    return file;
}

PrintOutcome PrintThroughToolkit(wxPrintout* printout, wxPrintDialogData* data) {
    // The print runs from the toolkit's own dialog, which knows the printers and its file
    // printer.
    DropPresetFileFormat(*data);
    wxPrinter printer(data);
    const bool ok = printer.Print(ActiveViewWindow(), printout, true);
    if (!ok)
        return wxPrinter::GetLastError() == wxPRINTER_CANCELLED ? kPrintCancelled : kPrintFailed;
    *data = printer.GetPrintDialogData();
    return kPrinted;
}

PrintOutcome PrintWithoutDialog(wxPrintout* printout, wxPrintDialogData* data) {
    bool ok;
    if (data->GetPrintData().GetPrintMode() == wxPRINT_MODE_FILE) {
        // The generic dialog's file is PostScript.
        wxPostScriptPrinter printer(data);
        ok = printer.Print(nullptr, printout, false);
    } else {
        wxPrinter printer(data);
        ok = printer.Print(nullptr, printout, false);
    }
    return ok ? kPrinted : kPrintFailed;
}

int PrintPanel(int panel, const std::string&, int scaling, int region, int printDialog,
               wxString* failure) {
    int bmpId = 0;
    int rc = GetPanelDisplayBitmap(panel, region, 0, 0, -1, -1, &bmpId);
    if (rc != kUiOk) return rc;
    wxBitmap bmp = *g_bitmaps[bmpId];
    DiscardBitmap(bmpId);
    wxPrintDialogData data;
    data.SetMinPage(1);
    data.SetMaxPage(1);
    data.SetFromPage(1);
    data.SetToPage(1);
    PanelPrintout printout(bmp, scaling != 0, &data);
    // The toolkit's errors are told by the caller, not in the toolkit's boxes.
    PrintLog log;
    const PrintOutcome done = printDialog ? CurrentPopupSeam().Print(&printout, &data)
                                          : PrintWithoutDialog(&printout, &data);
    const wxString words = PrintFailure(done, printout, data, log.LastError());
    if (words.empty()) return kUiOk;
    if (failure) *failure = words;
    return kUiFileError;
}
