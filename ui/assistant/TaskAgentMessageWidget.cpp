/*
 * Keeps the assistant's whole answer in messageText_ and shows a copy of it in the label, cut to
 * MAX_SHOWN_CHARS characters. addMessageText is storeMessageText followed by showMessageText. A
 * caller streaming many pieces can store each piece and show once.
 */
#include "ui/assistant/TaskAgentMessageWidget.h"

#include "ui/assistant/TaskAgentMessageTextButton.h"

#include "ui_TaskAgentMessageWidget.h"

const QString TaskAgentMessageWidget::CUT_NOTE = QStringLiteral("\n\n回答内容过长，后面的内容已截断。");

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
    QString shown = messageText_;
    if (shown.size() > MAX_SHOWN_CHARS) {
        int cut = MAX_SHOWN_CHARS;
        // QString counts UTF-16 units. If unit 7999 is the first half of a pair whose second half
        // is unit 8000, the cut keeps 7999 units, so the pair is dropped whole.
        if (shown.at(cut - 1).isHighSurrogate())
            --cut; // never half a character
        shown = shown.left(cut) + CUT_NOTE;
    }
    // Once cut, a growing text changes nothing that is shown: no new layout.
    if (shown == ui->labelAgentMessage->text())
        return;
    ui->labelAgentMessage->setText(shown);
    // The bubble resizes only when the shown text really changed.
    adjustSize();
}

QString TaskAgentMessageWidget::shownMessageText() const
{
    return ui->labelAgentMessage->text();
}

void TaskAgentMessageWidget::addMessageTextButton(const QString& text, std::function<void()>& callback)
{
    // The button is made without a parent; adding it to the layout puts it under this bubble's
    // widget.
    auto* button = new TaskAgentMessageTextButton(nullptr);
    button->setButton(text, callback);
    ui->horizontalLayout_2->addWidget(button);
}
