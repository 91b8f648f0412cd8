// The viewer's spine: start-up in order, loading and analysing a database, and the program-wide
// callbacks to open a file, show help and end.
#include "viewer/viewer_main.h"

#include <cstdio>
#include <string>

#include <wx/string.h>

#include "device/desktop_locale.h"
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
        "значению параметров оси  и откорректируйте их. \nДля изменения масштаба по "
        "горизонтальной оси, удерживая клавишу Ctrl, выделите мышкой интересующий фрагмент,  "
        "который будет развернут на весь экран. Для возврата - кнопка 'Исходный масштаб'.");

int ViewerStart(int argc, char** argv) {
    if (!InitPanelRunTime(argc, argv)) return -1;
    // The locale's charset is the "system code page" of the load path (iconv).
    UseDesktopLocale();
    InstallPanelDefs(&ViewerPanelDefs());
    panelHandle = LoadPanel(0, kPanelMain);
    if (panelHandle < 0) return -1;
    std::string full, drive, dir;
    GetFullPathFromProject("qel_viewer.uir", &full);
    SplitPath(full, &drive, &dir, nullptr);
    SetDrive(0);
    SetDir(dir);
    std::snprintf(LGraphPath, sizeof LGraphPath, "%s%s", drive.c_str(), dir.c_str());
    InitVar();
    InitTabStr();
    LoadOption();
    CreateTabs();
    DisplayPanel(panelHandle);
    if (argc == 2 && GetFileSize(argv[1], nullptr) == kUiOk) LoadLodFile(argv[1]);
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
    if (LoadLodQelFile(path) != 0) {
        // The pages go with the data they showed, so nothing redraws freed records.
        RecalculateTabs();
        CreateTabs();
        AppendStatus(wxS("Загрузка не выполнена из-за ошибки.\n"));
        return 1;
    }
    AppendStatus(wxS("Загрузка закончена. Начат анализ журнала.\n"));
    RecalculateTabs();
    CreateTabs();
    DrawGraph(0);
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
