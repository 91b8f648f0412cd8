// Form pages: framed groups of right-aligned labels and hinted text fields, each field under a
// generic validator, so the wizard's page transfer does all the data exchange.
#include "report/ui/rep_wizard.h"

#include <algorithm>
#include <vector>

#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "device/ui/font_scale.h"
#include "device/ui/work_area.h"
#include "report/report_settings.h"
#include "report/ui/label_fit.h"
#include "report/ui/rep_file_page.h"
#include "report/ui/report_pictures.h"

namespace {

// Builds four form pages and the wizard that chains them with the file page. A Field pairs a hint
// with a string of ReportSettings; LabelledGroup and HintedText turn it into a text field whose
// validator points straight at that string, so the settings must outlive the wizard. A page
// constructor calls PreparePage first, because label widths, bold titles and fields all take the
// page's font, then stacks its groups in a column and fits itself. The wizard links the finished
// pages and takes its own size from them.
struct Field {
    const wchar_t* label;  // nullptr: no label
    const wchar_t* hint;
    wxString* value;
};

// The control clones the temporary validator, and the clone keeps the pointer, not the text. The
// field therefore starts empty, gets its text when the page transfers data to the window, and
// needs value to stay valid as long as it lives. The hint shows only in an empty field and is not
// part of its value.
wxTextCtrl* HintedText(wxWindow* parent, const wchar_t* hint, wxString* value, long style = 0) {
    auto* t = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             style, wxGenericValidator(value));
    t->SetHint(hint);
    return t;
}

