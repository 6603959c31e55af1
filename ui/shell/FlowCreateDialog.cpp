/*
 * Creates or edits a collect, enter or verify flow. showCreate resets the form through init and
 * sets create mode. showUpdate reads the selected entry's flow from the database, fills the form
 * through initFlow and takes a snapshot of it in openedForm and openedCollectFlowCodes. The
 * confirm and record buttons dispatch on mode: save builds a new flow and hands it to the flow
 * manager, and update writes only the columns changed since the snapshot through FlowService, then
 * tells the main window. The radio handlers keep flowType and enterType in step with the form. The
 * parentless help bubbles are closed whenever the dialog confirms, cancels, hides or moves.
 */
#include "ui/shell/FlowCreateDialog.h"

#include "ui_FlowCreateDialog.h"

#include "app/AppContext.h"
#include "app/util/DateUtil.h"
#include "app/util/MessagePresenter.h"
#include "app/util/StringUtil.h"
#include "bridge/BrowserUtil.h"
#include "model/EnterTypeConst.h"
#include "model/Flows.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "model/StorageModeConst.h"
#include "service/FlowService.h"
#include "service/SceneService.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/DialogTitleWidget.h"
#include "ui/shell/FlowMgmt.h"
#include "ui/shell/FlowSelectDialog.h"
#include "ui/shell/HelpInfoDialog.h"
#include "ui/shell/HintTextColour.h"
#include "ui/shell/SceneMgmt.h"

#include <QListWidgetItem>

#include <spdlog/spdlog.h>

const QString FlowCreateDialog::TEXT_NONE = QStringLiteral("无");
const QString FlowCreateDialog::TEXT_STORE_TODO = QStringLiteral("输出到待办工作");
const QString FlowCreateDialog::TEXT_STORE_FILE = QStringLiteral("输出到文件");
const QString FlowCreateDialog::TEXT_STORE_API = QStringLiteral("输出到接口");

namespace
{
const QString TITLE_CREATE_FLOW = QStringLiteral("创建流程");
const QString TEXT_FLOW_GONE = QStringLiteral("流程不存在，可能已被删除。");
const QString TEXT_QAX = QStringLiteral("奇安信");
const QString DEFAULT_SCENE_NAME = QStringLiteral("默认场景");
// The combo box lists these two; a stored mode with another text is added
// for the one showing that needs it.
const int LISTED_STORAGE_MODES = 2;

bool isEditableType(const QString& type)
{
    // Combined flows, and any other type, fail this test. That locks the type radios in initFlow
    // and makes update refuse.
    return type == FlowTypeConst::COLLECT || type == FlowTypeConst::ENTER || type == FlowTypeConst::VERIFY;
}

// The refusal for source flows that are gone: they leave the list and
// nothing of the save is stored.
QString goneSourcesText(const QList<dao::model::Flow>& gone)
{
    // Example: gone flows named A and B give a message that names them as A、B.
    QStringList names;
    for (const dao::model::Flow& flow : gone)
        names << flow.name;
    return QStringLiteral("采集任务“%1”不存在，可能已被删除，已从列表中移除。本次未保存。")
        .arg(names.join(QStringLiteral("、")));
}
}

// Maps the three listed texts to their modes; any other text, including TEXT_NONE or an empty one,
// gives StorageModeConst::NO.
QString FlowCreateDialog::storageModeOfText(const QString& text)
{
    if (text == TEXT_STORE_TODO)
        return StorageModeConst::TODO_LIST;
    if (text == TEXT_STORE_FILE)
        return StorageModeConst::LOCAL_FILE;
    if (text == TEXT_STORE_API)
        return StorageModeConst::API;
    return StorageModeConst::NO;
}

// The inverse of storageModeOfText for the three modes. Every other mode shows as TEXT_NONE, which
// maps back to NO.
QString FlowCreateDialog::textOfStorageMode(const QString& mode)
{
    if (mode == StorageModeConst::TODO_LIST)
        return TEXT_STORE_TODO;
    if (mode == StorageModeConst::LOCAL_FILE)
        return TEXT_STORE_FILE;
    if (mode == StorageModeConst::API)
        return TEXT_STORE_API;
    return TEXT_NONE;
}

