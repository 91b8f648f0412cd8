// The DOCX report: a template's fields replaced by the dictionary's printed texts and, when
// asked for, the appendix with the voltage events of the period.
#pragma once

#include <string>

#include <wx/string.h>

#include "report/report_context.h"

// templateDir holds rep_gost.docx and rep_gostmm.docx. 0 the report was written (m_tags is
// emptied); 1 no template, an unreadable template or a report that could not be written
// (one "Ошибка" box; an older report stays as it was).
int WriteDocxReportFile(ReportContext& context, const wxString& templateDir);

// The fields of a main document part filled from the dictionary (steps without the archive):
// unknown tags warn and vanish, an unpaired "#" stays with the rest.
std::string FillDocxFields(const std::string& document, ReportContext& context);

// The tag of a field's text: the texts of its exact "<w:t>" runs, or the whole text.
std::string DocxFieldTag(const std::string& field);

// Text escaped for the character data of a document part.
std::string EscapeDocxText(const wxString& text);

// Where the appendix goes: before a body-level <w:sectPr> that ends the body, else before
// "</w:body>", else at the end (npos).
size_t DocxAppendixPosition(const std::string& document);
