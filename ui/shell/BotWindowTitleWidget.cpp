/*
 * Builds the main window's title bar from its form, attaches drop-down menus to the file, tool and
 * help buttons, and turns the minimise, maximise and close buttons into calls on the main window
 * or the application. Dragging is split over three mouse handlers: a press records where the
 * cursor and the window were, each move shifts the window by the cursor's offset since then, and
 * the begin and end callbacks given at construction run around it. The help document is looked up
 * beside the executable each time it is opened.
 */
#include "ui/shell/BotWindowTitleWidget.h"

#include "ui_BotWindowTitleWidget.h"

#include "app/AppContext.h"
#include "app/util/MessagePresenter.h"
#include "ui/lists/DictTypeForm.h"
#include "ui/lists/VerifyRuleForm.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/CombineFlowCreateDialog.h"
#include "ui/shell/FlowCreateDialog.h"
#include "ui/shell/SceneCreateDialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

#include <spdlog/spdlog.h>

const QString BotWindowTitleWidget::HELP_DOCUMENT_NAME = QStringLiteral("orvin-velmora-handbook.pdf");

BotWindowTitleWidget::BotWindowTitleWidget(QMainWindow* window, std::function<void()> begin,
                                           std::function<void()> end, QWidget* parent)
    : QWidget(parent), ui(new Ui::BotWindowTitleWidget), window(window), beginCallback(std::move(begin)),
      endCallback(std::move(end))
{
    ui->setupUi(this);
    // The public pointer can only be filled after setupUi has created the form's button; before
    // this it is null.
    pushButtonClose = ui->pushButtonClose;
    dragging = false;
    // initMenu attaches the menus to the form's buttons, so it must run after setupUi.
    initMenu();
}

BotWindowTitleWidget::~BotWindowTitleWidget()
{
    delete ui;
}

void BotWindowTitleWidget::initMenu()
{
    menuFile = new QMenu(this);
    // Every title-bar menu uses the main window's menu style sheet, so these menus look like the
    // tree's menus.
    menuFile->setStyleSheet(BotWindow::MENU_QSS);
    // The create actions reach the single dialogs held by the application context; when the
    // context or the dialog is not set, the action does nothing.
    menuFile->addAction(QStringLiteral("创建业务场景"), this, [] {
        if (theAppContext && theAppContext->sceneCreateDialog)
            theAppContext->sceneCreateDialog->show();
    });
    menuFile->addAction(QStringLiteral("创建自动化任务"), this, [] {
        if (theAppContext && theAppContext->flowCreateDialog)
            theAppContext->flowCreateDialog->showCreate();
    });
    menuFile->addAction(QStringLiteral("创建组合任务"), this, [] {
        if (theAppContext && theAppContext->combineFlowCreateDialog)
            theAppContext->combineFlowCreateDialog->show();
    });
    ui->pushButtonFile->setMenu(menuFile);

    menuTool = new QMenu(this);
    menuTool->setStyleSheet(BotWindow::MENU_QSS);
    // Every use opens another window of its own, which frees itself on close.
    menuTool->addAction(QStringLiteral("字典管理"), this, [] {
        auto* form = new DictTypeForm(nullptr);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
    });
    menuTool->addAction(QStringLiteral("校验规则"), this, [] {
        auto* form = new VerifyRuleForm(nullptr);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
    });
    ui->pushButtonTool->setMenu(menuTool);

    menuHelp = new QMenu(this);
    menuHelp->setStyleSheet(BotWindow::MENU_QSS);
    menuHelp->addAction(QStringLiteral("帮助文档"), this, [this] { openHelpDocument(); });
    menuHelp->addAction(QStringLiteral("版本更新"));
    ui->pushButtonHelp->setMenu(menuHelp);
}

QString BotWindowTitleWidget::helpDocumentPath()
{
    // applicationDirPath carries no trailing slash, hence the added one: with the executable in
    // C:/app the result is C:/app/ followed by HELP_DOCUMENT_NAME.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + HELP_DOCUMENT_NAME;
}

void BotWindowTitleWidget::openHelpDocument()
{
    const QString path = helpDocumentPath();
    spdlog::info(" doc:{}", path.toStdString());
    // Two failures give two messages: a missing file gives a warning, while a file the desktop
    // cannot open gives a critical message.
    if (QFileInfo::exists(path)) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            MessagePresenter::critical(this, QStringLiteral("错误"), QStringLiteral("无法打开帮助文档！"));
    } else {
        MessagePresenter::warning(this, QStringLiteral("错误"), QStringLiteral("帮助文档未找到！"));
    }
}

void BotWindowTitleWidget::on_pushButtonMin_clicked()
{
    if (window)
        window->showMinimized();
}

void BotWindowTitleWidget::on_pushButtonMax_clicked()
{
    if (!window)
        return;
    // The one button toggles between maximised and normal size.
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void BotWindowTitleWidget::on_pushButtonClose_clicked()
{
    // Ends the event loop; main then runs the shutdown steps.
    QCoreApplication::exit(0);
}

void BotWindowTitleWidget::mousePressEvent(QMouseEvent* event)
{
    // A maximised window is not dragged, and the begin callback runs only when a drag really
    // starts.
    if (window && !window->isMaximized()) {
        dragging = true;
        pressGlobalPos = event->globalPos();
        pressWindowPos = window->pos();
        if (beginCallback)
            beginCallback();
    }
    QWidget::mousePressEvent(event);
}

void BotWindowTitleWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Example: pressed at global (500, 300) with the window at (100, 50); the cursor moves to
    // (520, 310), so the window moves to (120, 60).
    if (dragging && window)
        window->move(pressWindowPos + event->globalPos() - pressGlobalPos);
    QWidget::mouseMoveEvent(event);
}

void BotWindowTitleWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The end callback runs on every release, including one after a press on a maximised window
    // where no drag or begin callback happened.
    dragging = false;
    if (endCallback)
        endCallback();
    QWidget::mouseReleaseEvent(event);
}
