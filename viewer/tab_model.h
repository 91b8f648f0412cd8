// The viewer's catalogue of 20 tabs, their binding to the loaded records and the tab pages.
#pragma once

enum { kTabsMax = 20, kHarmOrders = 39 };

struct TabEntry {
    char tag[128];
    char title[256];
    int type;  // 0 one graph, 1 three graphs, 2 harmonics, 3 four graphs, 4 events
    int present;
    int sourceCount;
    char sourceTag[3][128];
    int sourceIndex[3];
    int sourceFound[3];
    int templatePanel;
    int graphCtrl[4];
    int panel;
    int plot[4];
    double yMin, yMax;
    double viewStart, viewEnd;
    double fullStart, fullEnd;
    int maxOn;
    double max, maxDefault;
    int minOn;
    double min, minDefault;
    double dangerMax, dangerMin;
    double dangerMaxDefault, dangerMinDefault;
    int alarm;
    int harmAlarm[kHarmOrders];
    int pageIndex;
    int harmIndex;
    double harmLimit[kHarmOrders];
    int cursorOn;
    double cursorTime;
};

extern TabEntry TabStr[kTabsMax];
extern int TabsN;
extern const double DangerHarmPorog[kHarmOrders];

// Display options (colours 0x00RRGGBB).
extern int GraphColor, GraphBackgroundColor, GraphGridColor, AlarmColor, DangerColor;
extern int DangerOn, LinesPoints;

// Per tab type.
extern const int GraphsN[5];
extern const int kTypeGraphIds[5][4];
extern const int kTypePagePanel[5];
extern const int kTypeTitleCtrl[5];
extern const int kTypeSerialCtrl[5];
extern const int kTypeCursorDateCtrl[4];
extern const int kTypeValueCtrls[4][4];

void InitVar();
void InitTabStr();
void RecalculateTabs();
void CreateTabs();
void ConfigureHarmTabButtons(int tab);
int GetTabByPanelHandle(int panel);
int GetTabIndexFromHandle(int panel);
