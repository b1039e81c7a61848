"""Prints what openpyxl reads from a workbook as JSON: per sheet its name, cell values, merged ranges,
column widths, row heights set, and per written cell its alignment, fill, borders, number format and font. A number
under a date format is given as the stored serial number (as the project's reader's raw text), its
format among the number formats.

    read_workbook.py <path>    prints the reading of one workbook
    read_workbook.py --serve   reads many, one path per line of standard input (see serve)"""
import json
import sys

import openpyxl
import openpyxl.worksheet._reader as _sheet_reader
from openpyxl.styles.colors import COLOR_INDEX
from openpyxl.utils import get_column_letter


def color(c):
    """Six upper-case hexadecimal digits of an rgb or palette colour; "" for theme and automatic ones."""
    if c is None:
        return ""
    if c.type == "rgb" and isinstance(c.rgb, str):
        return c.rgb[-6:].upper()
    if c.type == "indexed" and isinstance(c.indexed, int) and 0 <= c.indexed < 64:
        return COLOR_INDEX[c.indexed][-6:].upper()
    return ""


def side(s):
    if s is None or not s.style:
        return ["", ""]
    return [s.style, color(s.color)]


# Date cells keep their serial numbers instead of becoming datetime values.
_sheet_reader.from_excel = lambda value, *args, **kwargs: value


def read(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        cells, bold, align, fills, borders, formats, fonts = {}, {}, {}, {}, {}, {}, {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and not c.has_style:
                    continue
                name = c.coordinate
                cells[name] = "" if c.value is None else str(c.value)
                bold[name] = bool(c.font and c.font.b)
                align[name] = [c.alignment.horizontal or "", c.alignment.vertical or "",
                               bool(c.alignment.wrap_text)]
                pattern = getattr(c.fill, "patternType", None) or ""
                fills[name] = [pattern, color(c.fill.fgColor) if pattern else ""]
                b = c.border
                borders[name] = [side(b.left), side(b.right), side(b.top), side(b.bottom)]
                formats[name] = "" if c.number_format == "General" else c.number_format
                f = c.font
                fonts[name] = {"name": (f.name or "") if f else "", "size": float(f.sz or 0) if f else 0.0,
                               "color": color(f.color) if f else "", "bold": bool(f and f.b)}
        widths = {}
        for v in ws.column_dimensions.values():
            if v.customWidth:
                for col in range(v.min, v.max + 1):
                    widths[get_column_letter(col)] = v.width
        heights = {}
        for r, d in ws.row_dimensions.items():
            if d.ht is not None:
                heights[str(r)] = d.ht
        sheets.append({"heights": heights, "name": ws.title, "cells": cells, "bold": bold, "align": align, "fills": fills,
                       "borders": borders, "formats": formats, "fonts": fonts,
                       "merges": sorted(str(m) for m in ws.merged_cells.ranges), "widths": widths})
    return {"sheets": sheets}


def serve():
    """Reads one workbook path per line of standard input and answers each with one line of JSON (its
    reading, or {"error": ...} when openpyxl cannot read it), so that a test process starts Python and
    imports openpyxl once instead of once per workbook."""
    for line in sys.stdin:
        path = line.rstrip("\n")
        try:
            answer = read(path)
        except Exception as e:  # the caller reports it as the reading's failure
            answer = {"error": "%s: %s" % (type(e).__name__, e)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    if sys.argv[1:] == ["--serve"]:
        serve()
    else:
        json.dump(read(sys.argv[1]), sys.stdout)
