/*
 * Keeps the user's request text and shows all of it, with no length cap, then sizes the bubble to
 * it.
 */
#include "ui/assistant/TaskUserMessageWidget.h"

#include "ui_TaskUserMessageWidget.h"

#include <spdlog/details/os.h>
#include <spdlog/spdlog.h>

TaskUserMessageWidget::TaskUserMessageWidget(QWidget* parent) : QWidget(parent), ui(new Ui::TaskUserMessageWidget)
{
    ui->setupUi(this);
}

TaskUserMessageWidget::~TaskUserMessageWidget()
{
    delete ui;
}

void TaskUserMessageWidget::addMessageText(const QString& text, bool replace)
{
    spdlog::info("TaskUserMessageWidget::appendText() thread id: {}", spdlog::details::os::thread_id());
    if (replace)
        messageText_ = text;
    else
        messageText_ += text;
    // Each call lays out the whole text again, even when only a piece was appended.
    ui->labelUserMessage->setText(messageText_);
    adjustSize();
}
