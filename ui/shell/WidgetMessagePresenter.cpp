#include "ui/shell/WidgetMessagePresenter.h"

#include "app/AppContext.h"
#include "app/util/LogText.h"
#include "app/util/MessagePresenter.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/PresentedMessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace
{
const char* const NOTICE_KEY = "velmoraNoticeKey";

QList<QPointer<QMessageBox>>& notices()
{
    static QList<QPointer<QMessageBox>> open;
    return open;
}

QMessageBox::Icon iconOf(MessagePresenter::Kind kind)
{
    switch (kind) {
    case MessagePresenter::Kind::Warning:
        return QMessageBox::Warning;
    case MessagePresenter::Kind::Critical:
        return QMessageBox::Critical;
    case MessagePresenter::Kind::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

bool isShown(const QWidget* window)
{
    return window && window->isVisible() && !window->isMinimized();
}

// The window a box stands over when nobody asked over a window: the main
// window while it is shown (else another shown main window of the program).
QWidget* mainWindow()
{
    if (theAppContext && isShown(theAppContext->botWindow))
        return theAppContext->botWindow;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (qobject_cast<QMainWindow*>(window) && isShown(window))
            return window;
    }
    return nullptr;
}

// Box texts carry paths, names and server answers: shown as rich text, an
// <img> in them would have Qt read a local file on the GUI thread. The box is
// shown over the requester's window but is not its child, so that window's
// style sheet does not reach it. A box asked without a window (one raised by
// work in the background, such as a browser search that found nothing) is
// shown over the main window: left on its own it could open behind it, and a
// key meant for the box would reach the main window instead.
QMessageBox* newBox(const MessagePresenter::Request& request, QMessageBox::StandardButtons buttons)
{
    QWidget* over = qobject_cast<QWidget*>(request.parent);
    if (!over)
        over = mainWindow();
    auto* box = new PresentedMessageBox(iconOf(request.kind), request.title, request.text, buttons, over);
    box->setTextFormat(Qt::PlainText);
    return box;
}

// A modal box as QMessageBox::warning() and its kin show it, but with its
// text plain. The box is held by QPointer: its parent may go while it waits.
int execBox(const MessagePresenter::Request& request)
{
    const auto buttons = QMessageBox::StandardButtons(request.buttons);
    const auto defaultButton = QMessageBox::StandardButton(request.defaultButton);
    QPointer<QMessageBox> box = newBox(request, buttons);
    if (defaultButton != QMessageBox::NoButton && (buttons & defaultButton)) {
        box->setDefaultButton(defaultButton);
    } else {
        // As the static functions do: the first accepting button is the default.
        for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
            QAbstractButton* button = (buttons & mask) ? box->button(QMessageBox::StandardButton(mask)) : nullptr;
            if (button && box->buttonRole(button) == QMessageBox::AcceptRole) {
                box->setDefaultButton(qobject_cast<QPushButton*>(button));
                break;
            }
        }
    }
    const int result = box->exec();
    if (!box)
        return QMessageBox::Cancel;
    const int answer = result == -1 ? int(QMessageBox::Cancel) : int(box->standardButton(box->clickedButton()));
    delete box.data();
    return answer;
}

// A box shown without waiting; an identical one still open is raised instead.
void showNotice(const MessagePresenter::Request& request)
{
    const QString key = QString::number(int(request.kind)) + QLatin1Char('\n') + request.title + QLatin1Char('\n')
                        + request.text;
    QList<QPointer<QMessageBox>>& open = notices();
    open.removeAll(QPointer<QMessageBox>());
    for (const QPointer<QMessageBox>& box : open) {
        if (box && box->isVisible() && box->property(NOTICE_KEY).toString() == key) {
            box->raise();
            box->activateWindow();
            return;
        }
    }
    // Requests of other programs can ask for any number of distinct boxes;
    // past the limit they go to the log only.
    const auto shown = std::count_if(open.cbegin(), open.cend(),
                                     [](const QPointer<QMessageBox>& box) { return box && box->isVisible(); });
    if (shown >= WidgetMessagePresenter::MAX_OPEN_NOTICES) {
        spdlog::warn("{} message boxes open, this one is not shown: [{}] {}", shown,
                     LogText::clip(request.title).toStdString(), LogText::clip(request.text).toStdString());
        return;
    }
    QMessageBox* box = newBox(request, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setProperty(NOTICE_KEY, key);
    open.append(box);
    box->show();
    // Keys go to the new box, as they do to a box that waits.
    box->raise();
    box->activateWindow();
}

MessagePresenter::Answer show(const MessagePresenter::Request& request)
{
    QWidget* parent = qobject_cast<QWidget*>(request.parent);
    MessagePresenter::Answer answer;
    const bool box = request.kind == MessagePresenter::Kind::Information
                     || request.kind == MessagePresenter::Kind::Warning
                     || request.kind == MessagePresenter::Kind::Critical;
    if (box && !request.blocking) {
        showNotice(request);
        answer.button = MessagePresenter::Ok;
        return answer;
    }
    switch (request.kind) {
    case MessagePresenter::Kind::Information:
    case MessagePresenter::Kind::Warning:
    case MessagePresenter::Kind::Critical:
    case MessagePresenter::Kind::Question:
        answer.button = execBox(request);
        break;
    case MessagePresenter::Kind::OpenFile:
        answer.path = QFileDialog::getOpenFileName(parent, request.title, request.text, request.filter);
        break;
    case MessagePresenter::Kind::SaveFile:
        answer.path = QFileDialog::getSaveFileName(parent, request.title, request.text, request.filter);
        break;
    case MessagePresenter::Kind::Directory:
        answer.path = QFileDialog::getExistingDirectory(parent, request.title, request.text);
        break;
    }
    return answer;
}
}

void WidgetMessagePresenter::install()
{
    MessagePresenter::setHandler(show);
}

QList<QPointer<QMessageBox>> WidgetMessagePresenter::openNotices()
{
    QList<QPointer<QMessageBox>> open = notices();
    open.removeAll(QPointer<QMessageBox>());
    return open;
}
