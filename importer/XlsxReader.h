#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <memory>

class ZipPackage;
class QXmlStreamReader;

// One cell of a worksheet as it is stored in the file.
struct XlsxCell
{
    enum class DateKind : quint8 { None, Date, Time, DateTime };

    int column = 0;
    // The stored value: qlonglong or double for numbers, QString for texts and
    // error values, bool for booleans, QDate/QDateTime for ISO date cells.
    // For a formula cell this is the result saved in the file, null when the
    // file holds none.
    QVariant value;
    // Formula text without the leading "=" (empty when the cell has none, or
    // when it takes its formula from a shared one, see sharedIndex).
    QString formula;
    int sharedIndex = -1;       // index of the shared formula it belongs to
    bool hasFormula = false;
    bool hasCachedValue = false; // the file holds a result for the formula
    DateKind dateKind = DateKind::None; // from the cell's number format
};

// A small reader of .xlsx workbooks (Office Open XML spreadsheets): the
// workbook's sheets in workbook order, shared and inline strings, numbers,
// booleans, error values, formulas with their saved results, and dates by the
// cells' number formats (1900 and 1904 date systems). Elements and attributes
// are matched by local name, since writers use different namespace prefixes.
//
// A damaged or hostile file cannot make it take unbounded memory or time:
// every part is read up to a size cap, so are all parts together, and the
// number of cells is capped; past a cap the operation fails with an error text.
//
// Usage mirrors a spreadsheet document: load(), then selectSheet(name) and
// cellAt()/read() on the current sheet. Rows and columns are 1-based. A large
// sheet is parsed by several threads at once; the calls still return only
// when the sheet is read, and the object itself belongs to one thread.
class XlsxReader
{
public:
    // Largest uncompressed size of one part of the package that is read.
    static constexpr qint64 MAX_PART_BYTES = 64LL * 1024 * 1024;
    // Largest uncompressed size of all parts read from one workbook together:
    // many sheets that each stay under the part cap must not add up to
    // gigabytes (a small file of whitespace sheets would freeze the window).
    static constexpr qint64 MAX_WORKBOOK_BYTES = 128LL * 1024 * 1024;
    // Largest number of cells read from the whole workbook.
    static constexpr qint64 MAX_CELLS = 2000000;
    // Largest number of parts (files) in the package.
    static constexpr int MAX_PARTS = 100000;
    // The sheet grid's limits in the file format.
    static constexpr int MAX_ROW = 1048576;
    static constexpr int MAX_COLUMN = 16384;

    // A sheet part of at least twice this size is read in row ranges by
    // several threads at once (at most MAX_READER_THREADS).
    static constexpr int PARALLEL_CHUNK_BYTES = 1024 * 1024;
    static constexpr int MAX_READER_THREADS = 8;

    explicit XlsxReader(const QString& path, qint64 maxPartBytes = MAX_PART_BYTES, qint64 maxCells = MAX_CELLS,
                        qint64 maxWorkbookBytes = MAX_WORKBOOK_BYTES);
    ~XlsxReader();
    XlsxReader(const XlsxReader&) = delete;
    XlsxReader& operator=(const XlsxReader&) = delete;

    // Opens the package and reads the workbook, its shared strings and styles.
    // False (with errorString()) when the file is missing, is no regular file
    // (ZipPackage::notRegularFileText()), is not a zip package (an .xls or a
    // password-protected workbook), lacks the workbook part, or is damaged.
    bool load();
    QString errorString() const { return error; }

    // Size of the row ranges that large sheets are split into (0: one reader
    // per sheet).
    void setParallelChunkBytes(int bytes) { minChunkBytes = bytes; }

    // A flag that, once set (from any thread), makes the operation under
    // way fail soon with "the read was cancelled"; none by default.
    void setCancelFlag(const std::atomic_bool* flag) { cancel = flag; }
    bool isCancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    // Sheet names in the order of the workbook.
    QStringList sheetNames() const;
    bool isDate1904() const { return date1904; }

    // Reads the named sheet and makes it current; false (with errorString())
    // when there is no such sheet or its part cannot be read.
    bool selectSheet(const QString& name);
    QString currentSheetName() const { return currentName; }

    // Used range of the current sheet: the rows and columns that hold cells
    // with a value or a formula; 0 when the sheet holds none.
    int firstRow() const { return usedFirstRow; }
    int lastRow() const { return usedLastRow; }
    int firstColumn() const { return usedFirstColumn; }
    int lastColumn() const { return usedLastColumn; }

    // The cell of the current sheet, or nullptr when the file holds none there.
    const XlsxCell* cellAt(int row, int column) const;
    // The cells of one row of the current sheet, ordered by column (nullptr
    // and a count of 0 when the row holds none).
    const XlsxCell* rowCells(int row, int* count) const;

    // The cell's value as a spreadsheet shows its content: "=" and the
    // formula for a formula cell, a QDate/QTime/QDateTime for a number in a
    // date or time format, else the stored value; null when there is no cell.
    QVariant read(int row, int column) const;
    // The stored value of a cell read as a date when its format is a date
    // format; other values unchanged.
    QVariant typedValue(const XlsxCell& cell) const;
    // The formula of a cell without the leading "=" (a cell that takes part in
    // a shared formula gets the master's formula moved to its own position).
    QString formulaText(int row, const XlsxCell& cell) const;

private:
    struct Row
    {
        int row = 0;
        bool relative = false; // numbered from the start of its range (see parseRows)
        QVector<XlsxCell> cells;
    };
    struct SheetEntry
    {
        QString name;
        QString part;
    };
    struct SharedFormula
    {
        QString text;
        int row = 0;
        int column = 0;
        bool relative = false;
    };
    // What one reader found in a range of rows.
    struct Chunk
    {
        QVector<Row> rows;
        QHash<int, SharedFormula> shared;
        bool ordered = true;        // cells stand in column order
        bool sawNumberedRow = false;
        int lastRow = 0;            // number of the range's last row
        QString error;
    };

    bool readPart(const QString& part, QByteArray& out);
    QString findPart(const QString& name) const;
    bool readRelationships(const QString& sourcePart, QHash<QString, QString>& targets,
                           QHash<QString, QString>* typeTargets);
    bool readWorkbook(const QString& part);
    bool readSharedStrings(const QString& part);
    bool readStyles(const QString& part);
    bool readSheet(const QString& part);
    QVector<QPair<int, int> > rowRanges(const QByteArray& data) const;
    void parseRows(QXmlStreamReader& xml, Chunk& chunk, std::atomic<qint64>& cellCount) const;
    bool fail(const QString& text);

    QString path;
    qint64 maxPartBytes;
    qint64 maxWorkbookBytes;
    qint64 maxCells;
    qint64 cellsRead = 0;
    int minChunkBytes = PARALLEL_CHUNK_BYTES;
    const std::atomic_bool* cancel = nullptr;
    QString error;
    std::unique_ptr<ZipPackage> zip;
    QHash<QString, QString> partNames; // lower-case name -> name in the package

    QVector<SheetEntry> sheets;
    QVector<QString> sharedStrings;
    QVector<XlsxCell::DateKind> styleDateKinds; // by cell format index
    bool date1904 = false;

    QString currentName;
    QVector<Row> rows;
    QHash<int, SharedFormula> sharedFormulas;
    int usedFirstRow = 0;
    int usedLastRow = 0;
    int usedFirstColumn = 0;
    int usedLastColumn = 0;
};
