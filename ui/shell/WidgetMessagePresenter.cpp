#include "ui/shell/WidgetMessagePresenter.h"

#include "app/util/MessagePresenter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

namespace
{
MessagePresenter::Answer show(const MessagePresenter::Request& request)
{
    QWidget* parent = qobject_cast<QWidget*>(request.parent);
    const auto buttons = QMessageBox::StandardButtons(request.buttons);
    const auto defaultButton = QMessageBox::StandardButton(request.defaultButton);
    MessagePresenter::Answer answer;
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