// Page set-up shared by the form pages: validators of the fields inside static boxes are
// grandchildren of the page.
void PreparePage(wxWizardPageSimple* page, bool scaleAll) {
    // Or'ed in, so flags the page already has survive. A transfer that stopped at direct children
    // would leave the fields in the boxes unfilled and unread.
    page->SetExtraStyle(page->GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    // Must come before children are made or text is measured: LabelledGroup, TextWidth and
    // BoldTitle read the page's font.
    if (scaleAll) page->SetFont(qel::LargerFont(page->GetFont()));
}

// A framed group with a label column of labelWidth and the fields beside it.
wxStaticBoxSizer* LabelledGroup(wxWindow* page, const wxString& title, const wxFont* titleFont,
                                int labelWidth, const std::vector<Field>& fields) {
    auto* sizer = new wxStaticBoxSizer(wxVERTICAL, page, title);
    wxStaticBox* box = sizer->GetStaticBox();
    // Two columns, 2 pixels between rows and 4 between columns; the number of rows follows from
    // the fields.
    auto* grid = new wxFlexGridSizer(2, 2, 4);
    grid->AddGrowableCol(1);
    std::vector<wxStaticText*> labels;
    for (const Field& f : fields) {
        // wxST_NO_AUTORESIZE keeps the control from shrinking to its text, which leaves
        // wxALIGN_RIGHT room to work in.
        auto* label = new wxStaticText(box, wxID_ANY, f.label, wxDefaultPosition, wxDefaultSize,
                                       wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
        label->SetFont(page->GetFont());
        // Measured in its own font: the column is never narrower than a label.
        labelWidth = std::max(labelWidth, label->GetTextExtent(label->GetLabel()).x + 4);
        labels.push_back(label);
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
        wxTextCtrl* t = HintedText(box, f.hint, f.value);
        t->SetFont(page->GetFont());
        // The height the page is laid out with at first: once drawn, a field reports a taller
        // one, and a page shown again would no longer fit the page area.
        t->SetMinSize(wxSize(-1, t->GetBestSize().y));
        grid->Add(t, 1, wxEXPAND);
    }
    // Done after the loop, when the widest label is known: with 100 passed in and one label of
    // 112, labelWidth has become 116, and the shorter labels get 116 too.
    for (wxStaticText* label : labels) label->SetMinSize(wxSize(labelWidth, -1));
    sizer->Add(grid, 1, wxEXPAND | wxALL, 2);
    // The title's bold only after the labels: a child made under a bold box is drawn bold
    // whatever font it is given later.
    if (titleFont) box->SetFont(*titleFont);
    return sizer;
}

// Uses the same 4-pixel margin as LabelledGroup, so groups given this width line up unless one of
// them has a longer label.
int TextWidth(wxWindow* page, const wxString& text) {
    wxClientDC dc(page);
    dc.SetFont(page->GetFont());
    return dc.GetTextExtent(text).x + 4;
}

// MakeBold changes only this copy; the page keeps its normal weight for labels and fields.
wxFont BoldTitle(wxWindow* page) {
    wxFont f = page->GetFont();
    f.MakeBold();
    return f;
}

wxStaticText* Heading(wxWindow* page, const wxString& text, const wxFont& font) {
    auto* h = new wxStaticText(page, wxID_ANY, text);
    h->SetFont(font);
    return h;
}

}  // namespace

// One label width, measured from the longest label text of the page, goes to all four groups, so
// their fields start at the same x.
REPTitlePage::REPTitlePage(wxWizard* parent, ReportSettings* s, const wxBitmap& bitmap)
    : wxWizardPageSimple(parent, nullptr, nullptr, bitmap) {
    PreparePage(this, true);
    const int w = TextWidth(this, wxS("Срок действия до"));
    const wxFont bold = BoldTitle(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(LabelledGroup(this, wxS(" Испытательная лаборатория "), &bold, w,
                              {{L"Наименование", L"Полное наименование", &s->m_labName},
                               {L"Кратко", L"Краткое наименование", &s->m_labShortName},
                               {L"Адрес", L"Адрес", &s->m_labAddress},
                               {L"Тел./Факс", L"Тел./Факс", &s->m_labPhone},
                               {L"E-mail", L"E-mail", &s->m_labEmail}}),
                0, wxEXPAND);
    column->Add(LabelledGroup(this, wxS(" Аттестат аккредитации "), &bold, w,
                              {{L"№", L"Номер аттестата", &s->m_accreditationNumber},
                               {L"Дата выдачи", L"01.01.2001", &s->m_accreditationDate},
                               {L"Срок действия до", L"01.01.2010", &s->m_accreditationEnd}}),
                0, wxEXPAND);
    column->Add(LabelledGroup(this, wxS(" Утверждаю "), &bold, w,
                              {{L"ФИО", L"ФИО", &s->m_approverName},
                               {L"Дата", L"01.01.2015", &s->m_approvalDate}}),
                0, wxEXPAND);
    column->Add(LabelledGroup(this, wxS(" Протокол "), &bold, w,
                              {{L"№", L"123456", &s->m_protocolNumber},
                               {L"От(дата)", L"01.01.2015", &s->m_protocolDate}}),
                0, wxEXPAND);
    // Comes before SetSizerAndFit, which takes the page's minimum size from the column as it
    // stands then.
    FitLabelsToFont(column);
    SetSizerAndFit(column);
}

// The width is measured from a 12-letter label, while the second group also has "Центр питания"
// with 13 characters. Where that one measures wider, LabelledGroup widens the column of its own
// group only.
REPPage1Page::REPPage1Page(wxWizard* parent, ReportSettings* s, const wxBitmap& bitmap)
    : wxWizardPageSimple(parent, nullptr, nullptr, bitmap) {
    PreparePage(this, true);
    const int w = TextWidth(this, wxS("Наименование"));
    const wxFont bold = BoldTitle(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(Heading(this, wxS("Продолжение..."), GetFont()), 0, wxALL, 3);
    column->Add(LabelledGroup(this, wxS(" Заказчик испытаний "), &bold, w,
                              {{L"Наименование", L"Наименование", &s->m_customerName},
                               {L"Юр. адрес", L"Юридический адрес", &s->m_customerAddress}}),
                0, wxEXPAND);
    column->Add(LabelledGroup(
                    this, wxS(" Идентификационные данные пункта контроля "), &bold, w,
                    {{L"Место", L"Место(обозначение в схеме)", &s->m_pointName},
                     {L"Адрес", L"Адрес", &s->m_pointAddress},
                     {L"Центр питания", L"Центр питания (полное обозначение)", &s->m_pointSupply}}),
                0, wxEXPAND);
    FitLabelsToFont(column);
    SetSizerAndFit(column);
}

REPPage2Page::REPPage2Page(wxWizard* parent, ReportSettings* s, const wxBitmap& bitmap)
    : wxWizardPageSimple(parent, nullptr, nullptr, bitmap) {
    PreparePage(this, false);
    const int w = TextWidth(this, wxS("Заводской №"));
    const wxFont bold = BoldTitle(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // PreparePage left this page's font plain, so the heading is enlarged by itself; on the other
    // form pages GetFont() is already the larger one.
    column->Add(Heading(this, wxS("Перечень средств измерений (СИ)"), qel::LargerFont(GetFont())),
                0, wxALL, 3);
    // Groups 1 to 4 edit elements 0 to 3, so the four instrument arrays need at least 4 elements
    // each.
    for (int i = 0; i < 4; ++i)
        column->Add(LabelledGroup(this, wxString::Format("%d. ", i + 1), &bold, w,
                                  {{L"Наимен. СИ", L"Наименование СИ", &s->m_instrumentName[i]},
                                   {L"Тип СИ", L"Тип СИ", &s->m_instrumentType[i]},
                                   {L"Заводской №", L"Заводской номер", &s->m_instrumentSerial[i]},
                                   {L"Поверка", L"№ свид. о поверке, дата очередной поверки",
                                    &s->m_instrumentVerification[i]}}),
                    0, wxEXPAND);
    FitLabelsToFont(column);
    SetSizerAndFit(column);
}

REPPage3Page::REPPage3Page(wxWizard* parent, ReportSettings* s, const wxBitmap& bitmap)
    : wxWizardPageSimple(parent, nullptr, nullptr, bitmap) {
    PreparePage(this, true);
    // Title i belongs to element i of the four condition arrays: this size, the loop bound below
    // and those arrays have to agree.
    static const wchar_t* const kTitles[5] = {
        L"Температура окружающего воздуха, С ( измер.(мин-макс) и раб.(мин-макс) )",
        L"Атмосферное давление, кПа ( измер.(мин-макс) и раб.(мин-макс) )",
        L"Относительная влажность, % ( измер.(мин-макс) и раб.(мин-макс) )",
        L"Напряжение питания, В ( измер.(мин-макс) и раб.(мин-макс) )",
        L"Частота напряжения питания, Гц ( измер.(мин-макс) и раб.(мин-макс) )",
    };
    const wxFont bold = BoldTitle(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(Heading(this, wxS("Условия проведения испытаний"), GetFont()), 0, wxALL, 3);
    for (int i = 0; i < 5; ++i) {
        auto* group = new wxStaticBoxSizer(wxHORIZONTAL, this, kTitles[i]);
        wxStaticBox* box = group->GetStaticBox();
        box->SetFont(bold);
        // The null labels are not read: this page has no label column, and the hints alone tell
        // the four fields of a row apart.
        const Field fields[4] = {{nullptr, L"измер. мин.", &s->m_condMeasuredMin[i]},
                                 {nullptr, L"измер. макс.", &s->m_condMeasuredMax[i]},
                                 {nullptr, L"рабочая. мин.", &s->m_condWorkingMin[i]},
                                 {nullptr, L"рабочая. макс.", &s->m_condWorkingMax[i]}};
        for (const Field& f : fields) {
            wxTextCtrl* t = HintedText(box, f.hint, f.value, wxTE_RIGHT);
            t->SetFont(GetFont());
            group->Add(t, 1, wxEXPAND | wxALL, 2);
        }
        column->Add(group, 0, wxEXPAND);
    }
    FitLabelsToFont(column);
    SetSizerAndFit(column);
}

REP_ExpWizard::REP_ExpWizard(wxWindow* parent, DeviceLink* device, ReportSettings* settings, int id,
                             const wxString& title, const wxBitmap& bitmap, const wxPoint& pos,
                             const wxSize& /*size*/, long style)
    : wxWizard(parent, id, title, bitmap, pos, style), m_device(device), m_settings(settings) {
    m_firstPage = new REPTitlePage(this, settings, wxBitmap(rep_page1_xpm));
    // The pages are children of the wizard, which destroys them; the array order is the order in
    // which they are shown.
    wxWizardPageSimple* pages[5] = {
        m_firstPage,
        new REPPage1Page(this, settings, wxBitmap(rep_page2_xpm)),
        new REPPage2Page(this, settings, wxBitmap(rep_page3_xpm)),
        new REPPage3Page(this, settings, wxBitmap(rep_page4_xpm)),
        new REPFilePage(this, settings, wxBitmap(rep_page5_xpm)),
    };
    // Four links join the five pages in both directions. They must exist before the size is asked
    // for: the page area finds the other pages by following GetNext() from the one page in its
    // sizer.
    for (int i = 0; i + 1 < 5; ++i) wxWizardPageSimple::Chain(pages[i], pages[i + 1]);
    GetPageAreaSizer()->Add(m_firstPage);
    const wxSize need = GetPageAreaSizer()->GetMinSize();
    // Wider fields where the screen has room for them; the wizard never grows beyond it.
    // Beside the pages: the picture and the wizard's borders.
    const int beside = bitmap.GetWidth() + 40;
    const int room = WorkArea(this).width - beside;
    // With need.x 500 and an 80-pixel picture, beside is 120. A work area 1366 wide leaves 1246,
    // so the width is 675; one 700 wide leaves 580, so it is 580; one 600 wide leaves 480, and the
    // max below keeps the 500 the pages need.
    const int wide = std::min(static_cast<int>(need.x * 1.35), room);
    GetPageAreaSizer()->SetMinSize(wxSize(std::max(need.x, wide), need.y));
    // Every page is laid out again whenever shown.
    Bind(wxEVT_WIZARD_PAGE_SHOWN, [](wxWizardEvent& event) {
        // Lets other handlers of the event run as well.
        event.Skip();
        if (wxWizardPage* page = event.GetPage()) page->Layout();
    });
}

REP_ExpWizard::~REP_ExpWizard() = default;
