/*
 * Reads a spreadsheet workbook from a zip package into memory, one sheet at a time, and answers
 * cell queries on it. load opens the package, follows the package relationships to the workbook
 * part, and reads the sheet list, the 1904 date flag, the shared strings and the styles, which are
 * reduced to one date kind per cell style. selectSheet then reads one sheet's cells into rows
 * sorted by row and column; a large sheet's cell body is split at <row> tags into ranges that
 * threads parse at once into chunks, which are then joined, renumbered and merged. read, cellAt
 * and rowCells find cells by binary search, rebuild shared formulas and turn date-styled numbers
 * into dates and times. load must succeed before selectSheet, and selectSheet before any lookup;
 * failures in either record their text in error and return false.
 */
#include "importer/XlsxReader.h"

#include "importer/ZipPackage.h"

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QRegularExpression>
#include <QTime>
#include <QUrl>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace
{
// Relationship types are keyed by the last segment of their Type, slash included, as
// readRelationships stores them: a Type ending in "/officeDocument" is found under this key.
const QLatin1String OFFICE_DOCUMENT_TYPE("/officeDocument");
const QLatin1String SHARED_STRINGS_TYPE("/sharedStrings");
const QLatin1String STYLES_TYPE("/styles");

// Milliseconds in a day: typedValue splits a serial into whole days and the milliseconds of the
// time of day.
const qint64 MS_PER_DAY = 86400000;
// The last day a spreadsheet can show (9999-12-31 in the 1900 system).
const double LAST_SERIAL = 2958466.0;

// The parts are read without namespace processing, which costs a good share
// of the parse time: names are matched by their local part, whatever prefix a
// writer chose.
QStringRef localPart(const QStringRef& qualified)
{
    // For "x:row" this gives "row"; a name with no colon comes back whole.
    const int colon = qualified.indexOf(QLatin1Char(':'));
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

QStringRef elementName(const QXmlStreamReader& xml)
{
    return localPart(xml.qualifiedName());
}

// Returns the value of the first attribute whose local part matches, so "id" also finds "r:id" as
// readWorkbook needs; a null reference when none matches, which differs from any non-empty literal
// and reads as 0 through toInt.
QStringRef attribute(const QXmlStreamAttributes& attributes, QLatin1String localName)
{
    for (const QXmlStreamAttribute& a : attributes) {
        const QStringRef qualified = a.qualifiedName();
        // Without this check a declaration such as "xmlns:t" would match the local name "t".
        if (qualified.startsWith(QLatin1String("xmlns")))
            continue; // a namespace declaration, not an attribute
        if (localPart(qualified) == localName)
            return a.value();
    }
    return QStringRef();
}

void startReading(QXmlStreamReader& xml)
{
    // With namespace processing off, qualifiedName keeps the writer's prefix, which localPart then
    // strips.
    xml.setNamespaceProcessing(false);
}

// "A1" style reference: column letters, then row digits. Either part may be
// missing; returns false when the text is not such a reference.
bool parseReference(const QStringRef& ref, int* row, int* column)
{
    int i = 0;
    const int n = ref.size();
    // Column letters count in base 26 with A as 1: "AB" gives 1*26+2 = 28; lowercase letters count
    // the same as capitals.
    qint64 col = 0;
    while (i < n) {
        ushort ch = ref.at(i).unicode();
        if (ch >= 'a' && ch <= 'z')
            ch = ushort(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z')
            break;
        col = col * 26 + (ch - 'A' + 1);
        // Checked at each step, so a long run of letters is refused before the sum can grow past
        // the limit.
        if (col > XlsxReader::MAX_COLUMN)
            return false;
        ++i;
    }
    qint64 r = 0;
    const int digitsFrom = i;
    while (i < n) {
        const ushort ch = ref.at(i).unicode();
        // A letter after the digits, as in "A1B", makes the text no reference.
        if (ch < '0' || ch > '9')
            return false;
        r = r * 10 + (ch - '0');
        if (r > XlsxReader::MAX_ROW)
            return false;
        ++i;
    }
    if (column)
        *column = int(col);
    if (row)
        *row = i > digitsFrom ? int(r) : 0;
    return true;
}

// Texts in the file format carry characters that XML cannot hold as
// "_xHHHH_" (for example "_x000D_" for a carriage return).
QString decodeEscapes(const QString& text)
{
    // Fast path: text with no "_x" comes back as it came.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        // The escape takes seven characters, "_x", four hex digits and "_": "a_x000D_b" becomes
        // "a", a carriage return and "b". Four hex digits always fit one UTF-16 unit.
        if (text.at(i) == QLatin1Char('_') && i + 6 < n && text.at(i + 1) == QLatin1Char('x')
            && text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const uint code = text.midRef(i + 2, 4).toUInt(&ok, 16);
            // When the four characters are not hex, as in "_xZZZZ_", only the underscore is copied
            // below and the scan goes on from the next character.
            if (ok) {
                out.append(QChar(ushort(code)));
                i += 6;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

// Reads the rich text of the current element (a shared string item or an
// inline string): plain <t> texts and the <t> of each run, without phonetic
// runs. Leaves the reader on the element's end.
QString readRichText(QXmlStreamReader& xml)
{
    QString text;
    // The element the reader stands on counts as depth 1; other children such as runs raise it,
    // and its own end tag brings it to 0. readElementText and skipCurrentElement consume their end
    // tags themselves, so those never reach the EndElement branch.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = elementName(xml);
            if (name == QLatin1String("t")) {
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == QLatin1String("rPh") || name == QLatin1String("phoneticPr")) {
                xml.skipCurrentElement();
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    QString decoded = decodeEscapes(text);
    // A <t/> yields a null string, which would make the cell's QVariant null, and parseRows drops
    // such a cell as empty.
    if (decoded.isNull())
        decoded = QString(QLatin1String("")); // an empty text is still a value
    return decoded;
}

// Number formats built into the file format that show dates or times.
XlsxCell::DateKind builtInFormatKind(int id)
{
    // Ids not listed, including 0 and any custom id without a <numFmt> entry, give None.
    switch (id) {
    case 14: case 15: case 16: case 17:
    case 27: case 28: case 29: case 30: case 31: case 36:
    case 50: case 51: case 52: case 53: case 54: case 57: case 58:
        return XlsxCell::DateKind::Date;
    case 18: case 19: case 20: case 21:
    case 32: case 33: case 34: case 35: case 45: case 46: case 47: case 55: case 56:
        return XlsxCell::DateKind::Time;
    case 22:
        return XlsxCell::DateKind::DateTime;
    default:
        return XlsxCell::DateKind::None;
    }
}

// Whether a custom number format shows a date, a time or both: looks for the
// date and time letters outside quoted texts, escaped characters and
// bracketed parts (colours, locales), in the first section of the format.
XlsxCell::DateKind customFormatKind(const QString& code)
{
    bool date = false;
    bool time = false;
    bool month = false;
    const int n = code.size();
    for (int i = 0; i < n; ++i) {
        // Each character is lowered, so "YYYY" and "yyyy" count alike.
        const QChar ch = code.at(i).toLower();
        if (ch == QLatin1Char('"')) {
            const int end = code.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote ends the scan; the letters seen so far decide.
            if (end < 0)
                break;
            i = end;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            // The character after a backslash, "_" or "*" is taken as a literal, so it is skipped
            // and never read as a code letter.
            ++i;
        } else if (ch == QLatin1Char('[')) {
            const int end = code.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            // Elapsed hours, minutes or seconds: [h], [mm], [ss].
            static const QRegularExpression elapsed(QStringLiteral("^(h+|m+|s+)$"));
            // Only brackets holding nothing but h, m or s letters count as elapsed time; "[Red]"
            // or a locale tag is passed over whole.
            if (elapsed.match(inner).hasMatch())
                time = true;
            i = end;
        } else if (ch == QLatin1Char(';')) {
            // Only the first section is examined: in "0;[Red]-0" the scan stops at the semicolon.
            break;
        } else if (ch == QLatin1Char('y') || ch == QLatin1Char('d')) {
            date = true;
        } else if (ch == QLatin1Char('h') || ch == QLatin1Char('s')) {
            time = true;
        } else if (ch == QLatin1Char('m')) {
            month = true;
        } else if (ch == QLatin1Char('a')) {
            // Lets "h:mm AM/PM" count as a time while an "a" elsewhere, as in "General", does not.
            const QString rest = code.mid(i, 5).toLower();
            if (rest.startsWith(QLatin1String("am/pm")) || rest.startsWith(QLatin1String("a/p")))
                time = true;
        }
    }
    // "m" is the month unless it stands among hours or seconds.
    if (month && !time)
        date = true;
    // Example: "mm:ss" sets month and time, so the month is dropped and the result is Time;
    // "d/m/yyyy" gives Date; "[h]:mm" gives Time.
    if (date && time)
        return XlsxCell::DateKind::DateTime;
    if (date)
        return XlsxCell::DateKind::Date;
    if (time)
        return XlsxCell::DateKind::Time;
    return XlsxCell::DateKind::None;
}

// Moves the relative references of a shared formula from the master cell to
// another cell of its range; texts in quotes stay as they are.
QString shiftFormula(const QString& formula, int rowOffset, int columnOffset)
{
    // Matches an A1 reference with optional $ marks, not preceded by a letter, digit, "_" or "."
    // and not followed by a letter, digit, "_" or "(", so the "eet1" inside "Sheet1" and a
    // function name such as LOG10( are left alone.
    static const QRegularExpression reference(
        QStringLiteral("(?<![A-Za-z0-9_.])(\\$?)([A-Za-z]{1,3})(\\$?)([0-9]{1,7})(?![A-Za-z0-9_(])"));
    QString out;
    int i = 0;
    const int n = formula.size();
    while (i < n) {
        const QChar quote = formula.at(i);
        // Texts in double quotes and sheet names in single quotes are copied unchanged through the
        // closing quote; an unclosed quote copies the rest of the formula.
        if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
            int end = formula.indexOf(quote, i + 1);
            end = end < 0 ? n : end + 1;
            out += formula.midRef(i, end - i);
            i = end;
            continue;
        }
        int next = i;
        while (next < n && formula.at(next) != QLatin1Char('"') && formula.at(next) != QLatin1Char('\''))
            ++next;
        const QString segment = formula.mid(i, next - i);
        int last = 0;
        QRegularExpressionMatchIterator it = reference.globalMatch(segment);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += segment.midRef(last, m.capturedStart() - last);
            int row = 0;
            int column = 0;
            // The $ marks are left out so parseReference sees plain letters and digits.
            const QString ref = m.captured(2) + m.captured(4);
            // A reference beyond the sheet's limits, or with row 0 such as "A0", is copied
            // unchanged.
            if (!parseReference(QStringRef(&ref), &row, &column) || row == 0 || column == 0) {
                out += m.captured();
            } else {
                // A $ before the column or the row fixes that part; only unmarked parts move.
                // Example: master "A1*$B$2" at C2 and a cell at C5 give a row offset of 3 and
                // "A4*$B$2".
                if (m.captured(1).isEmpty())
                    column += columnOffset;
                if (m.captured(3).isEmpty())
                    row += rowOffset;
                if (row < 1 || row > XlsxReader::MAX_ROW || column < 1 || column > XlsxReader::MAX_COLUMN) {
                    // A reference shifted off the sheet, such as A1 moved up one row, becomes
                    // "#REF!".
                    out += QLatin1String("#REF!");
                } else {
                    QString letters;
                    // Column number back to letters: 28 gives (27 % 26) = 1, "B", then c = 27 / 26
                    // = 1, "A", so "AB".
                    for (int c = column; c > 0; c = (c - 1) / 26)
                        letters.prepend(QChar(ushort('A' + (c - 1) % 26)));
                    out += m.captured(1) + letters + m.captured(3) + QString::number(row);
                }
            }
            last = m.capturedEnd();
        }
        out += segment.midRef(last);
        i = next;
    }
    return out;
}

QVariant parseNumber(const QStringRef& text)
{
    // Up to 18 digits with an optional leading minus always fit a qlonglong, so such texts become
    // whole numbers: "42" gives the integer 42.
    bool integer = !text.isEmpty() && text.size() <= 18;
    for (int i = 0; integer && i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A lone "-" is no integer: the size check keeps it from reading as one.
        if (!(ch.isDigit() || (i == 0 && text.size() > 1 && ch == QLatin1Char('-'))))
            integer = false;
    }
    bool ok = false;
    if (integer) {
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return QVariant(whole);
    }
    // Anything else, such as "1.5" or "1E3", is tried as a double.
    const double number = text.trimmed().toDouble(&ok);
    if (ok)
        return QVariant(number);
    return QVariant(text.toString()); // not a number after all: keep the text
}

QVariant parseIsoDate(const QStringRef& text)
{
    // Text without a "T" is tried as a plain ISO date first; a date with a time, or text the date
    // parse refuses, is tried as an ISO date-time with optional milliseconds, and the trimmed text
    // is kept when neither parse succeeds.
    const QString s = text.toString().trimmed();
    if (!s.contains(QLatin1Char('T'))) {
        const QDate date = QDate::fromString(s, Qt::ISODate);
        if (date.isValid())
            return date;
    }
    QDateTime dateTime = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (dateTime.isValid())
        return dateTime;
    return QVariant(s);
}
}

// Only stores the path and limits; nothing is opened until load.
XlsxReader::XlsxReader(const QString& path, qint64 maxPartBytes, qint64 maxCells, qint64 maxWorkbookBytes)
    : path(path), maxPartBytes(maxPartBytes), maxWorkbookBytes(maxWorkbookBytes), maxCells(maxCells)
{
}

XlsxReader::~XlsxReader()
{
    // zip is empty when load was never called.
    if (zip && zip->isOpen())
        zip->close();
}

// Records the message and returns false, so callers can end with return fail(...).
bool XlsxReader::fail(const QString& text)
{
    error = text;
    return false;
}

bool XlsxReader::load()
{
    // An earlier error is cleared so a new load reports only its own failure.
    error.clear();
    // The package opens the path once and tells a missing file, or one that
    // is no regular file, from what it opened: a look at the path first
    // could be answered by another file than the one read.
    zip.reset(new ZipPackage(path));
    // The total limit and the cancel flag are set before open, so they hold while the package is
    // read.
    zip->setMaxTotalBytes(maxWorkbookBytes);
    zip->setCancelFlag(cancel);
    if (!zip->open(MAX_PARTS))
        return fail(zip->errorString());
    const QStringList names = zip->partNames();
    for (const QString& name : names)
        partNames.insert(name.toLower(), name);

    QHash<QString, QString> byId;
    QHash<QString, QString> byType;
    // An empty source part reads the package's own relationships, "_rels/.rels".
    if (!readRelationships(QString(), byId, &byType))
        return false;
    const QString workbookPart = byType.value(OFFICE_DOCUMENT_TYPE);
    if (workbookPart.isEmpty())
        return fail(QStringLiteral("the package names no workbook"));
    return readWorkbook(workbookPart);
}

QString XlsxReader::findPart(const QString& name) const
{
    // Either branch returns the name stored for the lowercased key, or an empty string when no
    // part matches in any case.
    if (partNames.value(name.toLower()) == name)
        return name;
    // Part names are not case-sensitive in the package format.
    return partNames.value(name.toLower());
}

bool XlsxReader::readPart(const QString& part, QByteArray& out)
{
    // Cleared first, so a failed read leaves out empty.
    out.clear();
    const QString actual = findPart(part);
    if (actual.isEmpty())
        return fail(QStringLiteral("the part %1 is missing").arg(part));
    // Each part is read with the per-part limit; the total limit set in load applies as well.
    if (!zip->readPart(actual, maxPartBytes, out))
        return fail(zip->errorString());
    return true;
}

// Relationship targets of a part (by id, and the first of each type keyed by
// the type's last path segment), resolved to part names in the package.
bool XlsxReader::readRelationships(const QString& sourcePart, QHash<QString, QString>& targets,
                                   QHash<QString, QString>* typeTargets)
{
    // The relationships of "xl/workbook.xml" live in "xl/_rels/workbook.xml.rels"; targets without
    // a leading slash are relative to "xl/".
    const int slash = sourcePart.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? sourcePart.left(slash + 1) : QString();
    const QString fileName = slash >= 0 ? sourcePart.mid(slash + 1) : sourcePart;
    const QString relsPart = folder + QLatin1String("_rels/") + fileName + QLatin1String(".rels");
    QByteArray data;
    // A missing relationships part fails the caller as a whole.
    if (!readPart(relsPart, data))
        return false;
    QXmlStreamReader xml(data);
    startReading(xml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || elementName(xml) != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        // External targets name nothing inside the package, so they are skipped.
        if (attribute(attributes, QLatin1String("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
            continue;
        QString target = QUrl::fromPercentEncoding(attribute(attributes, QLatin1String("Target")).toUtf8());
        target.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A leading slash means the package root; otherwise "worksheets/sheet1.xml" seen from
        // "xl/" becomes "xl/worksheets/sheet1.xml".
        if (target.startsWith(QLatin1Char('/')))
            target = target.mid(1);
        else
            target = folder + target;
        // Resolve "." and ".." segments.
        QStringList resolved;
        for (const QString& segment : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (segment == QLatin1String("."))
                continue;
            if (segment == QLatin1String("..")) {
                // A ".." at the root is dropped, so "../../a" seen from "xl/" resolves to "a".
                if (!resolved.isEmpty())
                    resolved.removeLast();
                continue;
            }
            resolved.append(segment);
        }
        target = resolved.join(QLatin1Char('/'));
        // A repeated id keeps the later target.
        targets.insert(attribute(attributes, QLatin1String("Id")).toString(), target);
        if (typeTargets) {
            const QStringRef type = attribute(attributes, QLatin1String("Type"));
            const QString key = type.mid(type.lastIndexOf(QLatin1Char('/'))).toString();
            // Keeps the first relationship of each type.
            if (!typeTargets->contains(key))
                typeTargets->insert(key, target);
        }
    }
    if (xml.hasError())
        return fail(QStringLiteral("the relationships of %1 are damaged: %2").arg(relsPart, xml.errorString()));
    return true;
}

bool XlsxReader::readWorkbook(const QString& part)
{
    QHash<QString, QString> byId;
    QHash<QString, QString> byType;
    // The workbook's own relationships come first: its <sheet> elements name their parts only by
    // relationship id.
    if (!readRelationships(part, byId, &byType))
        return false;
    QByteArray data;
    if (!readPart(part, data))
        return false;
    QXmlStreamReader xml(data);
    startReading(xml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = elementName(xml);
        if (name == QLatin1String("workbookPr")) {
            const QStringRef flag = attribute(xml.attributes(), QLatin1String("date1904"));
            // Serials count from 1904 when this is "1" or "true" in any case; otherwise typedValue
            // uses the 1900 system.
            date1904 = flag == QLatin1String("1") || flag.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        } else if (name == QLatin1String("sheet")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            SheetEntry entry;
            entry.name = attribute(attributes, QLatin1String("name")).toString();
            // "id" matches the prefixed "r:id" by its local part.
            entry.part = byId.value(attribute(attributes, QLatin1String("id")).toString());
            // One sheet without a part fails the whole load.
            if (entry.part.isEmpty())
                return fail(QStringLiteral("the sheet %1 has no part").arg(entry.name));
            sheets.append(entry);
        }
    }
    if (xml.hasError())
        return fail(QStringLiteral("the workbook part is damaged: %1").arg(xml.errorString()));
    if (sheets.isEmpty())
        return fail(QStringLiteral("the workbook has no sheets"));

    // Shared strings and styles are optional, but both are read here, before any sheet: parseRows
    // looks up texts and date kinds in them.
    const QString stringsPart = byType.value(SHARED_STRINGS_TYPE);
    if (!stringsPart.isEmpty() && !readSharedStrings(stringsPart))
        return false;
    const QString stylesPart = byType.value(STYLES_TYPE);
    if (!stylesPart.isEmpty() && !readStyles(stylesPart))
        return false;
    return true;
}

bool XlsxReader::readSharedStrings(const QString& part)
{
    QByteArray data;
    if (!readPart(part, data))
        return false;
    QXmlStreamReader xml(data);
    startReading(xml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (elementName(xml) == QLatin1String("si")) {
            // Checked once per text item.
            if (isCancelled())
                return fail(ZipPackage::cancelledText());
            // Texts count against the same limit as cells: with maxCells 1000 the 1001st <si>
            // fails.
            if (sharedStrings.size() >= maxCells)
                return fail(QStringLiteral("the workbook holds more than %1 texts").arg(maxCells));
            sharedStrings.append(readRichText(xml));
        } else if (elementName(xml) == QLatin1String("sst")) {
            // A missing or unreadable uniqueCount gives 0 and reserves nothing; an 800-byte part
            // claiming a billion texts reserves at most 100.
            const int count = attribute(xml.attributes(), QLatin1String("uniqueCount")).toInt();
            // The count is only a hint; never reserve more than the part could hold.
            if (count > 0)
                sharedStrings.reserve(int(qMin<qint64>(count, qMin<qint64>(maxCells, data.size() / 8))));
        }
    }
    if (xml.hasError())
        return fail(QStringLiteral("the shared strings are damaged: %1").arg(xml.errorString()));
    return true;
}

bool XlsxReader::readStyles(const QString& part)
{
    QByteArray data;
    if (!readPart(part, data))
        return false;
    // Custom formats by id; a repeated id keeps the later code.
    QHash<int, QString> customFormats;
    QVector<int> formatOfStyle;
    // <xf> also appears outside <cellXfs>; only those inside it are the styles that a cell's "s"
    // attribute indexes, in order.
    bool inCellFormats = false;
    QXmlStreamReader xml(data);
    startReading(xml);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = elementName(xml);
            if (name == QLatin1String("numFmt")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                customFormats.insert(attribute(attributes, QLatin1String("numFmtId")).toInt(),
                                     attribute(attributes, QLatin1String("formatCode")).toString());
            } else if (name == QLatin1String("cellXfs")) {
                inCellFormats = true;
            } else if (inCellFormats && name == QLatin1String("xf")) {
                // A missing numFmtId reads as 0, which builtInFormatKind treats as no date.
                formatOfStyle.append(attribute(xml.attributes(), QLatin1String("numFmtId")).toInt());
            }
        } else if (token == QXmlStreamReader::EndElement && elementName(xml) == QLatin1String("cellXfs")) {
            inCellFormats = false;
        }
    }
    if (xml.hasError())
        return fail(QStringLiteral("the styles are damaged: %1").arg(xml.errorString()));
    // styleDateKinds ends up parallel to <cellXfs>: entry k is the date kind of style k.
    styleDateKinds.reserve(formatOfStyle.size());
    for (int id : formatOfStyle) {
        // A format defined in the file replaces a built-in one of the same id.
        const auto custom = customFormats.constFind(id);
        styleDateKinds.append(custom != customFormats.constEnd() ? customFormatKind(*custom) : builtInFormatKind(id));
    }
    return true;
}

QStringList XlsxReader::sheetNames() const
{
    QStringList names;
    // In workbook order.
    for (const SheetEntry& sheet : sheets)
        names.append(sheet.name);
    return names;
}

bool XlsxReader::selectSheet(const QString& name)
{
    error.clear();
    // The first sheet with that name is read; its rows replace those of any sheet read before.
    for (const SheetEntry& sheet : sheets) {
        if (sheet.name == name) {
            // Set before reading, so it names the sheet even when reading it fails.
            currentName = name;
            return readSheet(sheet.part);
        }
    }
    return fail(QStringLiteral("the workbook has no sheet %1").arg(name));
}

// Reads the rows and cells up to the end of <sheetData> (the reader stands
// just after its start). Row numbers of rows without their own number that
// come before any numbered row of the range are counted from the range's
// start and marked relative.
void XlsxReader::parseRows(QXmlStreamReader& xml, Chunk& chunk, std::atomic<qint64>& cellCount) const
{
    // rowNumber stays 0 until a <row> or a cell is seen; column is the last cell's column in the
    // current row, 0 at a row's start.
    int rowNumber = 0;
    int column = 0;
    bool rowAdded = false;
    QString valueText; // the text of the current cell's <v>
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (elementName(xml) == QLatin1String("sheetData"))
                break; // nothing after the cells is needed
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = elementName(xml);
        if (name == QLatin1String("row")) {
            // Checked once per row, so a cancel is noticed before the next row's cells.
            if (isCancelled()) {
                chunk.error = ZipPackage::cancelledText();
                return;
            }
            const QStringRef r = attribute(xml.attributes(), QLatin1String("r"));
            int number = rowNumber + 1; // a row without its number follows the previous one
            if (!r.isEmpty()) {
                bool ok = false;
                // The number in "r" wins over counting, even when it goes backwards; readSheet
                // sorts such rows later.
                number = r.toInt(&ok);
                if (!ok) {
                    chunk.error = QStringLiteral("a row number is damaged");
                    return;
                }
                // From here on this range's rows carry absolute numbers; only rows before its
                // first numbered row are marked relative, so a range whose first <row> has no "r"
                // counts it as row 1 of the range.
                chunk.sawNumberedRow = true;
            }
            if (number < 1 || number > MAX_ROW) {
                chunk.error = QStringLiteral("a row number is out of range");
                return;
            }
            rowNumber = number;
            column = 0;
            rowAdded = false;
            continue;
        }
        if (name != QLatin1String("c")) {
            // Any other element is skipped whole, content included; <row> is not, so its cells are
            // visited next.
            xml.skipCurrentElement();
            continue;
        }

        // cellCount is shared by all ranges read at once and starts from the cells of sheets read
        // before; with maxCells 1000, whichever range reaches the 1001st cell fails.
        if (cellCount.fetch_add(1) + 1 > maxCells) {
            chunk.error = QStringLiteral("the workbook holds more than %1 cells").arg(maxCells);
            return;
        }
        if (rowNumber == 0)
            rowNumber = 1; // a cell outside any row: take the first row
        // The attributes are taken before reading on: their texts live in the
        // reader's buffer, which the next token reuses.
        enum class Type { Number, Shared, Inline, Formula, Boolean, Error, Date, Other };
        // No "t" means a number; "n" and any unknown type also end in the number branch below.
        Type type = Type::Number;
        int styleIndex = -1;
        int cellColumn = column + 1; // a cell without its reference follows the previous one
        {
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute& a : attributes) {
                const QStringRef attributeName = a.qualifiedName();
                const QStringRef value = a.value();
                // Attribute names are compared whole here, not by local part.
                if (attributeName == QLatin1String("t")) {
                    if (value == QLatin1String("s"))
                        type = Type::Shared;
                    else if (value == QLatin1String("inlineStr"))
                        type = Type::Inline;
                    else if (value == QLatin1String("str"))
                        type = Type::Formula;
                    else if (value == QLatin1String("b"))
                        type = Type::Boolean;
                    else if (value == QLatin1String("e"))
                        type = Type::Error;
                    else if (value == QLatin1String("d"))
                        type = Type::Date;
                    else if (value != QLatin1String("n"))
                        type = Type::Other;
                } else if (attributeName == QLatin1String("r")) {
                    int refRow = 0;
                    // The row in the reference is ignored: the row comes from <row>. A reference
                    // with no letters, or an empty one, has column 0 and counts as damaged.
                    if (!parseReference(value, &refRow, &cellColumn) || cellColumn == 0) {
                        chunk.error = QStringLiteral("a cell reference is damaged");
                        return;
                    }
                } else if (attributeName == QLatin1String("s")) {
                    bool ok = false;
                    styleIndex = value.toInt(&ok);
                    // An unreadable style index is dropped, leaving the cell without a date kind.
                    if (!ok)
                        styleIndex = -1;
                }
            }
        }
        if (cellColumn < 1 || cellColumn > MAX_COLUMN) {
            chunk.error = QStringLiteral("a cell reference is out of range");
            return;
        }
        // A column equal to or before the last, such as B then A or B twice, marks the range
        // unordered, so readSheet sorts and removes duplicates.
        if (cellColumn <= column)
            chunk.ordered = false;
        column = cellColumn;

        XlsxCell cell;
        cell.column = cellColumn;
        // resize(0) keeps the buffer's capacity for the next cell.
        valueText.resize(0);
        bool hasValueElement = false;
        QString inlineText;
        bool hasInline = false;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType inner = xml.readNext();
            if (inner == QXmlStreamReader::EndElement)
                break; // the end of <c>: children are read whole below
            if (inner != QXmlStreamReader::StartElement)
                continue;
            const QStringRef child = elementName(xml);
            if (child == QLatin1String("v")) {
                // Gathered into one reused buffer: no allocation per cell.
                hasValueElement = true;
                while (!xml.atEnd()) {
                    const QXmlStreamReader::TokenType part = xml.readNext();
                    if (part == QXmlStreamReader::Characters)
                        valueText.append(xml.text());
                    else if (part == QXmlStreamReader::EndElement)
                        break;
                    else if (part == QXmlStreamReader::StartElement)
                        xml.skipCurrentElement();
                }
            } else if (child == QLatin1String("f")) {
                const QXmlStreamAttributes formulaAttributes = xml.attributes();
                // A shared formula with text is the master of its group, stored with its row,
                // column and whether that row is still relative; one without text follows a master
                // through its si index.
                const bool shared = attribute(formulaAttributes, QLatin1String("t")) == QLatin1String("shared");
                const QStringRef si = attribute(formulaAttributes, QLatin1String("si"));
                const int sharedIndex = si.isEmpty() ? -1 : si.toInt();
                cell.formula = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                cell.hasFormula = true;
                if (shared && sharedIndex >= 0) {
                    if (!cell.formula.isEmpty())
                        chunk.shared.insert(sharedIndex, SharedFormula{cell.formula, rowNumber, cellColumn,
                                                                       !chunk.sawNumberedRow});
                    else
                        cell.sharedIndex = sharedIndex;
                }
            } else if (child == QLatin1String("is")) {
                inlineText = readRichText(xml);
                hasInline = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        // A parse error sets no chunk error here; readRows reports the reader's error.
        if (xml.hasError())
            return;

        // An index outside the shared strings leaves the cell without a value.
        if (type == Type::Shared) {
            bool ok = false;
            const int index = valueText.toInt(&ok);
            if (ok && index >= 0 && index < sharedStrings.size())
                cell.value = sharedStrings.at(index);
        } else if (type == Type::Inline || hasInline) {
            if (hasInline)
                cell.value = inlineText;
        } else if (type == Type::Formula) {
            // A string result with an empty <v> still counts as a value, the empty text.
            if (hasValueElement)
                cell.value = valueText.isEmpty() ? QString(QLatin1String("")) : decodeEscapes(valueText);
        } else if (type == Type::Boolean) {
            const QString v = valueText.trimmed();
            // Any other text leaves a boolean cell without a value.
            if (v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                cell.value = true;
            else if (v == QLatin1String("0") || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                cell.value = false;
        } else if (type == Type::Error) {
            if (!valueText.isEmpty())
                cell.value = QString(valueText);
        } else if (type == Type::Date) {
            if (!valueText.isEmpty())
                cell.value = parseIsoDate(QStringRef(&valueText));
        } else if (!valueText.isEmpty()) {
            // Only plain numbers take a date kind from their style; typedValue later turns them
            // into dates or times.
            cell.value = parseNumber(QStringRef(&valueText));
            if (styleIndex >= 0 && styleIndex < styleDateKinds.size())
                cell.dateKind = styleDateKinds.at(styleIndex);
        }
        // A formula cell whose result was kept has a cached value; read still returns the formula
        // first.
        cell.hasCachedValue = cell.hasFormula && !cell.value.isNull();
        if (cell.value.isNull() && !cell.hasFormula)
            continue; // a formatted but empty cell

        // A row is added only with its first kept cell, so every stored row holds at least one
        // cell, which readSheet relies on.
        if (!rowAdded) {
            Row row;
            row.row = rowNumber;
            row.relative = !chunk.sawNumberedRow;
            chunk.rows.append(row);
            rowAdded = true;
        }
        chunk.rows.last().cells.append(std::move(cell));
    }
    // The last row number of the range, counted from the range's start if no row in it had a
    // number; readSheet uses it for the next range's offset.
    chunk.lastRow = rowNumber;
}

namespace
{
// Serves a range of a byte array, optionally between a prefix and a suffix,
// as a device: the stream reader then decodes it block by block instead of
// holding the whole text decoded at once.
class RangeDevice : public QIODevice
{
public:
    // Holds only pointers into the three arrays, which must outlive the device; begin and end are
    // byte offsets into data.
    RangeDevice(const QByteArray& prefix, const QByteArray& data, int begin, int end, const QByteArray& suffix)
        : pieces{{prefix.constData(), prefix.size()}, {data.constData() + begin, end - begin},
                 {suffix.constData(), suffix.size()}}
    {
        open(QIODevice::ReadOnly);
    }
    // Sequential: the device offers no size or seeking, only reads forward.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 maxSize) override
    {
        qint64 done = 0;
        // Copies from the current piece and moves to the next when one runs out; fewer bytes than
        // asked come back only once the suffix is used up, and 0 then marks the end.
        while (done < maxSize && piece < 3) {
            const qint64 left = pieces[piece].second - offset;
            if (left <= 0) {
                ++piece;
                offset = 0;
                continue;
            }
            const qint64 n = qMin(left, maxSize - done);
            std::memcpy(out + done, pieces[piece].first + offset, size_t(n));
            done += n;
            offset += int(n);
        }
        return done;
    }
    // Read-only: writing always fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QPair<const char*, int> pieces[3];
    int piece = 0;
    int offset = 0;
};

// Position of the next start tag named `localName` (any prefix) from `from`
// on, or -1. Every "<" starts markup here: callers make sure the text holds
// no comments, CDATA sections or processing instructions.
int findStartTag(const QByteArray& data, int from, int to, const QByteArray& localName)
{
    const char* d = data.constData();
    // The search stops at the first "<" at or past to.
    for (int pos = data.indexOf('<', from); pos >= 0 && pos < to; pos = data.indexOf('<', pos + 1)) {
        int end = pos + 1;
        // The tag name runs up to whitespace, ">" or "/"; an end tag such as "</row>" has an empty
        // name and never matches.
        while (end < to && d[end] != ' ' && d[end] != '>' && d[end] != '/' && d[end] != '\t' && d[end] != '\r'
               && d[end] != '\n')
            ++end;
        int nameStart = pos + 1;
        // The name after the last colon is compared, so "x:row" matches "row"; the length check
        // keeps "rows" from matching.
        for (int i = pos + 1; i < end; ++i) {
            if (d[i] == ':')
                nameStart = i + 1;
        }
        if (end - nameStart == localName.size() && std::memcmp(d + nameStart, localName.constData(), size_t(localName.size())) == 0)
            return pos;
    }
    return -1;
}
}

// Splits the body of <sheetData> into ranges that each begin with a <row>,
// so that a large sheet can be read by several readers at once. Empty when
// the sheet is small or not plainly UTF-8 markup.
QVector<QPair<int, int> > XlsxReader::rowRanges(const QByteArray& data) const
{
    QVector<QPair<int, int> > ranges;
    const int threads = qMin(QThread::idealThreadCount(), MAX_READER_THREADS);
    // Example: with 4 threads and minChunkBytes of 1 MB, a part under 2 MB is read whole by one
    // reader.
    if (minChunkBytes <= 0 || threads < 2 || data.size() < 2 * minChunkBytes)
        return ranges;
    // The byte searches below assume one-byte markup characters.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        return ranges; // UTF-16
    const int declarationEnd = data.startsWith("<?xml") ? data.indexOf("?>") : 0;
    if (declarationEnd < 0)
        return ranges;
    const QByteArray declaration = data.left(declarationEnd).toLower();
    const int encoding = declaration.indexOf("encoding=");
    // encoding + 10 skips "encoding=" and its quote: encoding="UTF-8", lowered, gives "utf-8". A
    // declaration without an encoding is taken as UTF-8.
    if (encoding >= 0 && declaration.mid(encoding + 10, 5) != "utf-8")
        return ranges;

    // Comments, CDATA sections and processing instructions may hide a tag.
    if (data.indexOf("<!", declarationEnd) >= 0 || data.indexOf("<?", declarationEnd) >= 0)
        return ranges;
    // Such markup anywhere after the declaration disables splitting, even outside the cells;
    // bodyStart below is the byte after the start tag's ">".
    const int open = findStartTag(data, declarationEnd, data.size(), QByteArrayLiteral("sheetData"));
    if (open < 0)
        return ranges;
    const int bodyStart = data.indexOf('>', open) + 1;
    if (bodyStart <= 0 || data.at(bodyStart - 2) == '/')
        return ranges; // <sheetData/>
    // The body ends at the "</" of the last "sheetData>", whatever its prefix.
    const int closing = data.lastIndexOf("sheetData>");
    if (closing <= bodyStart)
        return ranges;
    const int bodyEnd = data.lastIndexOf("</", closing);
    if (bodyEnd < bodyStart)
        return ranges;

    // Example: 4 threads, minChunkBytes 1 MB and a 10 MB body give 4 ranges; a 1.5 MB body gives
    // 1, so no split.
    const int count = int(qMin<qint64>(threads, (bodyEnd - bodyStart) / minChunkBytes));
    if (count < 2)
        return ranges;
    const QByteArray rowTag = QByteArrayLiteral("row");
    int start = bodyStart;
    for (int k = 1; k < count; ++k) {
        // Split points aim at even shares, k/count of the body, each moved forward to the next
        // <row> start: for a 10 MB body in 4 ranges, near 2.5, 5 and 7.5 MB.
        const int target = bodyStart + int(qint64(bodyEnd - bodyStart) * k / count);
        // A target already passed by the previous split is skipped, so ranges never overlap and
        // may be fewer than count.
        if (target <= start)
            continue;
        const int split = findStartTag(data, target, bodyEnd, rowTag);
        // No <row> after a target: the rest stays in the last range.
        if (split < 0)
            break;
        ranges.append(qMakePair(start, split));
        start = split;
    }
    // Either no ranges or at least two are returned.
    if (ranges.isEmpty())
        return ranges;
    ranges.append(qMakePair(start, bodyEnd));
    return ranges;
}

bool XlsxReader::readSheet(const QString& part)
{
    // Rows, shared formulas and the used range of a sheet read before are dropped first.
    rows.clear();
    sharedFormulas.clear();
    usedFirstRow = usedLastRow = usedFirstColumn = usedLastColumn = 0;

    QByteArray data;
    if (!readPart(part, data))
        return false;

    // Starts from the cells of sheets read before, so maxCells bounds all sheets of this reader
    // together.
    std::atomic<qint64> cellCount(cellsRead);
    const QVector<QPair<int, int> > ranges = rowRanges(data);
    // At least one chunk: with no ranges, chunk 0 receives the whole sheet.
    QVector<Chunk> chunks(qMax(1, ranges.size()));
    // Each reader looks for <sheetData>, then parseRows fills its own chunk; each chunk has one
    // writer and parseRows only reads the shared strings and styles, so readers share no written
    // state but cellCount.
    const auto readRows = [&](QXmlStreamReader& xml, Chunk& chunk) {
        startReading(xml);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && elementName(xml) == QLatin1String("sheetData")) {
                parseRows(xml, chunk, cellCount);
                break;
            }
        }
        if (chunk.error.isEmpty() && xml.hasError())
            chunk.error = QStringLiteral("the sheet is damaged: %1").arg(xml.errorString());
    };
    const QByteArray noText;
    // Each range is wrapped in these tags so its reader finds a <sheetData> start and a matching
    // end.
    const QByteArray rangeStart = QByteArrayLiteral("<sheetData>");
    const QByteArray rangeEnd = QByteArrayLiteral("</sheetData>");
    const auto readRange = [&](int index) {
        if (ranges.isEmpty()) {
            RangeDevice device(noText, data, 0, data.size(), noText);
            QXmlStreamReader xml(&device);
            readRows(xml, chunks[index]);
            return;
        }
        // A range of rows, wrapped to stand as a document of its own.
        RangeDevice device(rangeStart, data, ranges.at(index).first, ranges.at(index).second, rangeEnd);
        QXmlStreamReader xml(&device);
        readRows(xml, chunks[index]);
    };
    // rowRanges returns none or at least two ranges, so this is the single-reader case.
    if (ranges.size() < 2) {
        readRange(0);
    } else {
        // An exception must not leave a reader thread (it would end the
        // program), nor this function while readers still run: a range that
        // throws fails with an error like a damaged one.
        const auto readRangeSafely = [&](int index) {
            try {
                readRange(index);
            } catch (const std::bad_alloc&) {
                chunks[index].error = QStringLiteral("out of memory while reading the sheet");
            } catch (...) {
                chunks[index].error = QStringLiteral("the sheet could not be read");
            }
        };
        std::vector<std::thread> workers;
        workers.reserve(size_t(ranges.size()));
        // Ranges from 1 on go to new threads; range 0 is read on this thread.
        int next = 1;
        for (; next < ranges.size(); ++next) {
            try {
                workers.emplace_back(readRangeSafely, next);
            } catch (...) {
                break; // no thread to be had: the ranges left are read here
            }
        }
        // Ranges left without a thread, if any, are read one after another here.
        for (int i = next; i < ranges.size(); ++i)
            readRangeSafely(i);
        readRangeSafely(0);
        // All readers are joined before any chunk is looked at.
        for (std::thread& worker : workers)
            worker.join();
    }
    // Counted cells are kept even when a range failed.
    cellsRead = cellCount;
    // The first failing range in sheet order decides the error.
    for (const Chunk& chunk : chunks) {
        if (!chunk.error.isEmpty())
            return fail(chunk.error);
    }

    // Join the ranges: rows numbered from their range's start follow the
    // last row of the range before.
    bool ordered = true;
    int offset = 0;
    for (Chunk& chunk : chunks) {
        for (Row& row : chunk.rows) {
            if (row.relative)
                row.row += offset;
            if (row.row > MAX_ROW)
                return fail(QStringLiteral("a row number is out of range"));
            // Row numbers must rise strictly; an equal or lower one needs the sort below.
            if (!rows.isEmpty() && row.row <= rows.last().row)
                ordered = false;
            rows.append(std::move(row));
        }
        for (auto it = chunk.shared.begin(); it != chunk.shared.end(); ++it) {
            if (it->relative)
                it->row += offset;
            // A shared index seen in several ranges keeps the master of the later range.
            sharedFormulas.insert(it.key(), *it);
        }
        // Example: range 0 ends on numbered row 120, so range 1's relative rows 1 and 2 become 121
        // and 122; if range 1 had no numbered row and ended at its row 30, range 2 counts on from
        // 150.
        offset = chunk.sawNumberedRow ? chunk.lastRow : offset + chunk.lastRow;
        ordered = ordered && chunk.ordered;
    }

    if (!ordered) {
        // Rows or cells out of order: sort them, and let a later duplicate win.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.row < b.row; });
        QVector<Row> merged;
        for (Row& row : rows) {
            if (!merged.isEmpty() && merged.last().row == row.row)
                merged.last().cells += row.cells;
            else
                merged.append(std::move(row));
        }
        for (Row& row : merged) {
            std::stable_sort(row.cells.begin(), row.cells.end(),
                             [](const XlsxCell& a, const XlsxCell& b) { return a.column < b.column; });
            QVector<XlsxCell> unique;
            const int n = row.cells.size();
            for (int i = 0; i < n; ++i) {
                // Example: cells B(x), A, B(y) sort to A, B(x), B(y); B(x) is skipped, leaving A
                // and B(y).
                if (i + 1 < n && row.cells.at(i + 1).column == row.cells.at(i).column)
                    continue; // a later cell of the same column follows
                unique.append(row.cells.at(i));
            }
            row.cells = std::move(unique);
        }
        rows = std::move(merged);
    }

    // Every row holds a cell and rows are sorted, so first and last give the used range's bounds;
    // a sheet without cells leaves them all 0.
    for (const Row& row : rows) {
        if (usedFirstRow == 0)
            usedFirstRow = row.row;
        usedLastRow = row.row;
        const int first = row.cells.first().column;
        const int last = row.cells.last().column;
        if (usedFirstColumn == 0 || first < usedFirstColumn)
            usedFirstColumn = first;
        if (last > usedLastColumn)
            usedLastColumn = last;
    }
    return true;
}

const XlsxCell* XlsxReader::rowCells(int row, int* count) const
{
    // Binary search: after readSheet rows rise strictly by number. The pointer stays valid until
    // the next sheet is read.
    const auto it = std::lower_bound(rows.cbegin(), rows.cend(), row,
                                     [](const Row& r, int wanted) { return r.row < wanted; });
    // An absent row gives count 0 and null.
    if (it == rows.cend() || it->row != row) {
        *count = 0;
        return nullptr;
    }
    *count = it->cells.size();
    return it->cells.constData();
}

const XlsxCell* XlsxReader::cellAt(int row, int column) const
{
    int count = 0;
    const XlsxCell* cells = rowCells(row, &count);
    const XlsxCell* end = cells + count;
    // Cells of a row rise strictly by column, so this finds the one cell of that column; for an
    // absent row the range is empty and null comes back.
    const XlsxCell* found = std::lower_bound(cells, end, column,
                                             [](const XlsxCell& c, int wanted) { return c.column < wanted; });
    if (found == end || found->column != column)
        return nullptr;
    return found;
}

QString XlsxReader::formulaText(int row, const XlsxCell& cell) const
{
    // A cell with its own formula text, or in no shared group, returns that text.
    if (cell.sharedIndex < 0 || !cell.formula.isEmpty())
        return cell.formula;
    const auto master = sharedFormulas.constFind(cell.sharedIndex);
    // A follower whose master was never seen gives an empty text; read then falls back to the
    // value.
    if (master == sharedFormulas.constEnd())
        return QString();
    // Example: master "A1+1" at row 2, column 2 and a follower at row 4, column 3 give offsets 2
    // and 1, so "B3+1".
    return shiftFormula(master->text, row - master->row, cell.column - master->column);
}

QVariant XlsxReader::typedValue(const XlsxCell& cell) const
{
    // Only numbers whose style shows a date or time are converted; texts, booleans and others come
    // back as stored.
    if (cell.dateKind == XlsxCell::DateKind::None)
        return cell.value;
    const int type = cell.value.userType();
    if (type != QMetaType::Double && type != QMetaType::LongLong)
        return cell.value;
    const double serial = cell.value.toDouble();
    // The negated test also keeps NaN as a number.
    if (!(serial >= 0 && serial < LAST_SERIAL))
        return cell.value; // no day a spreadsheet can show: keep the number
    // Rounded to the millisecond before splitting: serial 1.5 gives 129600000 ms, so day 1 and
    // 43200000 ms, noon.
    const qint64 total = qint64(std::llround(serial * double(MS_PER_DAY)));
    const qint64 days = total / MS_PER_DAY;
    const int ms = int(total % MS_PER_DAY);
    QDate date;
    // In the 1904 system serial 0 is its first day; in the 1900 system serials below 60 count from
    // a base one day later than the rest, so serials 59 and 60 give the same day.
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days < 60)
        date = QDate(1899, 12, 31).addDays(days);
    else
        date = QDate(1899, 12, 30).addDays(days); // the 1900 system counts a 29 February 1900
    const QTime time = QTime::fromMSecsSinceStartOfDay(ms);
    switch (cell.dateKind) {
    case XlsxCell::DateKind::Date:
        return date;
    case XlsxCell::DateKind::Time:
        // A time under one day stands alone as a time; a larger serial keeps its date as well.
        if (days == 0)
            return time;
        return QDateTime(date, time);
    default:
        // DateTime formats give the date with the time of day.
        return QDateTime(date, time);
    }
}

QVariant XlsxReader::read(int row, int column) const
{
    const XlsxCell* cell = cellAt(row, column);
    if (!cell)
        return QVariant();
    // A formula wins over its cached value and comes back with a leading "="; an empty formula
    // text falls back to the value.
    if (cell->hasFormula) {
        const QString formula = formulaText(row, *cell);
        if (!formula.isEmpty())
            return QVariant(QLatin1String("=") + formula);
    }
    return typedValue(*cell);
}
