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
