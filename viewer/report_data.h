// The viewer's loaded records and the database loader.
#pragma once

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <vector>

enum { kReportDataMax = 32, kMaxValuesPerRow = 50 };

// A value the record does not hold (stored as NULL): drawn as no point, shown and exported as
// no number.
constexpr double kAbsentValue = std::numeric_limits<double>::quiet_NaN();
inline bool IsAbsent(double v) { return std::isnan(v); }

// Every row of one parameter tag of one source table.
struct ReportRec {
    char name[128] = "";
    int valuesPerRow = 0;
    int rowCount = 0;
    int tagIndex = 0;
    int tableIndex = 0;
    std::vector<double> times;   // seconds since 1900-01-01 00:00:00, local wall clock
    std::vector<double> values;  // rowCount rows of valuesPerRow values, kAbsentValue for NULL

    const double* row(int j) const { return values.data() + (size_t)j * valuesPerRow; }
    void Clear();
    // The first row whose time is not before t, rowCount when none: searched when the times
    // are in order (looked at once for each row count), scanned otherwise.
    int FirstRowNotBefore(double t) const;

  private:
    mutable int m_checkedRows = -1;  // the row count m_ordered was found for
    mutable bool m_ordered = false;
};

extern ReportRec ReportData[kReportDataMax];
extern int ReportDataN;
// Log tables (QelLog…) the last load of a log database found.
extern int LogTablesN;

// Known tags: log tables, and the registration table at the same positions.
extern const char* const w_names[32];
extern const char* const w_names_rt[32];
enum { kKnownTags = 25 };

int LoadLodQelFile(const char* path);
int LoadOneExcelQel(const char* table, int ordinal);
int LoadRealTimeLogQel(sqlite3_stmt* stmt);
int PrepareSql(sqlite3* db, sqlite3_stmt** stmt, const char* sql, int label);
int StepSql(sqlite3_stmt* stmt, int label);

// "YYYY-MM-DD HH:MM:SS" as seconds since 1900 of the wall clock; false for no valid date.
bool ParseDbDate(const unsigned char* text, double* t);
