# Writes a core-project extract workbook for the tests: argv[1] the file, argv[2] a JSON file holding a
# list of sheets, each {"name": ..., "rows": [[cell, ...], ...]}; a cell is null (left empty), a text, a
# number, or {"date": "yyyy-mm-dd"} (a date-time cell under the format "yyyy-mm-dd hh:mm:ss").
import datetime
import json
import sys

from openpyxl import Workbook

book = Workbook()
book.remove(book.active)
for sheet_rows in json.load(open(sys.argv[2])):
    sheet = book.create_sheet(sheet_rows["name"])
    for r, row in enumerate(sheet_rows["rows"], start=1):
        for c, value in enumerate(row, start=1):
            if value is None:
                continue
            cell = sheet.cell(row=r, column=c)
            if isinstance(value, dict):
                cell.value = datetime.datetime.strptime(value["date"], "%Y-%m-%d")
                cell.number_format = "yyyy-mm-dd hh:mm:ss"
            else:
                cell.value = value
book.save(sys.argv[1])
