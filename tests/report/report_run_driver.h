// The report tool driven end to end: the wizard steps up to Finish or Cancel, and the written
// document read back by python3-docx and by LibreOffice headless.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/timectrl.h>

#include "app/scripted_prompt.h"
#include "report/ui/rep_file_page.h"
#include "report/ui/rep_wizard.h"
#include "support/test_support.h"
#include "wizard_driver.h"

namespace qeltest {

// Steps for Script: the laboratory's name typed on the title page, Next to the file page, the
// database and the report chosen through the prompt, the period from day at 00:00 with the
// list entry period, then Finish or Cancel.
inline std::vector<std::function<void()>> WizardToFilePage(ScriptedPrompt& prompt,
                                                           const std::string& db,
                                                           const std::string& report,
                                                           const wxDateTime& day, int period,
                                                           bool finish) {
    auto wiz = [] { return TopOf<REP_ExpWizard>(); };
    std::vector<std::function<void()>> s;
    s.push_back([=] { Texts(wiz()->GetCurrentPage())[0]->SetValue(wxS("Лаборатория ГОСТ")); });
    for (int i = 0; i < 4; ++i) s.push_back([=] { Press(wiz(), wxID_FORWARD); });
    s.push_back([=, &prompt] {
        auto* page = dynamic_cast<REPFilePage*>(wiz()->GetCurrentPage());
        ASSERT_NE(page, nullptr);
        prompt.PlanFile(wxString::FromUTF8(db));
        Press(page, ID_REP_CHOOSE_DB);
        prompt.PlanFile(wxString::FromUTF8(report));
        Press(page, ID_REP_CHOOSE_REPORT);
        page->m_startDate->SetValue(day);
        page->m_startTime->SetTime(0, 0, 0);
        page->m_periodChoice->SetSelection(period);
        Press(wiz(), finish ? wxID_FORWARD : wxID_CANCEL);
    });
    return s;
}

// Every paragraph of the document, those in table cells (nested ones too) included, one per
// line, as python3-docx reads them.
inline std::string DocxText(const TempDir& dir, const std::string& docx) {
    const std::string script = dir.file("dump.py");
    const std::string dump = dir.file("dump.txt");
    WriteFile(script,
              "import sys, docx\n"
              "d = docx.Document(sys.argv[1])\n"
              "out = [p.text for p in d.paragraphs]\n"
              "def walk(tables):\n"
              "    for t in tables:\n"
              "        for r in t.rows:\n"
              "            for c in r.cells:\n"
              "                out.extend(p.text for p in c.paragraphs)\n"
              "                walk(c.tables)\n"
              "walk(d.tables)\n"
              "open(sys.argv[2], 'w', encoding='utf-8').write('\\n'.join(out))\n");
    // Debian's own interpreter: the one python3-docx is installed for.
    const std::string cmd = "/usr/bin/python3 " + script + " " + docx + " " + dump;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadFile(dump);
}

// The document converted to plain text by LibreOffice headless (a profile of its own in dir,
// so parallel runs do not share one), in UTF-8 whatever the run's locale (its plain "Text"
// writes the locale's charset: "?" for Cyrillic under C); empty, with a failure, when it cannot
// open it.
inline std::string LibreOfficeText(const TempDir& dir, const std::string& docx) {
    const std::string out = dir.file("lo");
    const std::string log = dir.file("lo.log");
    const std::string cmd =
        "cd " + dir.path() + " && timeout 150 soffice -env:UserInstallation=file://" +
        dir.file("lo-profile") + " --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " +
        out + " " + docx + " > " + log + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(log);
    std::string name = docx.substr(docx.rfind('/') + 1);
    name = name.substr(0, name.rfind('.')) + ".txt";
    if (!FileExists(out + "/" + name)) {
        ADD_FAILURE() << "LibreOffice wrote no text: " << ReadFile(log);
        return {};
    }
    return ReadFile(out + "/" + name);
}

}  // namespace qeltest
