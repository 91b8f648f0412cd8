// The row walk both XLSX exports share: the rows of a record go to its sheets, the gauge
// follows the share of rows done, and a stop is asked at every change of it.
#pragma once

#include <cstdint>

#include <wx/string.h>

class ExportProgress;
class wxSQLite3ResultSet;

namespace qelexport {

// What the walk does with the rows of a result set whose columns are Rec_id, Tag, Date_QEL,
// Val0...; a sink returns false when the workbook cannot hold what it adds.
class ExportRowSink {
  public:
    virtual ~ExportRowSink() = default;
    // The row rs stands on begins record recId.
    virtual bool BeginRecord(int32_t recId, wxSQLite3ResultSet& rs) = 0;
    // A row of tag in the current record.
    virtual bool AddRow(const wxString& tag, wxSQLite3ResultSet& rs) = 0;
};

enum class RowsEnd { kDone, kFull, kAborted };

// Walks every row of rs into sink; total is the number of rows the gauge counts to (none when
// not above 0).
RowsEnd ExportRows(wxSQLite3ResultSet& rs, int64_t total, ExportRowSink& sink,
                   ExportProgress& progress);

// "SELECT Rec_id,Tag,Date_QEL,Val0,...,Val49": the head of a rows query.
wxString RowsSelect();

}  // namespace qelexport
