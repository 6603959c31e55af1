#include "ui/flow/StartFlowForm.h"
#include "ui_StartFlowForm.h"

#include "app/util/MessagePresenter.h"
#include "app/util/VelmoraContext.h"
#include "app/util/VelmoraContextMgr.h"
#include "importer/ExcelHelper.h"
#include "model/FlowScript.h"
#include "model/FlowTypeConst.h"
#include "model/ParamMappingTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/FlowEvents.h"
#include "service/FlowParamMappingService.h"
#include "service/FlowScriptService.h"
#include "service/FlowService.h"
#include "ui/flow/StartFormTable.h"
#include "ui/lists/ComboCellDelegate.h"
#include "ui/lists/NumberedRows.h"
#include "ui/shell/FlowMgmt.h"

#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QTableWidgetItem>

#include <spdlog/spdlog.h>

const QString StartFlowForm::CHOOSE = QStringLiteral("请选择");
const QString StartFlowForm::NOT_REGULAR_FILE_TEXT = QStringLiteral("所选文件不是普通文件，无法读取");
const QString StartFlowForm::RECORD_CUT_TEXT = QStringLiteral("笔录内容过长，只读取了前面部分");
const QString StartFlowForm::READING_TEXT = QStringLiteral("正在读取…");

namespace
{
enum Column { COL_NO = 0, COL_NAME = 1, COL_FIELD = 2, COL_VALUE = 3, COL_ID = 4, COL_KEY = 5, COLUMN_COUNT = 6 };

// The id cell of a row also holds the flow the step belongs to.
const int STEP_FLOW_ROLE = Qt::UserRole + 1;

const QString OPERATION = QStringLiteral("operation");
const QString TEMPLATE_SUFFIX = QStringLiteral(".xlsx");
const QString WARNING_TITLE = QStringLiteral("警告");

const QString DIRECT_TIP_TITLE = QStringLiteral("查询条件");
const QString UPLOAD_TIP_TEXT = QStringLiteral("“上传文件运行”需要在“本地文件字段”列选择映射关联的本地数据字段");

// The kinds of file an upload can read, as the box names them.
const QString UNSUPPORTED_FILE_TEXT =
    QStringLiteral("无法读取该类型的文件，请选择 PDF 文件（*.pdf）或 Excel 文件（*.xls、*.xlsx）");
}

StartFlowForm::StartFlowForm(QWidget* parent) : QDialog(parent), ui(new Ui::StartFlowForm)
{
    ui->setupUi(this);
    StartFormTable::styleTable(ui->tableWidget);

    ui->label_3->hide();
    ui->pushButton_upload->hide();
    ui->lineEdit_filepath->hide();
    ui->label_sheet->hide();
    ui->comboBox_sheet->hide();
    setTips(DIRECT_TIP_TITLE, QStringLiteral("“手动录入字段运行”需要在“字段内容”列输入内容作为采集数据时的查询条件"));
    ui->pushButton_download->hide();

    connect(ui->comboBox_sheet, &QComboBox::currentTextChanged, this, &StartFlowForm::onSheetChanged);

    // The field of each step is a drawn choice box; a chosen field shows its
    // value beside it.
    new ComboCellDelegate(ui->tableWidget, COL_FIELD);
    connect(ui->tableWidget, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() != COL_FIELD || !item->data(ComboCellDelegate::ChoicesRole).isValid())
            return;
        // A name that the file does not hold (such as "请选择") shows nothing.
        if (QTableWidgetItem* value = ui->tableWidget->item(item->row(), COL_VALUE))
            value->setText(localFieldMap.value(item->text()).toString());
    });

    // A linked flow deleted while the dialog is open takes its steps along:
    // they are neither filled in nor sent with the run.
    connect(FlowEvents::instance(), &FlowEvents::flowDeleted, this, &StartFlowForm::dropStepsOf);
    // So does a step deleted by the extension: its row leaves the table.
    connect(FlowEvents::instance(), &FlowEvents::stepDeleted, this,
            [this](const QString&, const QString& stepId) { dropStep(stepId); });

    uploadText = ui->pushButton_upload->text();
    recordReader = new InterviewRecordReader(this);
    connect(recordReader, &InterviewRecordReader::finished, this, &StartFlowForm::onRecordRead);
    workbookReader = new WorkbookReader(this);
    connect(workbookReader, &WorkbookReader::finished, this, &StartFlowForm::onWorkbookRead);
}

