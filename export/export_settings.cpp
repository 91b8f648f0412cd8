// Equality of export jobs (the choice dialogs restore a copy when cancelled).
#include "export/export_settings.h"

namespace {
// Compares two jobs field by field; SameDate lets two invalid dates count as equal and a valid one
// differ from an invalid one.
bool SameDate(const wxDateTime& a, const wxDateTime& b) {
    return a.IsValid() == b.IsValid() && (!a.IsValid() || a == b);
}
}  // namespace

// A field added to ExportSettings must be added here, or a change in it goes unnoticed.
bool operator==(const ExportSettings& a, const ExportSettings& b) {
    return a.dbPath == b.dbPath && a.xlsxName == b.xlsxName && a.recordLimit == b.recordLimit &&
           a.descriptions == b.descriptions && a.tags == b.tags && a.selected == b.selected &&
           a.types == b.types && a.sizes == b.sizes && a.recordCount == b.recordCount &&
           SameDate(a.dataFrom, b.dataFrom) && SameDate(a.dataTo, b.dataTo) &&
           SameDate(a.exportFrom, b.exportFrom) && SameDate(a.exportTo, b.exportTo) &&
           a.include == b.include && a.postProcess == b.postProcess;
}