FlowCreateDialog::FlowCreateDialog(QWidget* parent) : QDialog(parent), ui(new Ui::FlowCreateDialog)
{
    ui->setupUi(this);
    HintTextColour::soften(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    titleWidget = new DialogTitleWidget(this, this);
    titleWidget->setTitleText(QStringLiteral("创建自动化任务"));
    ui->frameTitle->layout()->addWidget(titleWidget);
    // Type pages are switched by the radio buttons, so the tab bar is hidden.
    ui->tabWidgetTypedFields->tabBar()->hide();
    // The enter-type widgets are hidden from the start; init and initFlow still set them so that
    // enterType always holds a value.
    ui->labelEnterType->hide();
    ui->radioButtonTypeFlowEnter->hide();
    ui->radioButtonTypeFileEnter->hide();
    flowType = FlowTypeConst::COLLECT;
    enterType = EnterTypeConst::COLLECT;
    // Brings the storage path and frequency fields into line with whatever the combo box shows at
    // first.
    setStoreFieldsVisiable(ui->comboBoxStorageMode->currentText());
}

FlowCreateDialog::~FlowCreateDialog()
{
    // The bubbles have no parent, so destroying this dialog would not free them.
    closeHelpAllDialog();
    delete ui;
}

// ---- opening ------------------------------------------------------------------

void FlowCreateDialog::showCreate()
{
    // The mode is set before init and show, since the confirm and record buttons dispatch on it.
    mode = MODE_CREATE;
    titleWidget->setTitleText(QStringLiteral("创建自动化任务"));
    init();
    show();
    ui->lineEditName->setFocus();
}

void FlowCreateDialog::init()
{
    // An earlier update of a combined flow may have disabled the type radios, so they are enabled
    // again.
    setTypeButtonsEnabled(true);
    flowType = FlowTypeConst::COLLECT;
    ui->radioButtonFlowCollect->setChecked(true);
    ui->tabWidgetTypedFields->setCurrentIndex(0);
    ui->lineEditName->clear();

    QList<Scene> scenes;
    if (theAppContext && theAppContext->sceneService)
        theAppContext->sceneService->list(scenes);
    else
        SceneService().list(scenes);
    ui->comboBoxScene->clear();
    for (const Scene& scene : scenes)
        ui->comboBoxScene->addItem(scene.name, scene.code);
    // With no scenes, the editable box shows the default scene name; save then passes that name to
    // the scene manager, which can create the scene.
    if (scenes.isEmpty())
        ui->comboBoxScene->setEditText(DEFAULT_SCENE_NAME);
    else
        ui->comboBoxScene->setCurrentIndex(0);

    ui->lineEditSystemTitle->clear();
    ui->lineEditSystemUrl->clear();
    ui->lineEditFrenquency->clear();
    ui->lineEditStoragePath->clear();

    // A create starts with no linked source flows.
    collectFlows.clear();
    refreshFlows();

    // This also removes a storage mode that was appended for an earlier update showing.
    setStorageModeText(TEXT_NONE);

    enterType = EnterTypeConst::COLLECT;
    ui->radioButtonTypeFileEnter->setChecked(false);
    ui->radioButtonTypeFlowEnter->setChecked(true);
    ui->frameFlowTypeUc->setVisible(true);
}

void FlowCreateDialog::showUpdate()
{
    BotWindow* window = theAppContext ? theAppContext->botWindow : nullptr;
    BotResourceItem* item = window ? window->getSelectedResourceItem() : nullptr;
    // Only a flow entry opens the dialog; no selection, or a home or scene entry, does nothing.
    if (!item || item->getType() != BotResourceItem::TYPE_FLOW)
        return;

    // A flow deleted (by the extension) while its entry is still listed has
    // nothing to show or change.
    dao::model::Flow flow;
    flow.code = item->getId();
    // The flow is read again from the database, so the form shows its stored state rather than the
    // tree's.
    if (!SQLiteHelper::get(flow)) {
        spdlog::warn("FlowCreateDialog::showUpdate() 流程不存在 {}", flow.code.toStdString());
        warn(TITLE_CREATE_FLOW, TEXT_FLOW_GONE);
        return;
    }

    mode = MODE_UPDATE;
    titleWidget->setTitleText(QStringLiteral("修改自动化任务"));
    flowId = flow.code;
    Scene scene;
    scene.code = flow.scene_code;
    // A missing scene is only logged; the flow still opens.
    if (!SQLiteHelper::get(scene))
        spdlog::warn("FlowCreateDialog::showUpdate() 流程的场景不存在 {}", flow.scene_code.toStdString());
    sceneCode = flow.scene_code;
    initFlow(flow, scene);
    show();
    ui->lineEditName->setFocus();
}

void FlowCreateDialog::initFlow(const dao::model::Flow& flow, const Scene& scene)
{
    flowType = flow.type;
    // setChecked fires the toggled handlers, which also switch the page; the explicit index keeps
    // the page right even when the radio was already checked.
    if (flowType == FlowTypeConst::COLLECT) {
        ui->radioButtonFlowCollect->setChecked(true);
        ui->tabWidgetTypedFields->setCurrentIndex(0);
    } else if (flowType == FlowTypeConst::ENTER) {
        ui->radioButtonFlowEnter->setChecked(true);
        ui->tabWidgetTypedFields->setCurrentIndex(1);
    } else if (flowType == FlowTypeConst::VERIFY) {
        ui->radioButtonFlowVerify->setChecked(true);
        ui->tabWidgetTypedFields->setCurrentIndex(2);
    }
    // A combined flow (or any other type) keeps its type: it is not one of
    // the three this dialog makes.
    setTypeButtonsEnabled(isEditableType(flowType));
    // The buttons may have fired while being set; the stored type is what counts.
    flowType = flow.type;

    ui->lineEditName->setText(flow.name);
    ui->comboBoxScene->clear();
    // The scene box gets only the flow's scene name, with no code. update never writes a scene
    // column, so the scene cannot be changed here.
    ui->comboBoxScene->addItem(scene.name);
    ui->lineEditSystemTitle->setText(flow.system_title);
    ui->lineEditSystemUrl->setText(flow.system_url);

    setStorageModeText(textOfStorageMode(flow.storage_mode));
    ui->lineEditStoragePath->setText(flow.storage_path);
    ui->lineEditFrenquency->setText(flow.frenquency);

    // The linked source flows are loaded for the list and for the snapshot taken below.
    collectFlows = FlowService().listSubFlows(flowId);
    refreshFlows();

    enterType = flow.enter_type.isEmpty() ? EnterTypeConst::COLLECT : flow.enter_type;
    if (enterType == EnterTypeConst::FILE) {
        ui->radioButtonTypeFileEnter->setChecked(true);
        ui->radioButtonTypeFlowEnter->setChecked(false);
        ui->frameFlowTypeUc->setVisible(false);
    } else if (enterType == EnterTypeConst::COLLECT) {
        ui->radioButtonTypeFileEnter->setChecked(false);
        ui->radioButtonTypeFlowEnter->setChecked(true);
        ui->frameFlowTypeUc->setVisible(true);
    }
    // The radio handlers rewrite enterType; keep the stored value.
    enterType = flow.enter_type.isEmpty() ? EnterTypeConst::COLLECT : flow.enter_type;

    // The snapshot is taken after every setter has run, so it matches exactly what the form shows;
    // update compares against it. Example: if the user then edits only the name, only the name
    // column is written.
    openedForm = formFlow();
    openedCollectFlowCodes = collectFlowCodes();
}

void FlowCreateDialog::setTypeButtonsEnabled(bool enabled)
{
    ui->radioButtonFlowCollect->setEnabled(enabled);
    ui->radioButtonFlowEnter->setEnabled(enabled);
    ui->radioButtonFlowVerify->setEnabled(enabled);
}

void FlowCreateDialog::setStorageModeText(const QString& text)
{
    QComboBox* box = ui->comboBoxStorageMode;
    // Drop a mode added for an earlier showing.
    while (box->count() > LISTED_STORAGE_MODES)
        box->removeItem(box->count() - 1);
    // Example: a stored API mode shows the text 输出到接口, which is not among the two listed items, so
    // it is appended as a third item and made current; the next call removes it.
    int index = box->findText(text);
    if (index < 0) {
        // A stored mode the box does not list ("输出到文件", "输出到接口")
        // is shown as it is, so that saving keeps it unless the user picks
        // another one.
        box->addItem(text);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
    setStoreFieldsVisiable(box->currentText());
}

// ---- form reactions -------------------------------------------------------------

void FlowCreateDialog::switchTypePage(const QString& type, int page)
{
    // The radio handlers are the one place that sets flowType from the form.
    flowType = type;
    ui->tabWidgetTypedFields->hide();
    ui->tabWidgetTypedFields->setCurrentIndex(page);
    ui->tabWidgetTypedFields->show();
}

void FlowCreateDialog::on_radioButtonFlowCollect_toggled(bool checked)
{
    if (checked)
        switchTypePage(FlowTypeConst::COLLECT, 0);
}

void FlowCreateDialog::on_radioButtonFlowEnter_toggled(bool checked)
{
    if (checked)
        switchTypePage(FlowTypeConst::ENTER, 1);
}

void FlowCreateDialog::on_radioButtonFlowVerify_toggled(bool checked)
{
    if (checked)
        switchTypePage(FlowTypeConst::VERIFY, 2);
}

void FlowCreateDialog::on_radioButtonTypeFlowEnter_toggled(bool checked)
{
    ui->frameFlowTypeUc->setVisible(checked);
    // The two enter-type radios exclude each other, so this one being unchecked means the file
    // radio is on.
    enterType = checked ? EnterTypeConst::COLLECT : EnterTypeConst::FILE;
}

void FlowCreateDialog::on_comboBoxStorageMode_currentTextChanged(const QString& text)
{
    setStoreFieldsVisiable(text);
}

void FlowCreateDialog::setStoreFieldsVisiable(const QString& text)
{
    // An empty text counts as none. The API text shows both the path and the frequency; the to-do
    // and file texts show only the frequency; none shows neither.
    const QString shown = text.isEmpty() ? TEXT_NONE : text;
    const bool path = shown == TEXT_STORE_API;
    const bool frequency = shown != TEXT_NONE;
    ui->labelStoragePath->setVisible(path);
    ui->lineEditStoragePath->setVisible(path);
    ui->labelFrenquency->setVisible(frequency);
    ui->lineEditFrenquency->setVisible(frequency);
    ui->labelFrenquencyUnit->setVisible(frequency);
}

void FlowCreateDialog::on_pushButtonCollectFlowAdd_clicked()
{
    FlowSelectDialog* picker = theAppContext ? theAppContext->flowSelectDialog : nullptr;
    if (!picker)
        return;
    // The picker is connected once per instance; UniqueConnection also blocks a second connection
    // to the same picker.
    if (connectedPicker != picker) {
        connect(picker, &FlowSelectDialog::flowSelected, this, &FlowCreateDialog::mergeSelectedFlows,
                Qt::UniqueConnection);
        connectedPicker = picker;
    }
    picker->show();
}

void FlowCreateDialog::mergeSelectedFlows(const QList<dao::model::Flow>& flows)
{
    // The picked flows are merged into collectFlows, which is the list's source, and the rows are
    // then rebuilt.
    Flows::merge(collectFlows, flows);
    refreshFlows();
}

void FlowCreateDialog::on_pushButtonCollectFlowRemove_clicked()
{
    const QList<QListWidgetItem*> selected = ui->listWidgetCollectFlow->selectedItems();
    if (selected.isEmpty())
        return;
    // Only the first selected row is removed, matched by the code that refreshFlows stores under
    // Qt::UserRole.
    const QString code = selected.first()->data(Qt::UserRole).toString();
    Flows::removeById(collectFlows, code);
    refreshFlows();
}

void FlowCreateDialog::refreshFlows()
{
    // The rows are rebuilt from collectFlows each time, so the list never drifts from that member.
    ui->listWidgetCollectFlow->clear();
    for (const dao::model::Flow& flow : collectFlows) {
        auto* row = new QListWidgetItem(flow.name, ui->listWidgetCollectFlow);
        row->setData(Qt::UserRole, flow.code);
    }
}

QStringList FlowCreateDialog::collectFlowCodes() const
{
    QStringList codes;
    for (const dao::model::Flow& flow : collectFlows)
        codes << flow.code;
    return codes;
}

void FlowCreateDialog::dropCollectFlows(const QList<dao::model::Flow>& gone)
{
    for (const dao::model::Flow& flow : gone)
        Flows::removeById(collectFlows, flow.code);
    refreshFlows();
}

// ---- saving -------------------------------------------------------------------

dao::model::Flow FlowCreateDialog::formFlow() const
{
    dao::model::Flow flow;
    // flowId is set only by showUpdate. The scene, description, date and browser are not read
    // here, so update never compares or writes them.
    flow.code = flowId;
    flow.name = ui->lineEditName->text();
    flow.system_title = ui->lineEditSystemTitle->text();
    flow.system_url = ui->lineEditSystemUrl->text();
    flow.type = flowType;
    flow.storage_mode = storageModeOfText(ui->comboBoxStorageMode->currentText());
    flow.storage_path = ui->lineEditStoragePath->text();
    flow.frenquency = ui->lineEditFrenquency->text();
    flow.enter_type = enterType;
    return flow;
}

void FlowCreateDialog::warn(const QString& title, const QString& text)
{
    MessagePresenter::warning(this, title, text, MessagePresenter::Ok);
}

QString FlowCreateDialog::browserType() const
{
    const QString text = ui->comboBoxBrowser->currentText();
    // Only the display text of that one browser is mapped to its BrowserUtil constant; any other
    // name is stored as shown.
    return text == TEXT_QAX ? BrowserUtil::BROWSER_QAX : text;
}

bool FlowCreateDialog::save()
{
    const QString name = ui->lineEditName->text();
    if (name.isEmpty()) {
        warn(TITLE_CREATE_FLOW, QStringLiteral("请输入流程名称"));
        return false;
    }
    // Without the managers nothing can be stored, and the refusal shows no message.
    if (!theAppContext || !theAppContext->sceneMgmt || !theAppContext->flowMgmt)
        return false;

    const QString sceneName = ui->comboBoxScene->currentText();
    QString sceneId;
    // When the scene manager reports true, the main window also gets a tree entry for the scene.
    if (theAppContext->sceneMgmt->getSceneIdAndCreateSceneIfNone(sceneId, sceneName) && theAppContext->botWindow)
        theAppContext->botWindow->createScene(sceneId, sceneName);
    // An empty id means no scene could be found or created for the name.
    if (sceneId.isEmpty()) {
        warn(TITLE_CREATE_FLOW, QStringLiteral("选择正确的场景"));
        return false;
    }

    dao::model::Flow flow;
    flow.code = StringUtil::createUuid();
    flow.scene_code = sceneId;
    flow.name = name;
    flow.system_title = ui->lineEditSystemTitle->text();
    flow.system_url = ui->lineEditSystemUrl->text();
    flow.description = QLatin1String("");
    flow.create_date = DateUtil::now();
    flow.browser_type = browserType();
    flow.type = flowType;
    flow.storage_mode = storageModeOfText(ui->comboBoxStorageMode->currentText());
    flow.storage_path = ui->lineEditStoragePath->text();
    flow.frenquency = ui->lineEditFrenquency->text();
    flow.enter_type = enterType;

    if (flowType == FlowTypeConst::ENTER) {
        // A source flow deleted since it was picked would be linked to
        // nothing; the flow and its links are written in this same turn of
        // the event loop, so nothing can delete one in between.
        QList<dao::model::Flow> gone = collectFlows;
        // gone holds the picked flows minus the ones still stored. Example: picked A, B and C with
        // A and C stored leaves B, which is dropped from the list and named in the refusal.
        for (const dao::model::Flow& stored : FlowService().listStored(collectFlows))
            Flows::removeById(gone, stored.code);
        if (!gone.isEmpty()) {
            dropCollectFlows(gone);
            warn(TITLE_CREATE_FLOW, goneSourcesText(gone));
            return false;
        }
    }

    QString err;
    // Only an enter flow is created together with its links to the source flows; other types
    // ignore the list.
    const bool created = flowType == FlowTypeConst::ENTER
                             ? theAppContext->flowMgmt->createFlowWithSubFlows(flow, err, collectFlows)
                             : theAppContext->flowMgmt->createFlow(flow, err);
    if (!created) {
        warn(TITLE_CREATE_FLOW, err.isEmpty() ? FlowMgmt::ERR_SAVE_FAILED : err);
        return false;
    }
    // savedFlow keeps the code that the record button starts recording with.
    savedFlow = flow;
    return true;
}

bool FlowCreateDialog::update()
{
    if (ui->lineEditName->text().isEmpty()) {
        warn(QStringLiteral("创建任务"), QStringLiteral("请输入任务名称"));
        return false;
    }
    // existById only chooses between the two messages; in either case nothing is written.
    if (!isEditableType(flowType)) {
        // Nothing is written for such a flow; one that is gone is said so.
        warn(TITLE_CREATE_FLOW, orm::existById<dao::model::Flow>(flowId)
                                    ? QStringLiteral("该类型的流程不能在此修改。")
                                    : TEXT_FLOW_GONE);
        return false;
    }

    // Only what the user changed since the dialog opened is written, onto the
    // row as it is stored at the moment of the write: a column the extension
    // changed meanwhile keeps its value unless the user changed it too. The
    // browser box is not set from the flow, so the stored browser stays.
    const dao::model::Flow changes = formFlow();
    QStringList columns;
    const auto changed = [&](const QString& column, const QString& now, const QString& opened) {
        if (now != opened)
            columns << column;
    };
    // Example: the name changed from x to y and nothing else changed gives the column list [name].
    changed(QStringLiteral("name"), changes.name, openedForm.name);
    changed(QStringLiteral("system_title"), changes.system_title, openedForm.system_title);
    changed(QStringLiteral("system_url"), changes.system_url, openedForm.system_url);
    changed(QStringLiteral("type"), changes.type, openedForm.type);
    changed(QStringLiteral("storage_mode"), changes.storage_mode, openedForm.storage_mode);
    changed(QStringLiteral("storage_path"), changes.storage_path, openedForm.storage_path);
    changed(QStringLiteral("frenquency"), changes.frenquency, openedForm.frenquency);
    changed(QStringLiteral("enter_type"), changes.enter_type, openedForm.enter_type);
    // An enter flow's links are replaced by the list when the user changed it.
    const bool linksChanged = flowType == FlowTypeConst::ENTER && collectFlowCodes() != openedCollectFlowCodes;

    // The flow and every listed source are checked in the write's own
    // transaction; what is gone writes nothing.
    QList<dao::model::Flow> gone;
    dao::model::Flow written;
    // A null links pointer leaves the stored links untouched; gone and written are filled by the
    // service for the cases below.
    switch (FlowService().updateColumns(changes, columns, linksChanged ? &collectFlows : nullptr, &gone, &written)) {
    case FlowService::CheckedWrite::Stored:
        break;
    case FlowService::CheckedWrite::FlowGone:
        warn(TITLE_CREATE_FLOW, TEXT_FLOW_GONE);
        return false;
    case FlowService::CheckedWrite::TargetGone:
        dropCollectFlows(gone);
        warn(TITLE_CREATE_FLOW, goneSourcesText(gone));
        return false;
    case FlowService::CheckedWrite::NameTaken:
        warn(TITLE_CREATE_FLOW, FlowMgmt::ERR_NAME_TAKEN);
        return false;
    case FlowService::CheckedWrite::Failed:
        warn(TITLE_CREATE_FLOW, FlowMgmt::ERR_SAVE_FAILED);
        return false;
    }

    BotWindow* window = theAppContext ? theAppContext->botWindow : nullptr;
    if (window) {
        // The tree entry and the page are refreshed from the row as written, which may include
        // values changed elsewhere since the dialog opened.
        window->updateFlow(flowId, written.name, written.type);
        window->refreshFlow(flowId);
    }
    savedFlow = written;
    return true;
}

// ---- buttons --------------------------------------------------------------------

void FlowCreateDialog::on_pushButtonConfirm_clicked()
{
    // The bubbles close first; on a refusal the dialog stays open with the input kept.
    closeHelpAllDialog();
    bool done = false;
    if (mode == MODE_CREATE)
        done = save();
    else if (mode == MODE_UPDATE)
        done = update();
    if (done)
        hide();
}

void FlowCreateDialog::on_pushButtonRecord_clicked()
{
    bool done = false;
    if (mode == MODE_CREATE)
        done = save();
    else if (mode == MODE_UPDATE)
        done = update();
    // Recording starts only after a successful write. savedFlow.code is the new uuid after a
    // create, or the edited flow's code after an update.
    if (!done)
        return;
    // The manager holds nothing between calls; any instance serves.
    FlowMgmt().startRecord(savedFlow.code);
    hide();
}

void FlowCreateDialog::on_pushButtonCancel_clicked()
{
    closeHelpAllDialog();
    hide();
}

// ---- help bubbles ---------------------------------------------------------------

HelpInfoDialog* FlowCreateDialog::openHelp(HelpInfoDialog*& bubble, QWidget* anchor, const QString& title,
                                           const QList<QString>& lines)
{
    // Each button has at most one bubble: the old one is hidden and freed later, and its pointer
    // is replaced.
    if (bubble) {
        bubble->hide();
        bubble->deleteLater();
    }
    bubble = new HelpInfoDialog(nullptr);
    bubble->setHelpInfo(title, lines);
    bubble->showHelpInfo(anchor, 3);
    return bubble;
}

void FlowCreateDialog::on_pushButtonHelpScene_clicked()
{
    openHelp(sceneHelp, ui->pushButtonHelpScene, QStringLiteral("选择场景："),
             {QStringLiteral("选择或输入业务场景名称。若输入了新的场景名称，会自动创建。")});
}

void FlowCreateDialog::on_pushButtonHelpFlowType_clicked()
{
    openHelp(flowTypeHelp, ui->pushButtonHelpFlowType, QStringLiteral("任务类型："),
             {QStringLiteral("采集任务：是指通过本软件模拟人的操作从一个或多个网页中采集数据的过程。采集流程可以将采集到的数据输出到文本或接口，也可以作为录入流程的输入。"),
              QStringLiteral("录入任务：是指通过本软件模拟人的操作把数据填入到目标网页中的过程。数据可以来自一个采集流程，也可以来自于一个本地文件。"),
              QStringLiteral("校验任务：是指通过本软件对用户在网页上的输入内容进行合法性校验的过程。")});
}

void FlowCreateDialog::on_pushButtonHelpBrowser_clicked()
{
    openHelp(browserHelp, ui->pushButtonHelpBrowser, QStringLiteral("选择浏览器："),
             {QStringLiteral("选择浏览器用于录制和启动流程时打开相关的系统。")});
}

void FlowCreateDialog::showHelpRecord()
{
    openHelp(recordHelp, ui->pushButtonRecord, QStringLiteral("保存并录制："),
             {QStringLiteral("保存当前的设置，并启动浏览器开始录制。")});
}

void FlowCreateDialog::closeHelpAllDialog()
{
    // Each pointer is set to null, so a later openHelp never touches a bubble already queued for
    // deletion.
    for (HelpInfoDialog** bubble : {&sceneHelp, &flowTypeHelp, &browserHelp, &recordHelp}) {
        if (*bubble) {
            (*bubble)->hide();
            (*bubble)->deleteLater();
        }
        *bubble = nullptr;
    }
}

void FlowCreateDialog::hideEvent(QHideEvent* event)
{
    // Hiding by any route, including the title bar's close button, also closes the bubbles.
    closeHelpAllDialog();
    QDialog::hideEvent(event);
}

void FlowCreateDialog::moveEvent(QMoveEvent* event)
{
    // The bubbles are separate windows placed beside their buttons, so they would not follow the
    // dialog when it moves.
    closeHelpAllDialog();
    QDialog::moveEvent(event);
}
