// The viewer's options: the popup that edits them and the file "qel_viewer.set" that keeps them.
#pragma once

enum { kTableRowsMax = 100 };

int LoadOption();
int SaveOption();

// The options popup while it is shown (0 otherwise) and its threshold table's rows: the tab of
// each row and its kind (0 maximum, 1 minimum).
extern int OptionPanel;
extern int TableRows;
extern int TableRowInTabIndex[kTableRowsMax];
extern int TableRowInTabType[kTableRowsMax];
void CreateTable();
