// The viewer's spine: start-up in order, loading and analysing a database, and the program-wide
// callbacks to open a file, show help and end.
#include "viewer/viewer_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/string.h>

#include "device/desktop_locale.h"
#include "device/regular_file.h"
#include "device/ui/work_area.h"
#include "viewer/draw_graph.h"
#include "viewer/options.h"
#include "viewer/panel_defs.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/viewer_callbacks.h"
#include "viewer/viewer_globals.h"

const wchar_t* const kHelpText =
    wxS("Для изменения масштаба по вертикальной оси кликните по максимальному и минимальному "
        "значению параметров оси и откорректируйте их.\nДля изменения масштаба по "
        "горизонтальной оси, удерживая клавишу Ctrl, выделите мышкой интересующий фрагмент, "
        "который будет развернут на весь экран. Для возврата - кнопка 'Исходный масштаб'.");

namespace {

// The argument as the user meant it: relative to the folder the program was started in. Bytes
// stay bytes: the start has not chosen a charset for file names yet.
std::string AbsoluteArgument(const char* arg) {
    if (wxIsAbsolutePath(wxString::From8BitData(arg))) return arg;
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return arg;
        buf.resize(buf.size() * 2);
    }
    std::string cwd(buf.data());
    if (cwd.empty() || cwd.back() != char(wxFILE_SEP_PATH)) cwd += char(wxFILE_SEP_PATH);
    return cwd + arg;
}

// Why path, whose status st is, cannot be loaded, or an empty text when it can be opened for
// reading. A path that is not a plain file is refused before it is opened (a pipe would block
// the start).
wxString CannotOpenReason(const std::string& path, const struct stat& st) {
    wxString why;
    const int fd = OpenRegularFileForReading(wxString(path.c_str(), *wxConvFileName), &why);
    if (fd < 0) return S_ISREG(st.st_mode) ? wxString(wxS("нет прав на чтение")) : why;
    close(fd);
    return wxString();
}

// The command-line database: loaded, or the reason it cannot be and the load's failure line. A
// name that holds nothing is no failure: the viewer starts empty.
void LoadArgument(const std::string& path) {
    struct stat st;
    const bool named = stat(path.c_str(), &st) == 0;
    if (!named && (errno == ENOENT || errno == ENOTDIR)) return;
    const wxString reason = named ? CannotOpenReason(path, st) : wxString(wxS("нет доступа"));
    if (reason.empty()) {
        LoadLodFile(path.c_str());
        return;
    }
    wxString shown(path.c_str(), *wxConvFileName);
    if (shown.empty()) shown = wxString::From8BitData(path.c_str());
    AppendStatus(wxS("Не удалось открыть ") + shown + wxS(": ") + reason + wxS(".\n"));
    AppendStatus(wxS("Загрузка не выполнена из-за ошибки.\n"));
}

}  // namespace

int ViewerStart(int argc, char** argv) {
    // Shown with its full path in a refusal. An empty one (qelcenter's before any read-out)
    // names no file.
    const std::string argument = argc == 2 && *argv[1] ? AbsoluteArgument(argv[1]) : std::string();
    if (!InitPanelRunTime(argc, argv)) return -1;
    // The locale's charset is the "system code page" of the load path (iconv).
    UseDesktopLocale();
    KeepWindowsInWorkArea();
    InstallPanelDefs(&ViewerPanelDefs());
    panelHandle = LoadPanel(0, kPanelMain);
    if (panelHandle < 0) return -1;
    // The program's own files are found by its folder; the current folder stays the user's, so
    // that the file dialogs and a bare file name are where the user works.
    std::string full, drive, dir;
    GetFullPathFromProject("qel_viewer.uir", &full);
    SplitPath(full, &drive, &dir, nullptr);
    std::snprintf(LGraphPath, sizeof LGraphPath, "%s%s", drive.c_str(), dir.c_str());
    InitVar();
    InitTabStr();
    LoadOption();
    CreateTabs();
    DisplayPanel(panelHandle);
    if (!argument.empty()) LoadArgument(argument);
    return 0;
}

int ViewerMain(int argc, char** argv) {
    if (ViewerStart(argc, argv) != 0) return -1;
    RunUserInterface();
    DiscardPanel(panelHandle);
    return 0;
}

int LoadLodFile(const char* path) {
    AppendStatus(wxS("Начата загрузка пакетного файла.\n"));
    // The window drawn before the load: shown just now at the start, or under the file dialog
    // that has just closed.
    ProcessDrawEvents();
    if (LoadLodQelFile(path) != 0) {
        // The pages go with the data they showed, so nothing redraws freed records.
        RecalculateTabs();
        CreateTabs();
        AppendStatus(wxS("Загрузка не выполнена из-за ошибки.\n"));
        return 1;
    }
    AppendStatus(wxS("Загрузка закончена. Начат анализ журнала.\n"));
    ProcessDrawEvents();
    RecalculateTabs();
    CreateTabs();
    DrawGraph(0);
    // A load that leaves no page to show is not a success.
    bool shown = false;
    for (int i = 0; i < TabsN; ++i) shown = shown || TabStr[i].present;
    if (!shown && DbType == 0 && LogTablesN == 0) {
        AppendStatus(wxS("Ошибка базы данных: в базе нет журналов прибора\n"));
        AppendStatus(wxS("Загрузка не выполнена из-за ошибки.\n"));
        return 1;
    }
    if (!shown) {
        AppendStatus(ReportDataN == 0
                         ? wxS("Анализ не выполнен: в базе нет ни одной записи журналов.\n")
                         : wxS("Анализ не выполнен: в журналах нет ни одного показываемого "
                               "параметра.\n"));
        return 1;
    }
    AppendStatus(wxS("Загрузка и анализ закончены успешно.\n"));
    return 0;
}

int OPEN_PACK_F(int, int, int event, void*, int, int) {
    if (event != kEventCommit) return 0;
    std::string path;
    if (FileSelectPopup("", "*.db", "", "", 0, 0, 1, 1, 0, &path) != kFileExisting) return 0;
    std::snprintf(FiePathWithName, sizeof FiePathWithName, "%s", path.c_str());
    LoadLodFile(FiePathWithName);
    return 0;
}

int HELP_F(int, int, int event, void*, int, int) {
    if (event == kEventCommit) MessagePopup(wxS("Помощь"), kHelpText);
    return 0;
}

int DONE_F(int, int, int event, void*, int, int) {
    if (event != kEventCommit) return 0;
    SaveOption();
    QuitUserInterface(0);
    return 0;
}