StartFlowForm::~StartFlowForm()
{
    recordReader->stop();
    workbookReader->stop();
    delete ui;
}

void StartFlowForm::done(int result)
{
    // Hidden first: joining a worker that still lets a large workbook go
    // takes a moment. The read is stopped before the opener goes on.
    QDialog::done(result);
    stopReading();
}

void StartFlowForm::setEnterModIsUploadFile(bool upload)
{
    isUploadFile = upload;
    renderSwitchMode(upload);
}

void StartFlowForm::renderSwitchMode(bool upload)
{
    spdlog::info("@StartFlowForm::renderSwitchMode(bool isUploadFile = {})", upload);
    ui->label_3->setVisible(upload);
    ui->pushButton_upload->setVisible(upload);
    ui->lineEdit_filepath->setVisible(upload);
    ui->label_sheet->setVisible(upload);
    ui->comboBox_sheet->setVisible(upload);
    ui->pushButton_download->setVisible(upload);
    if (upload)
        setTips(QString(), UPLOAD_TIP_TEXT);
    else
        setTips(DIRECT_TIP_TITLE, QStringLiteral("“直接运行”需要在“字段内容”列输入内容作为采集数据时的查询条件。"));
}

void StartFlowForm::setTips(const QString& title, const QString& text)
{
    StartFormTable::setTips(ui->label_tips, ui->label_tipsContext, title, text);
}

void StartFlowForm::SetFlow(dao::model::Flow f)
{
    flow = f;
    ShowScriptData();
}

QString StartFlowForm::bracketName(const QString& name)
{
    const int open = name.indexOf(QStringLiteral("【"));
    const int start = open < 0 ? 0 : open + 1;
    const int end = name.indexOf(QStringLiteral("】"));
    if (end >= 0 && start < end)
        return name.mid(start, end - start);
    return name;
}

