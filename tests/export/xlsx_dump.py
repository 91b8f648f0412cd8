#!/usr/bin/python3
"""Dumps a workbook through openpyxl: one JSON line per sheet, in order.

A sheet is {"name", "widths": {column: whole width}, "rows": [[cell, ...], ...]} with every
row from 1 to the last one (an empty row is []) and each cell as text: "n:<%.17g>" for a
number, "d:<YYYY-MM-DD HH:MM:SS>|<number format>" for a date, "s:<text>" for a string,
"" for an empty cell before a filled one.
"""
import datetime
import json
import sys

import openpyxl


def cell_text(c):
    v = c.value
    if v is None:
        return ""
    if isinstance(v, datetime.datetime):
        v = (v + datetime.timedelta(microseconds=500000)).replace(microsecond=0)
        return "d:%s|%s" % (v.strftime("%Y-%m-%d %H:%M:%S"), c.number_format)
    if isinstance(v, bool):
        return "b:%d" % v
    if isinstance(v, (int, float)):
        return "n:%.17g" % v
    return "s:%s" % v


def main(path):
    wb = openpyxl.load_workbook(path)
    for ws in wb.worksheets:
        rows = []
        for r in range(1, ws.max_row + 1):
            cells = [cell_text(ws.cell(row=r, column=c)) for c in range(1, ws.max_column + 1)]
            while cells and cells[-1] == "":
                cells.pop()
            rows.append(cells)
        if rows == [[]] and ws.max_row == 1:
            rows = []
        widths = {}
        for key, dim in sorted(ws.column_dimensions.items()):
            if dim.customWidth and dim.width:
                widths[key] = int(dim.width)
        print(json.dumps({"name": ws.title, "widths": widths, "rows": rows},
                         ensure_ascii=False, separators=(",", ":"), sort_keys=True))


if __name__ == "__main__":
    main(sys.argv[1])
