"""Prints what openpyxl reads from a workbook as JSON: per sheet its name, cell values, merged ranges,
column widths, and per written cell whether its font is bold and its alignment."""
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def main(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        cells, bold, align = {}, {}, {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and not c.has_style:
                    continue
                name = c.coordinate
                cells[name] = "" if c.value is None else str(c.value)
                bold[name] = bool(c.font and c.font.b)
                align[name] = [c.alignment.horizontal or "", c.alignment.vertical or "",
                               bool(c.alignment.wrap_text)]
        widths = {}
        for v in ws.column_dimensions.values():
            if v.customWidth:
                for col in range(v.min, v.max + 1):
                    widths[get_column_letter(col)] = v.width
        sheets.append({"name": ws.title, "cells": cells, "bold": bold, "align": align,
                       "merges": sorted(str(m) for m in ws.merged_cells.ranges), "widths": widths})
    json.dump({"sheets": sheets}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
