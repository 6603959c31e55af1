#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>

class XlsxReader;

// Reads an uploaded Excel workbook into sheets of header-keyed rows and writes
// a flow's Excel template. Static operations only; every call opens its own
// workbook and releases it before returning.
//
// Sheet model: sheet name -> data rows (from row 2 on, one map per row, also
// an empty one for a row without usable cells) -> header text of the column
// (row 1) -> text of the cell. Cells without a value or without a header are
// left out; of two columns with the same header the right-hand one wins.
class ExcelHelper
{
public:
    using Row = QMap<QString, QString>;
    using SheetRows = QList<QMap<QString, QString> >;
    using SheetModel = QMap<QString, QList<QMap<QString, QString> > >;

    // The texts of the message box that tells the user a workbook could not
    // be loaded. The caller shows it as a critical box without parent and
    // with an OK button.
    struct Message
    {
        QString title;
        QString text;
    };
    static Message loadFailureMessage(const QString& path);

    // The sheet model of the workbook; an empty map when it cannot be loaded
    // (missing or unreadable file, not an .xlsx workbook such as an .xls or a
    // password-protected one, a damaged package, or one past the size caps).
    // On failure `err` (when given) receives the reason, on success it is
    // emptied; the caller then shows loadFailureMessage(path).
    // When `headerRows` is given it receives, from the same read, the headers
    // of row 1 of every sheet, left to right (blank ones left out, a repeated
    // one listed once); emptied on failure.
    // `cancel`, when given, may be set from another thread: the read then
    // stops soon and fails with the reason isCancelled() tells.
    static SheetModel readFromExcel(const QString& path, QString* err = nullptr,
                                    QMap<QString, QStringList>* headerRows = nullptr,
                                    const std::atomic_bool* cancel = nullptr);
    static bool isCancelled(const QString& err);
    // Whether the read failed because the path named no regular file (a
    // FIFO, a device, a folder) when it was opened; nothing was read from it.
    static bool isNotRegularFile(const QString& err);

    // The value of a cell of the reader's current sheet (row and column
    // 1-based): the saved result of a formula cell, otherwise what the
    // reader shows for the cell; null when there is no value.
    static QVariant readCellValue(XlsxReader& doc, const int& row, const int& column);

    // The text under which a cell value enters the sheet model: whole numbers
    // as their digits, everything else by the variant's own conversion.
    static QString cellText(const QVariant& value);

    // Writes the rows from cell A1 on, every value as text, into a new
    // workbook at `path`; whether the workbook was saved.
    static bool exportExcel(const QList<QStringList>& rows, const QString& path);

    // For every sheet of readFromExcel(path) its first row, or an empty map
    // when the sheet has no rows.
    static QMap<QString, QMap<QString, QString> > readFirstRowFromExcel(const QString& path, QString* err = nullptr);
};
