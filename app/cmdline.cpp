// qelcenter's command-line table and the globals it fills.
#include "app/cmdline.h"

#include <wx/cmdline.h>

#include <climits>

CmdLineRecord CmdLineOptions;
int AppExitCode = 0;

wxDEFINE_EVENT(wxEVT_CMDLINE_ACTION, wxCommandEvent);

const wxChar* const kTimeStampPattern = wxS("DDMMYYYYTHHmmSS");

void DescribeCmdLine(wxCmdLineParser& parser) {
    parser.AddOption(wxS("c"), wxS("connect"), wxS("присоединиться к прибору с индексом из списка"),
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
    parser.AddSwitch(
        wxS("t"), wxS("timestamp"),
        wxString(wxS("добавить к имени файла метку времени (")) + kTimeStampPattern + wxS(")"));
    parser.AddSwitch(wxS("r"), wxS("remove"),
                     wxS("удалить исходный файл bin. оставить только .db"));
    parser.AddSwitch(wxS("q"), wxS("quiet"),
                     wxS("работать без вывода сообщений об ошибках и выходе из программы"));
    parser.AddSwitch(wxS("p"), wxS("progress"),
                     wxS("прогресс чтения данных выводить в файл, окно скрыть"));
    parser.AddSwitch(wxS("m"), wxS("minimized"), wxS("запуститься в свернутом режиме"));
    // Also accepted: the spelling "minimaized" that callers' scripts use; not listed.
    parser.AddSwitch(wxEmptyString, wxS("minimaized"), wxEmptyString, wxCMD_LINE_HIDDEN);
    parser.AddSwitch(wxS("i"), wxS("intdebug"), wxS("настроечный интерфейс"));
}

void DescribeStandardCmdLine(wxCmdLineParser& parser) {
    parser.AddSwitch(wxS("h"), wxS("help"), wxS("показать эту справку"), wxCMD_LINE_OPTION_HELP);
    parser.AddSwitch(wxEmptyString, wxS("verbose"), wxS("выводить подробные сообщения журнала"));
}

wxString CmdLineHelpText(const wxCmdLineParser& parser) {
    wxString rest;
    const wxString usage = parser.GetUsageString();
    // The toolkit's own word before the synopsis, in the program's language whatever the
    // desktop's (the help is printed before the toolkit's catalogue is loaded).
    return usage.StartsWith(wxS("Usage: "), &rest) ? wxS("Использование: ") + rest : usage;
}

wxString ReadoutTimeStamp(const wxDateTime& t) { return t.Format("%d%m%YT%H%M%S"); }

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
    if (parser.Found(wxS("m")) || parser.Found(wxS("minimaized"))) out.minimized = true;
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
