// GridTable1: the grid table of the table page; every cell's text is computed from the UI
// snapshot, for the common and phase values or for the harmonic orders of the current choice.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/grid.h>

#include "device/live_snapshot.h"
#include "device/settings_block.h"

// Table modes: the kind in the upper 16 bits, the harmonic choice index in the lower ones.
constexpr int32_t kGridModeCommon = 0x10000;
constexpr int32_t kGridModeHarmonic = 0x20000;

// Harmonic order that column col shows under harmonic choice `choice` (0 all, 1 even, 2 odd,
// 3 and up the first orders).
int HarmonicOrder(int32_t choice, int col);

class GridTable1 : public wxGridTableBase {
  public:
    // params and mode stay the page's; snapshot and scales the device link's.
    GridTable1(int32_t cols, const LiveSnapshot* snapshot, const ScaleTable* scales,
               const std::vector<int32_t>* params, const int32_t* mode);
    ~GridTable1() override;

    int GetNumberRows() override;
    int GetNumberCols() override;
    bool IsEmptyCell(int row, int col) override;
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    bool AppendRows(size_t numRows = 1) override;
    bool DeleteRows(size_t pos = 0, size_t numRows = 1) override;
    bool AppendCols(size_t numCols = 1) override;
    bool DeleteCols(size_t pos = 0, size_t numCols = 1) override;
    wxString GetRowLabelValue(int row) override;
    wxString GetColLabelValue(int col) override;

    int32_t m_rows = 0;
    int32_t m_cols = 0;
    const LiveSnapshot* m_snapshot = nullptr;
    const ScaleTable* m_scales = nullptr;
    const std::vector<int32_t>* m_params = nullptr;
    const int32_t* m_mode = nullptr;

  private:
    void Notify(int what, size_t pos, size_t count);
};
