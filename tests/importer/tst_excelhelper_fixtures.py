#!/usr/bin/python3
"""Workbooks for the Excel reader tests, written by other programs.

  tst_excelhelper_fixtures.py make OUTDIR   writes every fixture into OUTDIR
  tst_excelhelper_fixtures.py dump PATH     prints a workbook as openpyxl reads it (JSON)
"""
import datetime
import json
import os
import sys
import zipfile

MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def make_openpyxl(path):
    import openpyxl

    wb = openpyxl.Workbook()
    zeta = wb.active
    zeta.title = "Zeta"
    zeta.append(["姓名", "电话", "身份证", "金额", "小数", "是否", "日期", "时间", "日期时间",
                 "公式", "错误", "名称", "名称", None, "自定义日期"])
    zeta.append(["张三", 13800138000, 110105199001011234, 1234, 0.1, True,
                 datetime.date(2024, 3, 15), datetime.time(10, 30), datetime.datetime(2024, 3, 15, 10, 30, 5),
                 "=D2*2", "#N/A", "左", "右", "孤立", datetime.date(2024, 3, 15)])
    zeta["O2"].number_format = 'yyyy"年"m"月"d"日"'
    # Row 3 stays blank.
    zeta["A4"] = "李四"
    zeta["B4"] = 15912345678.0
    zeta["C4"] = 1.5e20
    zeta["D4"] = -42
    zeta["E4"] = 1e-7
    zeta["F4"] = False
    zeta["G4"] = datetime.date(1999, 12, 31)
    zeta["H4"] = datetime.time(23, 59, 59)
    zeta["J4"] = "=SUM(D2:D4)"
    zeta["K4"] = "#DIV/0!"
    zeta["L4"] = 3.0
    zeta["O4"] = 45366
    zeta["O4"].number_format = "0.00"

    alpha = wb.create_sheet("Alpha")
    alpha.append(["编号", "备注"])
    alpha.append(["A-001", "第一行"])
    alpha.append([2, "第二行"])

    data = wb.create_sheet("数据")
    data.append(["列"])
    data.append(["值"])

    wb.create_sheet("Empty")

    header_only = wb.create_sheet("HeaderOnly")
    header_only.append(["甲", "乙"])

    # A table whose used range begins at C1: columns D and E must not be lost.
    offset = wb.create_sheet("Offset")
    offset["C1"], offset["D1"], offset["E1"] = "姓名", "电话", "备注"
    for r, (name, phone, note) in enumerate([("王五", 13700000001, "一"), ("赵六", 13700000002, "二"),
                                             ("钱七", 13700000003, "三")], start=2):
        offset.cell(r, 3, name)
        offset.cell(r, 4, phone)
        offset.cell(r, 5, note)

    # Used range B3:D10 with nothing in row 1: rows 2 to 10 come back empty.
    lower = wb.create_sheet("Lower")
    for r in range(3, 11):
        for c in range(2, 5):
            lower.cell(r, c, "v%d%d" % (r, c))

    wb.save(path)


def rels(entries):
    body = "".join('<Relationship Id="%s" Type="%s" Target="%s"/>' % e for e in entries)
    return '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">%s</Relationships>' % (PKG_REL_NS, body)