void StartFlowForm::ShowScriptData()
{
    scriptMap = QJsonObject();
    const FlowParamMapping saved = FlowParamMappingService().getScriptParamMappingByFlow(
        flow.code, isUploadFile ? ParamMappingTypeConst::FILE : ParamMappingTypeConst::INPUT);
    if (saved.exist()) {
        scriptMap = StartFormTable::parseMapping(saved.script_param_mapping);
        sheetName = saved.sheet_name;
    }

    QTableWidget* table = ui->tableWidget;
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(COLUMN_COUNT);
    table->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("字段名称"), QStringLiteral("关联本地文件字段"),
                                      QStringLiteral("字段内容"), QStringLiteral("脚本id"), QStringLiteral("是否关键字")});
    table->setColumnHidden(COL_FIELD, !isUploadFile);
    table->setColumnHidden(COL_ID, true);
    table->setColumnHidden(COL_KEY, true);
    table->setColumnWidth(COL_NO, 60);
    table->setColumnWidth(COL_NAME, isUploadFile ? 150 : 250);
    table->setColumnWidth(COL_FIELD, 180);
    table->setColumnWidth(COL_VALUE, isUploadFile ? 180 : 250);

    // A linked flow that was deleted is no part of the flow any more: its
    // steps are not offered (the sub-flow listing leaves it out).
    QList<FlowScript> steps;
    if (!isUploadFile) {
        steps = FlowService().listAllKeyFields(flow.code);
    } else {
        FlowScriptService scriptService;
        steps = scriptService.listByFlowId(flow.code);
        for (const dao::model::Flow& linked : FlowService().listSubFlows(flow.code)) {
            const QList<FlowScript> linkedSteps = scriptService.listByFlowId(linked.code);
            qDebug() << "linked flow" << linked.name << linkedSteps.size() << linked.code;
            steps.append(linkedSteps);
        }
    }

    // Every row offers the same entries (one shared list).
    QStringList choices;
    if (isUploadFile && !localFieldMap.isEmpty())
        choices = QStringList{CHOOSE} + localFieldMap.keys();

    int row = 0;
    for (const FlowScript& step : steps) {
        if (step.op_type == OPERATION)
            continue;
        StartFormTable::insertStepRow(table, row, step, COL_NO, COL_NAME, COL_KEY);
        auto* id = new QTableWidgetItem(step.code);
        id->setData(STEP_FLOW_ROLE, step.flow_code);
        table->setItem(row, COL_ID, id);

        if (!isUploadFile) {
            if (scriptMap.contains(step.code))
                table->setItem(row, COL_VALUE, new QTableWidgetItem(scriptMap.value(step.code).toString()));
        } else if (!localFieldMap.isEmpty()) {
            QString chosen = CHOOSE;
            if (scriptMap.contains(step.code)) {
                // A stored name the file does not hold stays unmapped.
                const QString stored = scriptMap.value(step.code).toString();
                if (localFieldMap.contains(stored))
                    chosen = stored;
            } else {
                const QString cut = bracketName(step.name);
                if (cut != step.name)
                    qDebug() << "截取的内容是:" << cut;
                if (localFieldMap.contains(cut))
                    chosen = cut;
            }
            table->setItem(row, COL_VALUE, new QTableWidgetItem(localFieldMap.value(chosen).toString()));
            auto* field = new QTableWidgetItem(chosen);
            field->setData(ComboCellDelegate::ChoicesRole, choices);
            table->setItem(row, COL_FIELD, field);
        }
        ++row;
    }
}

void StartFlowForm::buildScriptMapFromTable()
{
    scriptMap = QJsonObject();
    QTableWidget* table = ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* id = table->item(row, COL_ID);
        if (!id)
            continue;
        if (isUploadFile) {
            const QTableWidgetItem* field = table->item(row, COL_FIELD);
            if (field && field->data(ComboCellDelegate::ChoicesRole).isValid())
                scriptMap.insert(id->text(), field->text());
        } else if (const QTableWidgetItem* value = table->item(row, COL_VALUE)) {
            scriptMap.insert(id->text(), value->text());
        }
    }
}

void StartFlowForm::dropStepsOf(const QString& deletedId)
{
    // The dialog's own flow gone: "确定" says so; its rows stay to be seen.
    if (deletedId.isEmpty() || deletedId == flow.code)
        return;
    QTableWidget* table = ui->tableWidget;
    int first = -1;
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        const QTableWidgetItem* id = table->item(row, COL_ID);
        if (!id || id->data(STEP_FLOW_ROLE).toString() != deletedId)
            continue;
        // What was typed or chosen in the other rows stays.
        table->removeRow(row);
        first = row;
    }
    if (first >= 0)
        NumberedRows::renumber(table, COL_NO, first);
}

void StartFlowForm::dropStep(const QString& stepId)
{
    QTableWidget* table = ui->tableWidget;
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        const QTableWidgetItem* id = table->item(row, COL_ID);
        // What was typed or chosen in the other rows stays.
        if (id && id->text() == stepId)
            NumberedRows::removeRow(table, row, COL_NO);
    }
}

QMap<QString, QVariant> StartFlowForm::getScriptValueMapFromTable()
{
    return StartFormTable::valuesById(ui->tableWidget, COL_ID, COL_VALUE);
}

