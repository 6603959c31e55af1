/*
 * Collects a name and a description for a new scene and passes them to the scene controller held
 * by the app context. On success the main window gets the new tree entry and the dialog hides. On
 * refusal a warning tells a taken name from a failed save. The help bubble is a separate
 * parentless window held in helpInfoDialog. closeHelp disposes of it before each button action, on
 * move, on hide and on destruction, and every hide also empties both fields.
 */
#include "ui/shell/SceneCreateDialog.h"

#include "ui_SceneCreateDialog.h"

#include "app/AppContext.h"
#include "app/util/MessagePresenter.h"
#include "model/Scene.h"
#include "service/SceneService.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/DialogTitleWidget.h"
#include "ui/shell/HelpInfoDialog.h"
#include "ui/shell/SceneMgmt.h"

SceneCreateDialog::SceneCreateDialog(QWidget* parent) : QDialog(parent), ui(new Ui::SceneCreateDialog)
{
    ui->setupUi(this);
    // Frameless and translucent: the dialog draws its own title bar through the DialogTitleWidget
    // placed in frameTitle.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    helpInfoDialog = nullptr;
    titleWidget = new DialogTitleWidget(this, this);
    titleWidget->setTitleText(QStringLiteral("创建业务场景"));
    ui->frameTitle->layout()->addWidget(titleWidget);
}

SceneCreateDialog::~SceneCreateDialog()
{
    closeHelp();
    delete ui;
}

void SceneCreateDialog::clear()
{
    ui->lineEditName->setText(QLatin1String(""));
    ui->plainTextEditSceneDescription->clear();
}

void SceneCreateDialog::closeHelp()
{
    // The bubble is hidden at once but deleted later, and the pointer is reset, so calling this
    // twice does nothing.
    if (helpInfoDialog) {
        helpInfoDialog->hide();
        helpInfoDialog->deleteLater();
    }
    helpInfoDialog = nullptr;
}

void SceneCreateDialog::on_pushButtonConfirm_clicked()
{
    closeHelp();
    // Without an app context or scene controller the click does nothing and the dialog stays open.
    if (!theAppContext || !theAppContext->sceneMgmt)
        return;
    const QString name = ui->lineEditName->text();
    const QString description = ui->plainTextEditSceneDescription->toPlainText();
    QString sceneId;
    if (theAppContext->sceneMgmt->createScene(sceneId, name, description)) {
        if (theAppContext->botWindow)
            theAppContext->botWindow->createScene(sceneId, name);
        hide();
        return;
    }
    // Refused: say why, and keep what was typed.
    Scene existing;
    // The name is looked up again after a refusal to tell a duplicate from a failed insert; the
    // dialog stays shown, since hiding would clear what was typed.
    const bool taken = SceneService().findByName(existing, name);
    MessagePresenter::warning(this, QStringLiteral("创建业务场景"),
                              taken ? QStringLiteral("场景名称已存在，请尝试其他场景名称。")
                                    : QStringLiteral("保存失败"),
                              MessagePresenter::Ok);
}

void SceneCreateDialog::on_pushButtonCancel_clicked()
{
    closeHelp();
    hide();
}

void SceneCreateDialog::on_pushButtonHelpScene_clicked()
{
    closeHelp();
    // The bubble has no parent widget, and closeHelp runs first, so at most one bubble exists at a
    // time.
    helpInfoDialog = new HelpInfoDialog(nullptr);
    helpInfoDialog->setHelpInfo(QStringLiteral("场景名称："),
                                {QStringLiteral("根据办公业务需要，创建业务场景用于自动化任务分组。")});
    helpInfoDialog->showHelpInfo(ui->pushButtonHelpScene, 3);
}

void SceneCreateDialog::moveEvent(QMoveEvent* event)
{
    // The bubble is placed beside the help button, so a move of the dialog would leave it
    // stranded.
    closeHelp();
    QDialog::moveEvent(event);
}

void SceneCreateDialog::hideEvent(QHideEvent* event)
{
    // Clearing here covers every way of hiding, confirm and cancel alike.
    clear();
    closeHelp();
    QDialog::hideEvent(event);
}
