#include "ui/shell/WidgetMessagePresenter.h"

#include "app/util/MessagePresenter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QVariant>
#include <QWidget>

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
    default:
        return QMessageBox::Information;
    }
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
            return;
        }
    }
    auto* box = new QMessageBox(iconOf(request.kind), request.title, request.text, QMessageBox::Ok,
                                qobject_cast<QWidget*>(request.parent));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setProperty(NOTICE_KEY, key);
    open.append(box);
    box->show();
}

MessagePresenter::Answer show(const MessagePresenter::Request& request)
{
    QWidget* parent = qobject_cast<QWidget*>(request.parent);
    const auto buttons = QMessageBox::StandardButtons(request.buttons);
    const auto defaultButton = QMessageBox::StandardButton(request.defaultButton);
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
        answer.button = QMessageBox::information(parent, request.title, request.text, buttons, defaultButton);
        break;
    case MessagePresenter::Kind::Warning:
        answer.button = QMessageBox::warning(parent, request.title, request.text, buttons, defaultButton);
        break;
    case MessagePresenter::Kind::Critical:
        answer.button = QMessageBox::critical(parent, request.title, request.text, buttons, defaultButton);
        break;
    case MessagePresenter::Kind::Question:
        answer.button = QMessageBox::question(parent, request.title, request.text, buttons, defaultButton);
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
