// qelcenter's command-line table and the globals it fills.
#include "app/cmdline.h"

#include <wx/cmdline.h>
#include <wx/msgout.h>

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

namespace {

// The parser's error texts (it speaks English before the toolkit's catalogue is loaded) and the
// program's Russian for each; the arguments keep their order. An option named by the parser
// comes without its dashes: {opt} puts back "-" before a letter and "--" before a word.
struct ErrorText {
    const char* english;
    const wchar_t* russian;
    bool longName;  // the first argument is a long option's name, whatever its length
};
const ErrorText kErrorTexts[] = {
    {"Unknown long option '%s'", L"Неизвестный параметр {opt1}", true},
    {"Unknown option '%s'", L"Неизвестный параметр {opt1}", false},
    {"Option '%s' requires a value.", L"Параметру {opt1} нужно значение", false},
    {"'%s' is not a correct numeric value for option '%s'.",
     L"Значение «{1}» параметра {opt2} не является целым числом", false},
    {"Separator expected after the option '%s'.", L"После параметра {opt1} ожидается «=»", false},
    {"Unexpected characters following option '%s'.", L"Лишние символы после параметра {opt1}",
     false},
    {"Option '%s' can't be negated", L"Параметр {opt1} не допускает отрицания", false},
    {"Unexpected parameter '%s'", L"Лишний аргумент «{1}»", false},
};

wxString OptionAsTyped(const wxString& name, bool longName) {
    return (longName || name.length() > 1 ? wxS("--") : wxS("-")) + name;
}

// The arguments of line when it is an instance of format (each "%s" one argument).
bool MatchFormat(const wxString& format, const wxString& line, wxArrayString& args) {
    args.clear();
    wxArrayString literals;
    wxString rest = format;
    for (;;) {
        const int at = rest.Find(wxS("%s"));
        if (at == wxNOT_FOUND) break;
        literals.push_back(rest.Left(at));
        rest = rest.Mid(at + 2);
    }
    literals.push_back(rest);
    if (!line.StartsWith(literals[0])) return false;
    size_t pos = literals[0].length();
    for (size_t i = 1; i < literals.size(); ++i) {
        const bool last = i + 1 == literals.size();
        size_t end;
        if (last) {
            if (literals[i].length() > line.length() - pos || !line.EndsWith(literals[i]))
                return false;
            end = line.length() - literals[i].length();
        } else {
            end = line.find(literals[i], pos);
            if (end == wxString::npos) return false;
        }
        if (end < pos) return false;
        args.push_back(line.Mid(pos, end - pos));
        pos = end + literals[i].length();
    }
    return true;
}

// A message output that keeps what the parser prints instead of showing it.
class KeptOutput : public wxMessageOutput {
  public:
    void Output(const wxString& str) override { m_text += str; }
    wxString m_text;
};

}  // namespace

wxString CmdLineErrorLine(const wxString& parserError) {
    wxString first = parserError.BeforeFirst('\n');
    first.Trim();
    for (const ErrorText& e : kErrorTexts) {
        wxArrayString args;
        if (!MatchFormat(wxString::FromAscii(e.english), first, args)) continue;
        wxString line(e.russian);
        for (size_t i = 0; i < args.size(); ++i) {
            const wxString n = wxString() << (i + 1) << '}';
            line.Replace(wxS("{opt") + n, OptionAsTyped(args[i], e.longName && i == 0));
            line.Replace(wxS("{") + n, args[i]);
        }
        return line;
    }
    return wxS("Неверная командная строка: ") + first;
}

int CheckCmdLine(wxCmdLineParser& parser, wxString& text) {
    DescribeCmdLine(parser);
    DescribeStandardCmdLine(parser);
    KeptOutput kept;
    wxMessageOutput* const old = wxMessageOutput::Set(&kept);
    const int rc = parser.Parse(false);
    wxMessageOutput::Set(old);
    text.clear();
    if (rc == 0) return 0;
    if (rc > 0) text = CmdLineErrorLine(kept.m_text) + wxS("\n");
    text += CmdLineHelpText(parser);
    return -1;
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
