"""Zip packages for the zip reader's test: python3 tst_zippackage_make.py FOLDER"""
import struct, sys, zipfile, zlib

folder = sys.argv[1]

with zipfile.ZipFile(folder + "/three.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", "<Types/>")
    z.writestr("xl/workbook.xml", "<workbook>" + "x" * 5000 + "</workbook>")
    z.writestr("docProps/app.xml", "<app/>")

# One stored part whose flags say it is encrypted (bit 0), in both headers.
with zipfile.ZipFile(folder + "/encrypted.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("secret.xml", "<secret/>")
data = bytearray(open(folder + "/encrypted.zip", "rb").read())
data[6] |= 1                                   # local header flags
central = data.find(b"PK\x01\x02")
data[central + 8] |= 1                         # central directory flags
open(folder + "/encrypted.zip", "wb").write(bytes(data))

# A stored part whose bytes no longer match their checksum.
with zipfile.ZipFile(folder + "/damaged.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("part.xml", "<part>original</part>")
data = bytearray(open(folder + "/damaged.zip", "rb").read())
at = data.find(b"original")
data[at:at + 8] = b"ORIGINAL"
open(folder + "/damaged.zip", "wb").write(bytes(data))

open(folder + "/plain.txt", "wb").write(b"not a zip package\n" * 10)

# A workbook of four sheets of blanks, 100,000 bytes each: every part stays
# under a part cap that their sum passes.
MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_TYPE = REL_NS + "/"


def rels(entries):
    body = "".join('<Relationship Id="%s" Type="%s" Target="%s"/>' % e for e in entries)
    return '<Relationships xmlns="%s">%s</Relationships>' % (PKG_REL_NS, body)


with zipfile.ZipFile(folder + "/blank_sheets.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    names = ["S1", "S2", "S3", "S4"]
    z.writestr("_rels/.rels", rels([("rId1", DOC_TYPE + "officeDocument", "xl/workbook.xml")]))
    z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>' % (
        MAIN_NS, REL_NS, "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (n, i + 1, i + 1)
                                 for i, n in enumerate(names))))
    z.writestr("xl/_rels/workbook.xml.rels", rels([("rId%d" % (i + 1), DOC_TYPE + "worksheet",
                                                    "worksheets/sheet%d.xml" % (i + 1)) for i in range(len(names))]))
    for i in range(len(names)):
        head = '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1"><v>%d</v></c></row>' % (MAIN_NS, i)
        tail = "</sheetData></worksheet>"
        z.writestr("xl/worksheets/sheet%d.xml" % (i + 1), head + " " * (100000 - len(head) - len(tail)) + tail)
