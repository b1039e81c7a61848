"""The files an upload must refuse, written with the zip module alone (no openpyxl).

Run as: hostile_file.py <path> <rows|bomb|sst|zip> <size>; also imported by the bench replay.
  rows: a workbook of <size> rows of one number under a title row
  bomb: a workbook whose sheet inflates to <size> MiB of blanks from a few KiB
  sst:  a workbook whose cell names a shared string the table lacks
  zip:  a zip archive that is no workbook
"""
import sys, zipfile

NS = 'http://schemas.openxmlformats.org/'


def write(path, kind, size):
    REL = '<?xml version="1.0"?><Relationships xmlns="' + NS + 'package/2006/relationships">'
    z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)
    if kind == 'zip':
        z.writestr('notes.txt', 'no workbook')
        z.close()
        return
    z.writestr('_rels/.rels', REL + '<Relationship Id="rId1" Type="' + NS +
               'officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    z.writestr('xl/workbook.xml', '<?xml version="1.0"?><workbook xmlns="' + NS + 'spreadsheetml/2006/main" '
               'xmlns:r="' + NS + 'officeDocument/2006/relationships"><sheets>'
               '<sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr('xl/_rels/workbook.xml.rels', REL + '<Relationship Id="rId1" Type="' + NS +
               'officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
               '<Relationship Id="rId2" Type="' + NS + 'officeDocument/2006/relationships/sharedStrings" '
               'Target="sharedStrings.xml"/></Relationships>')
    z.writestr('xl/sharedStrings.xml', '<?xml version="1.0"?><sst xmlns="' + NS +
               'spreadsheetml/2006/main" count="1" uniqueCount="1"><si><t>Title</t></si></sst>')
    with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:
        f.write(('<?xml version="1.0"?><worksheet xmlns="' + NS + 'spreadsheetml/2006/main"><sheetData>').encode())
        if kind == 'sst':
            f.write(b'<row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2" t="s"><v>7</v></c></row>')
        else:
            f.write(b'<row r="1"><c r="A1" t="s"><v>0</v></c></row>')
        if kind == 'rows':
            for start in range(2, size + 1, 10000):
                f.write(b''.join(b'<row r="%d"><c r="A%d"><v>1</v></c></row>' % (r, r)
                                 for r in range(start, min(start + 10000, size + 1))))
        if kind == 'bomb':
            blanks = b' ' * (1 << 20)
            for _ in range(size):
                f.write(blanks)
        f.write(b'</sheetData></worksheet>')
    z.close()


if __name__ == '__main__':
    write(sys.argv[1], sys.argv[2], int(sys.argv[3]))
