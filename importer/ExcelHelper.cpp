#include "importer/ExcelHelper.h"

#include "importer/XlsxReader.h"
#include "importer/ZipPackage.h"

#include <QDebug>
#include <QFile>
#include <QHash>

#include <spdlog/spdlog.h>
#include <xlsxwriter.h>

#include <cmath>
#include <cstring>
#include <string>

ExcelHelper::Message ExcelHelper::loadFailureMessage(const QString& path)
{
    return Message{QStringLiteral("错误"), QStringLiteral("Failed to load Excel file:") + path};
}

QString ExcelHelper::cellText(const QVariant& value)
{
    if (value.userType() == QMetaType::Double) {
        // A phone or ID number typed into a cell is stored as a number: give
        // its digits, not "1.38001e+10" or "13800138000.0".
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.2e18)
            return QString::number(qint64(number));
    }
    return value.toString();
}

QVariant ExcelHelper::readCellValue(XlsxReader& doc, const int& row, const int& column)
{
    const XlsxCell* cell = doc.cellAt(row, column);
    // A formula cell gives the result saved in the file, not its formula;
    // only a formula without a saved result falls back to the formula text.
    if (cell && cell->hasFormula && cell->hasCachedValue)
        return doc.typedValue(*cell);
    return doc.read(row, column);
}

namespace
{
// The headers of row 1 of the reader's current sheet, left to right; blank
// headers are left out and a repeated header is listed once.
QStringList headerRowOf(XlsxReader& doc)
{
    QStringList names;
    if (doc.firstRow() > 1 || doc.lastRow() < 1)
        return names;
    int count = 0;
    const XlsxCell* cells = doc.rowCells(1, &count);
    for (int i = 0; i < count; ++i) {
        const QVariant value = ExcelHelper::readCellValue(doc, 1, cells[i].column);
        if (value.isNull())
            continue;
        const QString name = ExcelHelper::cellText(value);
        if (!name.trimmed().isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}
}

bool ExcelHelper::isCancelled(const QString& err)
{
    return err == ZipPackage::cancelledText();
}

bool ExcelHelper::isNotRegularFile(const QString& err)
{
    return err == ZipPackage::notRegularFileText();
}

ExcelHelper::SheetModel ExcelHelper::readFromExcel(const QString& path, QString* err,
                                                   QMap<QString, QStringList>* headerRows,
                                                   const std::atomic_bool* cancel)
{
    if (err)
        err->clear();
    if (headerRows)
        headerRows->clear();
    XlsxReader doc(path);
    doc.setCancelFlag(cancel);
    const auto failed = [&](const QString& reason) {
        qDebug() << "Failed to load Excel file.";
        spdlog::warn("Excel workbook {} cannot be loaded: {}", path.toStdString(), reason.toStdString());
        if (err)
            *err = reason;
        if (headerRows)
            headerRows->clear();
        return SheetModel();
    };
    if (!doc.load())
        return failed(doc.errorString());

    SheetModel sheets;
    for (const QString& name : doc.sheetNames()) {
        if (!doc.selectSheet(name))
            return failed(doc.errorString());
        if (headerRows)
            headerRows->insert(name, headerRowOf(doc));
        SheetRows list;
        // Row 1 holds the headers; every row below it up to the last used
        // row is data, wherever the used range begins.
        const int lastRow = doc.lastRow();
        QHash<int, QVariant> headers; // column -> header value (null: none)
        for (int r = 2; r <= lastRow; ++r) {
            if (doc.isCancelled())
                return failed(ZipPackage::cancelledText());
            Row rowMap;
            int count = 0;
            const XlsxCell* cells = doc.rowCells(r, &count);
            for (int i = 0; i < count; ++i) {
                const int c = cells[i].column;
                const QVariant value = readCellValue(doc, r, c);
                if (value.isNull())
                    continue;
                auto header = headers.constFind(c);
                if (header == headers.constEnd())
                    header = headers.insert(c, readCellValue(doc, 1, c));
                if (header->isNull())
                    continue;
                rowMap.insert(cellText(*header), cellText(value));
            }
            list.append(rowMap);
        }
        sheets.insert(name, list);
    }
    return sheets;
}

bool ExcelHelper::exportExcel(const QList<QStringList>& rows, const QString& path)
{
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook* workbook = workbook_new(fileName.constData());
    if (!workbook)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    bool written = sheet != nullptr;
    for (int i = 0; written && i < rows.size(); ++i) {
        const QStringList& row = rows.at(i);
        for (int j = 0; written && j < row.size(); ++j) {
            // Always a text cell: a name that begins with "=" stays text.
            const QByteArray text = row.at(j).toUtf8();
            written = worksheet_write_string(sheet, lxw_row_t(i), lxw_col_t(j), text.constData(), nullptr) == LXW_NO_ERROR;
        }
    }
    const bool saved = workbook_close(workbook) == LXW_NO_ERROR;
    if (saved && !written) {
        // A value that could not be written (too long, too many rows or
        // columns): do not leave an incomplete template behind as a success.
        QFile::remove(path);
        return false;
    }
    return saved && written;
}

QMap<QString, QMap<QString, QString> > ExcelHelper::readFirstRowFromExcel(const QString& path, QString* err)
{
    QMap<QString, QMap<QString, QString> > firstRows;
    const SheetModel sheets = readFromExcel(path, err);
    for (auto it = sheets.constBegin(); it != sheets.constEnd(); ++it)
        firstRows.insert(it.key(), it.value().isEmpty() ? Row() : it.value().first());
    return firstRows;
}