QMap<QString, QVariant> StartFlowForm::fieldsOfSheet(const QString& sheet) const
{
    QMap<QString, QVariant> fields;
    const auto rows = sheetData.constFind(sheet);
    if (rows == sheetData.constEnd())
        return fields;
    const QMap<QString, QString> first = rows->isEmpty() ? QMap<QString, QString>() : rows->first();
    for (const QString& header : sheetHeaders.value(sheet))
        fields.insert(header, QVariant(first.value(header)));
    // A cell whose header the header row did not give (should not happen)
    // still counts as a field.
    for (auto it = first.constBegin(); it != first.constEnd(); ++it)
        if (!fields.contains(it.key()))
            fields.insert(it.key(), QVariant(it.value()));
    return fields;
}

void StartFlowForm::onSheetChanged(const QString& sheet)
{
    if (refillingSheets)
        return;
    localFieldMap = fieldsOfSheet(sheet);
    ShowScriptData();
}

void StartFlowForm::on_pushButton_upload_clicked()
{
    const QString path = MessagePresenter::getOpenFileName(
        this, QStringLiteral("选择文件"), QString(),
        QStringLiteral("支持文件 (*.pdf *.xls *.xlsx);;PDF 文件 (*.pdf);;Excel 文件 (*.xls *.xlsx);;所有文件 (*.*)"));
    if (path.isEmpty())
        return;
    ui->lineEdit_filepath->setText(path);
    spdlog::info("文件已选择: {}", path.toStdString());

    // A new file replaces whatever the previous one gave: its sheets, its
    // rows and its fields are forgotten before the new one is read, so "确定"
    // can only run what the file now shown holds.
    stopReading();
    forgetUpload();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx")) {
        loadWorkbook(path);
    } else if (suffix == QLatin1String("pdf")) {
        loadPdf(path);
    } else {
        ShowScriptData();
        MessagePresenter::warning(this, WARNING_TITLE, UNSUPPORTED_FILE_TEXT);
    }
}

void StartFlowForm::forgetUpload()
{
    // Freeing a large workbook's rows would hold up the window: they are
    // let go off the GUI thread by the next workbook read (or with the
    // dialog, when none comes).
    if (!sheetData.isEmpty())
        retiredSheets = std::move(sheetData);
    sheetData.clear();
    sheetHeaders.clear();
    localFieldMap.clear();
    refillingSheets = true;
    ui->comboBox_sheet->clear();
    refillingSheets = false;
}

void StartFlowForm::loadWorkbook(const QString& path)
{
    ui->comboBox_sheet->setEnabled(true);
    ui->comboBox_sheet->show();
    ui->label_sheet->show();

    // The table shows no fields until the workbook has been read; a large
    // one takes a while, and the reader runs off the GUI thread, so the
    // dialog stays usable.
    ShowScriptData();
    showReading(true);
    workbookReader->read(path, std::move(retiredSheets));
    retiredSheets.clear();
}

void StartFlowForm::onWorkbookRead(const WorkbookReader::Result& result)
{
    showReading(false);
    const bool read = !result.notRegularFile && result.error.isEmpty();
    if (read) {
        // One read gave both the rows and the header row of every sheet.
        sheetData = result.sheets;
        sheetHeaders = result.headers;
    }

    refillingSheets = true;
    ui->comboBox_sheet->clear();
    ui->comboBox_sheet->addItems(sheetData.keys());
    if (!sheetData.isEmpty()) {
        if (!sheetData.contains(sheetName))
            sheetName = sheetData.firstKey();
        ui->comboBox_sheet->setCurrentText(sheetName);
    }
    refillingSheets = false;

    localFieldMap = sheetData.isEmpty() ? QMap<QString, QVariant>() : fieldsOfSheet(sheetName);
    ShowScriptData();

    // Nothing of the workbook can be used: say so, and "确定" starts nothing.
    // Said without waiting: nothing here depends on the answer.
    if (result.notRegularFile) {
        MessagePresenter::notify(MessagePresenter::Kind::Warning, this, WARNING_TITLE, NOT_REGULAR_FILE_TEXT);
    } else if (!read) {
        const ExcelHelper::Message message = ExcelHelper::loadFailureMessage(result.path);
        MessagePresenter::notify(MessagePresenter::Kind::Critical, nullptr, message.title, message.text);
    }
}

