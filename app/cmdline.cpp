// qelcenter's command-line table and the globals it fills.
#include "app/cmdline.h"

#include <wx/cmdline.h>

#include <climits>

CmdLineRecord CmdLineOptions;
int AppExitCode = 0;

wxDEFINE_EVENT(wxEVT_CMDLINE_ACTION, wxCommandEvent);

void DescribeCmdLine(wxCmdLineParser& parser) {
    parser.AddOption(wxS("c"), wxS("connect"), wxS("присоедениться к прибору с индексом из списка"),
                     wxCMD_LINE_VAL_NUMBER);
    parser.AddOption(
        wxS("l"), wxS("list"),
        wxS("указать альтернативный список приборов (полный путь+файл с расширением xml)"));
    parser.AddSwitch(wxS("f"), wxS("file"),
                     wxS("признак того, что в опции list указан только альтернативный файл "
                         "(путь - по умолчанию)"));
    parser.AddOption(wxS("d"), wxS("download"),
                     wxS("скачать данные из прибора в указанный файл (указывать без расширения)"));
    parser.AddSwitch(wxS("s"), wxS("serial"), wxS("добавить к имени файла серийный номер прибора"));
    parser.AddSwitch(wxS("t"), wxS("timestamp"),
                     wxS("добавить к имени файла метку времени (YYYYMMDDHHmmSS)"));
    parser.AddSwitch(wxS("r"), wxS("remove"),
                     wxS("удалить исходный файл bin. оставить только .db"));
    parser.AddSwitch(wxS("q"), wxS("quiet"),
                     wxS("работать без вывода сообщений об ошибках и выходе из программы"));
    parser.AddSwitch(wxS("p"), wxS("progress"),
                     wxS("прогресс чтения данных выводить в файл, окно скрыть"));
    parser.AddSwitch(wxS("m"), wxS("minimaized"), wxS("запуститься в свернутом режиме"));
    parser.AddSwitch(wxS("i"), wxS("intdebug"), wxS("настроечный интерфейс"));
}

void ReadCmdLine(const wxCmdLineParser& parser, CmdLineRecord& out) {
    out = CmdLineRecord();
    wxString text;
    if (parser.Found(wxS("l"), &text)) {
        out.listPath = text;
        out.listGiven = true;
    }
    if (parser.Found(wxS("f"))) out.fileOnly = true;
    long index = 0;
    if (parser.Found(wxS("c"), &index)) {
        // A number beyond int must not wrap around to a valid index.
        out.connectIndex = (index < INT_MIN || index > INT_MAX) ? -1 : static_cast<int>(index);
        out.connect = true;
    }
    if (parser.Found(wxS("m"))) out.minimized = true;
    if (parser.Found(wxS("i"))) out.intDebug = true;
    if (parser.Found(wxS("d"), &text)) {
        out.downloadFile = text;
        if (out.connect) out.download = true;
        out.serial = parser.Found(wxS("s"));
        out.timestamp = parser.Found(wxS("t"));
        out.remove = parser.Found(wxS("r"));
        out.quiet = parser.Found(wxS("q"));
        out.progress = parser.Found(wxS("p"));
    }
}
