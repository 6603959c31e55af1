/*
 * The home page tab: opens the shared assistant and handbook upload dialogs held by the
 * application context, and runs a two-step help tour. showHelp runs on each window activation and
 * after the parent window stops moving, and isHelpShowed limits it to once. When a move begins,
 * visible bubbles are deleted and the flag is cleared, so the tour comes back at the new position.
 * The bubbles are held in QPointers, which become null once a bubble is deleted.
 */
#include "ui/shell/HomeDialog.h"

#include "ui_HomeDialog.h"

#include "app/AppContext.h"
#include "ui/assistant/HandbookUploadDialog.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/shell/HelpInfoDialog.h"
#include "ui/shell/ShellResources.h"

#include <QEvent>

namespace
{
const QString CSS_UPLOAD_DISABLE = QStringLiteral("border-image: url(:/home/resources/ui2/home-up-disable.png);");
const QString CSS_AGENT = QStringLiteral("border-image: url(:/home/resources/ui2/home-agent.png);");
}

HomeDialog::HomeDialog(QWidget* parent) : TabContentDialog(parent), ui(new Ui::HomeDialog)
{
    initVelmoraResources();
    ui->setupUi(this);
}

HomeDialog::~HomeDialog()
{
    delete ui;
}

void HomeDialog::on_pushButtonTaskAgent_clicked()
{
    // Does nothing without a context or without the dialog.
    if (!theAppContext || !theAppContext->taskAgentDialog)
        return;
    QDialog* agent = theAppContext->taskAgentDialog;
    // Shows the assistant when hidden, else brings it to the front.
    if (agent->isHidden())
        agent->show();
    else
        agent->activateWindow();
}

void HomeDialog::on_pushButtonHandbookUpload_clicked()
{
    if (!theAppContext || !theAppContext->handbookUploadDialog)
        return;
    HandbookUploadDialog* upload = theAppContext->handbookUploadDialog;
    // An open upload dialog is only brought to the front; its callback stays as it was.
    if (!upload->isHidden()) {
        upload->activateWindow();
        return;
    }
    // The page may be gone when a late callback arrives.
    QPointer<HomeDialog> self(this);
    // After a successful upload, switches the two buttons' pictures: upload to its disabled look,
    // the assistant button to its own picture.
    upload->setUploadCallback([self](bool ok) {
        if (!ok || !self)
            return;
        self->ui->pushButtonHandbookUpload->setStyleSheet(CSS_UPLOAD_DISABLE);
        self->ui->pushButtonTaskAgent->setStyleSheet(CSS_AGENT);
    });
    upload->openFileAndShow();
}

void HomeDialog::showHelp()
{
    if (isHelpShowed)
        return;
    // A bubble left hidden by an earlier round would otherwise linger until
    // the page goes.
    for (QPointer<HelpInfoDialog>* bubble : {&uploadHelpDialog, &agentHelpDialog})
        if (*bubble)
            (*bubble)->deleteLater();
    // The upload bubble shows at once, left of its button; the agent bubble is made now but shows
    // only through the next callback, below its button.
    uploadHelpDialog = new HelpInfoDialog(this);
    uploadHelpDialog->setHelpInfo(QStringLiteral("第一步，上传操作手册"),
                                  {QStringLiteral("上传小助手执行任务的系统操作手册（Word文档），以便小助手学习系统使用。")});
    uploadHelpDialog->showHelpInfo(ui->pushButtonHandbookUpload, HelpInfoDialog::POSITION_LEFT);

    agentHelpDialog = new HelpInfoDialog(this);
    agentHelpDialog->setHelpInfo(QStringLiteral("第二步，开始配置"),
                                 {QStringLiteral("打开AI助手对话框，输入任务内容，助手会帮你生成自动化任务。")});

    QPointer<HomeDialog> self(this);
    // Checks both the page and the agent bubble, since either may be gone by the time of the
    // click.
    uploadHelpDialog->setNextCallback([self] {
        if (self && self->agentHelpDialog)
            self->agentHelpDialog->showHelpInfo(self->ui->pushButtonTaskAgent, HelpInfoDialog::POSITION_BELOW);
    });
    isHelpShowed = true;
}

void HomeDialog::onParentMoveBegin()
{
    // Only visible bubbles are dropped, and only then is the flag cleared; after a move with no
    // visible bubble the tour does not run again.
    for (QPointer<HelpInfoDialog>* bubble : {&uploadHelpDialog, &agentHelpDialog}) {
        if (*bubble && (*bubble)->isVisible()) {
            (*bubble)->hide();
            (*bubble)->deleteLater();
            *bubble = nullptr;
            isHelpShowed = false;
        }
    }
}

void HomeDialog::onParentMoveEnd()
{
    showHelp();
}

bool HomeDialog::event(QEvent* event)
{
    // Every activation tries; the flag keeps the tour to one run.
    if (event->type() == QEvent::WindowActivate)
        showHelp();
    return TabContentDialog::event(event);
}

void HomeDialog::showEvent(QShowEvent* event)
{
    // The page sits in a tab: the first-show positioning of a dialog does not apply.
    QWidget::showEvent(event);
}

void HomeDialog::hideEvent(QHideEvent* event)
{
    // Bubbles are only hidden and the flag stays set, so showing the page again does not bring
    // them back.
    if (uploadHelpDialog)
        uploadHelpDialog->hide();
    if (agentHelpDialog)
        agentHelpDialog->hide();
    TabContentDialog::hideEvent(event);
}
