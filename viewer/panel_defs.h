// The viewer's panels as C++ tables: resource numbers and control ids.
#pragma once

#include <vector>

#include "viewer/ui/panel_ui.h"

enum {
    kPanelMain = 7,
    kPanelOptions = 1,
    kPanelPage0 = 3,  // one graph
    kPanelPage1 = 4,  // three graphs
    kPanelPage2 = 6,  // harmonics
    kPanelPage3 = 5,  // four graphs
    kPanelPage4 = 2,  // events
};

// Main panel.
enum {
    kMainOpen = 2,
    kMainOptions = 3,
    kMainHelp = 4,
    kMainDone = 5,
    kMainTab = 6,
    kMainStatus = 7,
};

// Options popup.
enum {
    kOptDone = 2,
    kOptDefault = 3,
    kOptDangerColor = 4,
    kOptAlarmColor = 5,
    kOptGridColor = 6,
    kOptBackgroundColor = 7,
    kOptGraphColor = 8,
    kOptDangerOn = 9,
    kOptTable = 10,
    kOptLinesPoints = 11,
};

// Page controls shared by every page type (the other ids come by type from the tab tables).
enum {
    kPageCursorSwitch = 50,
    kPageOrigin = 51,
    kPageClone = 52,
    kPageCsv = 53,
    kPageJpeg = 54,
    kPagePrint = 55,
    kPageHarmTable = 40,
    kPageEventTable = 6,
};

const std::vector<PanelDef>& ViewerPanelDefs();
