/*
 * Creates a combined flow from a chosen scene, a name and a description. Each showing calls reset,
 * which reloads the scenes into the combo box, with each scene's code kept as the item's data.
 * Confirming builds the flow record with a fresh uuid, the current date and the combined type, and
 * passes it to the flow manager. On success the dialog hides; on failure it stays open and shows
 * the manager's message, or a generic one when the manager gave none.
 */
#include "ui/shell/CombineFlowCreateDialog.h"

#include "app/AppContext.h"
#include "app/util/DateUtil.h"
#include "app/util/MessagePresenter.h"
#include "app/util/StringUtil.h"
#include "model/Flow.h"
#include "model/FlowTypeConst.h"
#include "model/Scene.h"
#include "service/SceneService.h"
#include "ui/shell/DialogTitleWidget.h"
#include "ui/shell/FlowMgmt.h"
#include "ui/shell/HintTextColour.h"

#include "ui_CombineFlowCreateDialog.h"

#include <QLayout>
#include <QShowEvent>

namespace
{
const QString WARNING_TITLE = QStringLiteral("创建流程");
// Shown when the manager refused without a reason of its own.
const QString SAVE_FAILED = QStringLiteral("保存失败，请重试。");
}

CombineFlowCreateDialog::CombineFlowCreateDialog(QWidget* parent)
    : TabContentDialog(parent), ui(new Ui::CombineFlowCreateDialog)
{
    ui->setupUi(this);
    HintTextColour::soften(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    titleWidget = new DialogTitleWidget(this, this);
    titleWidget->setTitleText(QStringLiteral("创建组合流程"));
    ui->frameTitle->layout()->addWidget(titleWidget);
}

CombineFlowCreateDialog::~CombineFlowCreateDialog()
{
    delete ui;
}

void CombineFlowCreateDialog::reset()
{
    QList<Scene> scenes;
    SceneService service;
    // When the context holds no scene service, a local instance reads the scenes instead.
    SceneService* scenesOf = (theAppContext && theAppContext->sceneService) ? theAppContext->sceneService : &service;
    scenesOf->list(scenes);
    ui->comboBoxScene->clear();
    for (const Scene& scene : scenes)
        ui->comboBoxScene->addItem(scene.name, scene.code);
    // With no scenes the box stays empty and no index is set.
    if (ui->comboBoxScene->count() > 0)
        ui->comboBoxScene->setCurrentIndex(0);
}

void CombineFlowCreateDialog::refreshTabContent()
{
}

void CombineFlowCreateDialog::showEvent(QShowEvent* event)
{
    reset();
    TabContentDialog::showEvent(event);
}

void CombineFlowCreateDialog::on_pushButtonConfirm_clicked()
{
    dao::model::Flow flow;
    flow.code = StringUtil::createUuid();
    flow.scene_code = ui->comboBoxScene->currentData().toString();
    // With an empty box currentData is an invalid variant, whose toString gives a null string.
    if (flow.scene_code.isNull())
        flow.scene_code = QLatin1String(""); // no scene listed: an empty id, not NULL
    flow.name = ui->lineEditName->text();
    flow.description = ui->plainTextEditDescription->toPlainText();
    flow.create_date = DateUtil::now();
    flow.type = FlowTypeConst::COMBINE;

    QString err;
    FlowMgmt* manager = theAppContext ? theAppContext->flowMgmt : nullptr;
    if (manager && manager->createFlow(flow, err)) {
        hide();
        return;
    }
    // Only success hides the dialog, so after a refusal the typed name and description are still
    // there to retry.
    MessagePresenter::warning(this, WARNING_TITLE, err.isEmpty() ? SAVE_FAILED : err, MessagePresenter::Ok);
}

void CombineFlowCreateDialog::on_pushButtonCancel_clicked()
{
    hide();
}