void StartFlowForm::loadPdf(const QString& path)
{
    refillingSheets = true;
    ui->comboBox_sheet->setEnabled(false);
    ui->comboBox_sheet->clear();
    ui->comboBox_sheet->hide();
    ui->label_sheet->hide();
    refillingSheets = false;

    // The table shows no fields until the record has been read; the tool
    // and the parser run off the GUI thread, so the dialog stays usable.
    ShowScriptData();
    showReading(true);
    recordReader->read(path);
}

void StartFlowForm::stopReading()
{
    recordReader->stop();
    workbookReader->stop();
    showReading(false);
}

void StartFlowForm::showReading(bool reading)
{
    ui->pushButton_upload->setText(reading ? READING_TEXT : uploadText);
    ui->pushButton_upload->setEnabled(!reading);
}

void StartFlowForm::onRecordRead(const InterviewRecordReader::Result& result)
{
    showReading(false);
    localFieldMap = result.fields;
    ShowScriptData();
    // Said without waiting: nothing here depends on the answer.
    if (result.status == PdfUtil::Status::NotRegularFile)
        MessagePresenter::notify(MessagePresenter::Kind::Warning, this, WARNING_TITLE, NOT_REGULAR_FILE_TEXT);
    else if (result.cut)
        MessagePresenter::notify(MessagePresenter::Kind::Warning, this, WARNING_TITLE, RECORD_CUT_TEXT);
}

void StartFlowForm::on_pushButton_start_clicked()
{
    dao::model::Flow stored;
    stored.code = flow.code;
    if (!SQLiteHelper::get(stored)) {
        MessagePresenter::warning(this, WARNING_TITLE, QStringLiteral("任务不存在，无法运行"));
        return;
    }
    // The flow may have started elsewhere while this dialog was open (it is
    // not always modal): one run at a time. The dialog stays as it is.
    if (FlowMgmt::refusedWhileRunning(flow.code, this))
        return;
    // Its members may all have been deleted while the dialog was open: said
    // before the sheet is looked at, whose rows no member would take.
    if (FlowMgmt::refusedWithoutMembers(stored, this))
        return;
    if (isUploadFile) {
        if (startFromSheet())
            accept();
        return;
    }
    if (startDirect())
        accept();
}

bool StartFlowForm::startDirect()
{
    buildScriptMapFromTable();
    if (!saveMapping(QString(), ParamMappingTypeConst::INPUT))
        return false;
    FlowService().startFlow(flow.code, keptSteps(getScriptValueMapFromTable()), false);
    return true;
}

QMap<QString, QVariant> StartFlowForm::keptSteps(QMap<QString, QVariant> params) const
{
    for (auto it = params.begin(); it != params.end();)
        it = scriptMap.contains(it.key()) ? std::next(it) : params.erase(it);
    return params;
}

bool StartFlowForm::saveMapping(const QString& sheet, const QString& type)
{
    // The flow and the steps are checked in the write itself: a flow deleted
    // meanwhile, or a combined flow whose members are all gone, stores and
    // starts nothing; a step deleted meanwhile, or one of a flow deleted
    // meanwhile, leaves the mapping (and so the run's values).
    const FlowParamMappingService::RunSave saved = FlowParamMappingService().saveForRun(flow, scriptMap, sheet, type);
    // Refused: nothing runs, and the dialog stays open with what was chosen.
    if (saved == FlowParamMappingService::RunSave::FlowGone)
        MessagePresenter::warning(this, WARNING_TITLE, QStringLiteral("任务不存在，无法运行"));
    else if (saved == FlowParamMappingService::RunSave::MembersGone)
        MessagePresenter::warning(this, WARNING_TITLE, FlowMgmt::NO_MEMBERS_TEXT);
    else if (saved != FlowParamMappingService::RunSave::Stored)
        MessagePresenter::warning(this, WARNING_TITLE, QStringLiteral("保存失败"));
    return saved == FlowParamMappingService::RunSave::Stored;
}

