#pragma once

#include "importer/InterviewRecordReader.h"
#include "importer/WorkbookReader.h"
#include "model/Flow.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Ui { class StartFlowForm; }

// The run dialog of one flow: in direct mode the user types a query value per
// key step; in upload mode the columns of an uploaded workbook (or the fields
// of a PDF interview record) are mapped onto the flow's steps and one run is
// started per data row, the first at once and the others queued in the run
// registry.
//
// exec() returns 1 only when a run was started.
class StartFlowForm : public QDialog
{
    Q_OBJECT
public:
    // The entry of a choice box that maps a step to nothing.
    static const QString CHOOSE;

    explicit StartFlowForm(QWidget* parent = nullptr);
    ~StartFlowForm() override;

    // Chooses the mode (false: direct run, true: upload a file); called once,
    // before SetFlow.
    void setEnterModIsUploadFile(bool isUploadFile);
    void renderSwitchMode(bool isUploadFile);
    // A tip title (hidden when empty) and the red tip text.
    void setTips(const QString& title, const QString& text);
    void SetFlow(dao::model::Flow flow);
    // Reads the saved mapping and refills the table for the current mode.
    void ShowScriptData();
    // Rebuilds the mapping (step id to typed value or chosen field) from the table.
    void buildScriptMapFromTable();
    // Step id to the text of "字段内容", for the rows that hold one.
    QMap<QString, QVariant> getScriptValueMapFromTable();
    // Asks for a file name and writes the Excel template.
    void openFolderDialog();

    // A step name cut to its bracketed part ("【...】"), or the text before a
    // lone "】"; otherwise the whole name.
    static QString bracketName(const QString& name);

    // Texts said when a record is refused or read in part.
    static const QString NOT_REGULAR_FILE_TEXT;
    static const QString RECORD_CUT_TEXT;
    // The upload button's text while a record or a workbook is being read.
    static const QString READING_TEXT;

    // Whether an interview record is being read (off the GUI thread).
    bool isReadingRecord() const { return recordReader->isReading(); }
    // Whether a workbook is being read (off the GUI thread).
    bool isReadingWorkbook() const { return workbookReader->isReading(); }

public slots:
    // Closing the dialog stops a record or workbook still being read.
    void done(int result) override;

private slots:
    void on_pushButton_upload_clicked();
    void on_pushButton_download_clicked();
    void on_pushButton_start_clicked();
    void on_pushButton_cancel_clicked();

private:
    void onSheetChanged(const QString& sheet);
    // A flow was deleted: the rows of its steps leave the table, unless it
    // is the dialog's own flow.
    void dropStepsOf(const QString& deletedId);
    // A step was deleted: its row leaves the table.
    void dropStep(const QString& stepId);
    // The run values of the steps that the stored mapping kept.
    QMap<QString, QVariant> keptSteps(QMap<QString, QVariant> params) const;
    // Drops the sheets, rows and fields of the previous upload.
    void forgetUpload();
    void loadWorkbook(const QString& path);
    void loadPdf(const QString& path);
    void onRecordRead(const InterviewRecordReader::Result& result);
    void onWorkbookRead(const WorkbookReader::Result& result);
    // Stops a record or workbook read and gives the upload button back.
    void stopReading();
    void showReading(bool reading);
    // The fields of a sheet: every header of its first row, each with the text
    // of the first data row under it (empty when there is none).
    QMap<QString, QVariant> fieldsOfSheet(const QString& sheet) const;
    bool startFromSheet();
    bool startDirect();
    // Stores the run's field choice; false (and a box) when the database refuses it.
    bool saveMapping(const QString& sheet, const QString& type);

    Ui::StartFlowForm* ui = nullptr;
    dao::model::Flow flow;
    bool isUploadFile = false;
    QMap<QString, QVariant> localFieldMap;
    QMap<QString, QList<QMap<QString, QString> > > sheetData;
    // Headers of each sheet of the last workbook, in column order.
    QMap<QString, QStringList> sheetHeaders;
    // The sheets of a workbook no longer shown, let go by the next read.
    QMap<QString, QList<QMap<QString, QString> > > retiredSheets;
    QJsonObject scriptMap;
    QString sheetName;
    // True while the sheet list is refilled by an upload.
    bool refillingSheets = false;
    InterviewRecordReader* recordReader = nullptr;
    WorkbookReader* workbookReader = nullptr;
    QString uploadText; // the upload button's own text
};