def make_handmade(path):
    """Things neither openpyxl nor LibreOffice write: x: prefixes, the workbook
    in a folder of its own, absolute and relative targets, the 1904 date
    system, inline strings, rows and cells without references, cells out of
    order, phonetic runs, shared formulas, ISO date cells."""
    strings = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<x:sst xmlns:x="%s" count="3" uniqueCount="3">'
        '<x:si><x:t>值</x:t></x:si>'
        '<x:si><x:r><x:rPr><x:b/><x:sz val="11"/></x:rPr><x:t>粗</x:t></x:r>'
        '<x:r><x:t xml:space="preserve"> 体</x:t></x:r>'
        '<x:rPh sb="0" eb="1"><x:t>ふりがな</x:t></x:rPh><x:phoneticPr fontId="0"/></x:si>'
        '<x:si><x:t>line1_x000D_\nline2</x:t></x:si>'
        '</x:sst>' % MAIN_NS)
    styles = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<x:styleSheet xmlns:x="%s">'
        '<x:numFmts count="2"><x:numFmt numFmtId="164" formatCode="yyyy/mm/dd"/>'
        '<x:numFmt numFmtId="166" formatCode="0.00&quot;s&quot;"/></x:numFmts>'
        '<x:cellStyleXfs count="1"><x:xf numFmtId="14"/></x:cellStyleXfs>'
        '<x:cellXfs count="4"><x:xf numFmtId="0" xfId="0"/><x:xf numFmtId="164" xfId="0" applyNumberFormat="1"/>'
        '<x:xf numFmtId="22" xfId="0"/><x:xf numFmtId="166" xfId="0"/></x:cellXfs>'
        '</x:styleSheet>' % MAIN_NS)
    hand = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<x:worksheet xmlns:x="%s"><x:dimension ref="A1:F8"/><x:sheetData>'
        '<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>名称</x:t></x:is></x:c>'
        '<x:c r="B1" t="s"><x:v>0</x:v></x:c>'
        '<x:c r="C1" t="inlineStr"><x:is><x:t>日期</x:t></x:is></x:c>'
        '<x:c r="D1" t="inlineStr"><x:is><x:t>公式</x:t></x:is></x:c>'
        '<x:c r="E1" t="inlineStr"><x:is><x:r><x:t>富</x:t></x:r><x:r><x:t>文本</x:t></x:r></x:is></x:c></x:row>'
        # Row 2: neither the row nor its cells carry references.
        '<x:row><x:c t="inlineStr"><x:is><x:t>甲</x:t></x:is></x:c>'
        '<x:c><x:v>13800138000</x:v></x:c>'
        '<x:c s="1"><x:v>1</x:v></x:c>'
        '<x:c t="str"><x:f>A2&amp;"x"</x:f><x:v>甲x</x:v></x:c>'
        '<x:c t="s"><x:v>1</x:v></x:c>'
        '<x:c t="inlineStr"><x:is><x:t>orphan</x:t></x:is></x:c></x:row>'
        # Row 3 is missing: a blank row.
        '<x:row r="4"><x:c r="A4" t="s"><x:v>2</x:v></x:c>'
        '<x:c r="B4" t="b"><x:v>0</x:v></x:c>'
        '<x:c r="C4" s="2"><x:v>45000.5</x:v></x:c>'
        '<x:c r="D4"><x:f>B4*2</x:f></x:c>'
        '<x:c r="E4" t="e"><x:f>#REF!+1</x:f><x:v>#REF!</x:v></x:c></x:row>'
        '<x:row r="5"><x:c r="A5"><x:f t="shared" ref="A5:A6" si="0">B5+$B$5</x:f><x:v>4</x:v></x:c>'
        '<x:c r="B5" t="n"><x:v>2</x:v></x:c>'
        '<x:c r="D5"><x:f t="shared" ref="D5:D6" si="1">B5*10+$B$5</x:f></x:c>'
        '<x:c r="E5" t="str"><x:f>IF(B5&gt;5,"big","")</x:f><x:v></x:v></x:c></x:row>'
        '<x:row r="6"><x:c r="A6"><x:f t="shared" si="0"/><x:v>5</x:v></x:c>'
        '<x:c r="B6" t="d"><x:v>2024-03-15T08:00:00</x:v></x:c>'
        '<x:c r="C6" t="d"><x:v>2024-03-16</x:v></x:c>'
        '<x:c r="D6"><x:f t="shared" si="1"/></x:c>'
        '<x:c r="E6" s="3"><x:v>2.5</x:v></x:c></x:row>'
        # Cells out of order, and a row out of order.
        '<x:row r="8"><x:c r="C8" s="1"/></x:row>'
        '<x:row r="7"><x:c r="C7" t="inlineStr"><x:is><x:t>c7</x:t></x:is></x:c>'
        '<x:c r="A7" t="inlineStr"><x:is><x:t>a7</x:t></x:is></x:c></x:row>'
        '</x:sheetData></x:worksheet>' % MAIN_NS)
    second = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<worksheet xmlns="%s"><sheetData>'
        '<row r="1"><c r="A1" t="inlineStr"><is><t>h</t></is></c></row>'
        '<row r="2"><c r="A2"><v>1.5</v></c></row>'
        '</sheetData></worksheet>' % MAIN_NS)
    workbook = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<x:workbook xmlns:x="%s" xmlns:rel="%s"><x:workbookPr date1904="true"/><x:sheets>'
        '<x:sheet name="Second" sheetId="2" rel:id="rId2"/>'
        '<x:sheet name="Hand" sheetId="1" rel:id="rId1"/>'
        '</x:sheets></x:workbook>' % (MAIN_NS, REL_NS))
    content_types = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/></Types>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", content_types)
        z.writestr("_rels/.rels", rels([("rId1", DOC_TYPE + "officeDocument", "/book/main.xml")]))
        z.writestr("book/main.xml", workbook)
        z.writestr("book/_rels/main.xml.rels", rels([
            ("rId1", DOC_TYPE + "worksheet", "/book/sheets/first.xml"),
            ("rId2", DOC_TYPE + "worksheet", "../data/second.xml"),
            ("rId3", DOC_TYPE + "sharedStrings", "strings.xml"),
            ("rId4", DOC_TYPE + "styles", "styles.xml"),
            ("rId5", DOC_TYPE + "hyperlink", "http://example.invalid/"),
        ]).replace('Target="http://example.invalid/"', 'Target="http://example.invalid/" TargetMode="External"'))
        z.writestr("book/sheets/first.xml", hand)
        z.writestr("data/second.xml", second)
        z.writestr("book/strings.xml", strings)
        z.writestr("book/styles.xml", styles)


