// Drawing of every present tab, and the graph pages' interaction routines.
#pragma once

#include <string>

int DrawGraph(int full);
void ConfigureCursor(int tab);
void UpdateCursorInfo(int tab);
void UpdateTimeCtrlVal(int tab);
double GetY(double x, int tab, int graph, int harmonic);
// Field ids of a type: start day, month, year, hour, minute, second, then the end's; 0 otherwise.
int GetTimeCtrl(int element, int type);
