#include "ui/assistant/TaskAgentMessageWidget.h"

#include "ui/assistant/TaskAgentMessageTextButton.h"

#include "ui_TaskAgentMessageWidget.h"

TaskAgentMessageWidget::TaskAgentMessageWidget(QWidget* parent) : QWidget(parent), ui(new Ui::TaskAgentMessageWidget)
{
    ui->setupUi(this);
}

TaskAgentMessageWidget::~TaskAgentMessageWidget()
{
    delete ui;
}

void TaskAgentMessageWidget::addMessageText(const QString& text, bool replace)
{
    storeMessageText(text, replace);
    showMessageText();
}

void TaskAgentMessageWidget::storeMessageText(const QString& text, bool replace)
{
    if (replace)
        messageText_ = text;
    else
        messageText_ += text;
}

void TaskAgentMessageWidget::showMessageText()
{
    ui->labelAgentMessage->setText(messageText_);
    adjustSize();
}

void TaskAgentMessageWidget::addMessageTextButton(const QString& text, std::function<void()>& callback)
{
    auto* button = new TaskAgentMessageTextButton(nullptr);
    button->setButton(text, callback);
    ui->horizontalLayout_2->addWidget(button);
}