def minimal_package(path, sheet_xml, sheet_target="worksheets/sheet1.xml", level=zipfile.ZIP_DEFLATED):
    workbook = ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="%s"><sheets>'
                '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN_NS, REL_NS))
    with zipfile.ZipFile(path, "w", level) as z:
        z.writestr("_rels/.rels", rels([("rId1", DOC_TYPE + "officeDocument", "xl/workbook.xml")]))
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", rels([("rId1", DOC_TYPE + "worksheet", sheet_target)]))
        if sheet_xml is not None:
            z.writestr("xl/worksheets/sheet1.xml", sheet_xml)


def make_broken(outdir):
    ole = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\x00" * 504
    with open(os.path.join(outdir, "legacy.xls"), "wb") as f:
        f.write(ole + b"Workbook")
    # A password-protected workbook is a compound file holding "EncryptedPackage".
    with open(os.path.join(outdir, "encrypted.xlsx"), "wb") as f:
        f.write(ole + "EncryptedPackage".encode("utf-16-le"))
    with open(os.path.join(outdir, "text.xlsx"), "w") as f:
        f.write("姓名,电话\n张三,13800138000\n")
    with zipfile.ZipFile(os.path.join(outdir, "no_workbook.xlsx"), "w") as z:
        z.writestr("readme.txt", "not a workbook")
    with open(os.path.join(outdir, "openpyxl.xlsx"), "rb") as f:
        whole = f.read()
    with open(os.path.join(outdir, "truncated.xlsx"), "wb") as f:
        f.write(whole[:len(whole) // 2])
    minimal_package(os.path.join(outdir, "broken_xml.xlsx"),
                    '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1"><v>1</v></c>' % MAIN_NS)
    minimal_package(os.path.join(outdir, "missing_sheet.xlsx"), None)
    minimal_package(os.path.join(outdir, "bad_reference.xlsx"),
                    '<worksheet xmlns="%s"><sheetData><row r="1"><c r="XFE1"><v>1</v></c></row>'
                    '</sheetData></worksheet>' % MAIN_NS)
    # 80 MB of blanks inside the sheet, a few hundred kilobytes packed.
    bomb = ('<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1"><v>1</v></c></row>' % MAIN_NS
            + " " * (80 * 1024 * 1024) + "</sheetData></worksheet>")
    minimal_package(os.path.join(outdir, "bomb.xlsx"), bomb)


def make(outdir):
    os.makedirs(outdir, exist_ok=True)
    make_openpyxl(os.path.join(outdir, "openpyxl.xlsx"))
    make_handmade(os.path.join(outdir, "handmade.xlsx"))
    make_broken(outdir)


def dump(path):
    import openpyxl

    wb = openpyxl.load_workbook(path)
    out = {"sheets": wb.sheetnames, "cells": {}}
    for ws in wb.worksheets:
        cells = []
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is not None:
                    cells.append([cell.coordinate, str(cell.value), cell.data_type])
        out["cells"][ws.title] = cells
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "make":
        make(sys.argv[2])
    elif command == "dump":
        dump(sys.argv[2])
    else:
        sys.exit(__doc__)