bool StartFlowForm::startFromSheet()
{
    const QString sheet = ui->comboBox_sheet->count() > 0 ? ui->comboBox_sheet->currentText() : QString();
    // Without a readable workbook (none uploaded, a failed read, a PDF) there
    // is nothing to run: the stored mapping stays as it is.
    if (sheet.isEmpty() || !sheetData.contains(sheet)) {
        MessagePresenter::warning(this, WARNING_TITLE, QStringLiteral("请先上传Excel文件并选择页签"));
        return false;
    }
    buildScriptMapFromTable();

    const QList<QMap<QString, QString> > rows = sheetData.value(sheet);
    QList<QMap<QString, QVariant> > runs;
    for (const QMap<QString, QString>& row : rows) {
        QMap<QString, QVariant> params;
        bool hasValue = false;
        for (auto it = scriptMap.constBegin(); it != scriptMap.constEnd(); ++it) {
            const QString column = it.value().toString();
            if (column.isEmpty() || column == CHOOSE)
                continue;
            const QString value = row.value(column);
            hasValue = hasValue || !value.isEmpty();
            params.insert(it.key(), QVariant(value));
        }
        // A row without any value for the mapped columns is a blank line.
        if (hasValue)
            runs.append(params);
    }

    if (rows.isEmpty()) {
        MessagePresenter::warning(this, WARNING_TITLE, QStringLiteral("所选页签没有数据行"));
        return false;
    }
    if (runs.isEmpty()) {
        MessagePresenter::warning(this, WARNING_TITLE,
                                  QStringLiteral("没有可运行的数据，请在“关联本地文件字段”列选择有数据的字段"));
        return false;
    }
    const bool combined = flow.type == FlowTypeConst::COMBINE;
    if (combined && runs.size() > 1) {
        // A combined flow runs its members one after another; the run registry
        // cannot chain a second row behind that series, so refuse rather than
        // run only the first row.
        MessagePresenter::warning(this, WARNING_TITLE,
                                  QStringLiteral("组合任务一次只能运行一行数据，所选页签有%1行数据").arg(runs.size()));
        return false;
    }

    if (!saveMapping(sheet, ParamMappingTypeConst::FILE))
        return false;

    // Values only for the steps the stored mapping kept.
    for (QMap<QString, QVariant>& run : runs)
        run = keptSteps(run);
    const QMap<QString, QVariant> first = runs.takeFirst();
    if (!combined) {
        // Registered before the first run starts, so that its stop always
        // finds the rest of the rows.
        auto* context = new VelmoraContext();
        context->flowId = flow.code;
        context->isFileUpload = true;
        context->pendingParams = runs;
        VelmoraContextMgr::addVelmoraContext(flow.code, context);
    }
    FlowService().startFlow(flow.code, first, true);
    return true;
}

void StartFlowForm::on_pushButton_download_clicked()
{
    openFolderDialog();
}

void StartFlowForm::openFolderDialog()
{
    QString path = MessagePresenter::getSaveFileName(this, QStringLiteral("保存文件"), flow.name,
                                                     QStringLiteral("excel Files (*.xlsx)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(TEMPLATE_SUFFIX, Qt::CaseInsensitive))
        path += TEMPLATE_SUFFIX;

    QStringList names;
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row)
        if (const QTableWidgetItem* name = ui->tableWidget->item(row, COL_NAME))
            names.append(bracketName(name->text()));

    if (ExcelHelper::exportExcel({names}, path))
        MessagePresenter::information(this, QStringLiteral("成功"), QStringLiteral("已下载excel模板到: ") + path);
    else
        MessagePresenter::warning(this, WARNING_TITLE, QStringLiteral("下载excel模板失败"));
}

void StartFlowForm::on_pushButton_cancel_clicked()
{
    reject();
}
