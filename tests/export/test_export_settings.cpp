// Export job records: fresh state, deep copies and assignment (the choice dialogs restore a
// copy when cancelled).
#include <gtest/gtest.h>

#include "export/export_settings.h"

TEST(ExportSettings, FreshCopiedAndAssigned) {
    ExportSettings fresh;
    EXPECT_TRUE(fresh.dbPath.empty() && fresh.xlsxName.empty() && fresh.tags.empty() &&
                fresh.selected.empty() && fresh.types.empty() && fresh.sizes.empty() &&
                fresh.descriptions.empty());
    EXPECT_FALSE(fresh.dataFrom.IsValid() || fresh.dataTo.IsValid() || fresh.exportFrom.IsValid() ||
                 fresh.exportTo.IsValid());
    ExportSettings copy(fresh);
    EXPECT_EQ(copy, fresh);

    ExportSettings full;
    full.dbPath = wxS("/d/a.db");
    full.xlsxName = wxS("12345_");
    full.tags = {wxS("U"), wxS("C")};
    full.selected = {1, 0};
    full.types = {1, 0};
    full.sizes = {3, 2};
    full.exportFrom = wxDateTime(1, wxDateTime::Mar, 2024, 5, 6, 7);
    full.include = true;
    ExportSettings longer = full;
    longer.tags.push_back(wxS("X"));
    copy = longer;
    EXPECT_EQ(copy.tags.size(), 3u);
    copy = full;  // shorter lists replace the longer ones whole
    EXPECT_EQ(copy, full);
    copy.tags[0] = wxS("changed");
    copy.exportFrom.Add(wxTimeSpan::Hour());
    EXPECT_EQ(full.tags[0], wxS("U"));  // deep: the source keeps its own
    EXPECT_EQ(full.exportFrom.GetHour(), 5);

    ExportSettings& self = full;
    full = self;
    EXPECT_EQ(full.tags, (std::vector<wxString>{wxS("U"), wxS("C")}));
    EXPECT_EQ(full.xlsxName, wxS("12345_"));
}
