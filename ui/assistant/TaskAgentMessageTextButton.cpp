/*
 * Shows one left-aligned, link-styled button in an agent bubble; setButton stores its text and
 * callback, and each click runs that callback.
 */
#include "ui/assistant/TaskAgentMessageTextButton.h"

#include <QPushButton>

void Ui_TaskAgentMessageTextButton::setupUi(QWidget* form)
{
    // Keeps a name the caller already gave the form; only an unnamed form gets this default.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("TaskAgentMessageTextButton"));
    form->resize(240, 30);
    form->setMinimumSize(QSize(0, 30));
    pushButton = new QPushButton(form);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(QRect(0, 5, 171, 20));
    pushButton->setContextMenuPolicy(Qt::NoContextMenu);
    pushButton->setCursor(Qt::PointingHandCursor);
    QFont font;
    font.setFamily(QStringLiteral("国标黑体"));
    font.setPointSize(12);
    pushButton->setFont(font);
    pushButton->setStyleSheet(
        QStringLiteral("QPushButton { color: #015AF0; background-color: white; border: none; text-align: left; }"));
    // Ties on_pushButton_clicked to the button through its object name, so that name must stay
    // "pushButton".
    QMetaObject::connectSlotsByName(form);
}

TaskAgentMessageTextButton::TaskAgentMessageTextButton(QWidget* parent)
    : QWidget(parent), ui(new Ui_TaskAgentMessageTextButton)
{
    ui->setupUi(this);
}

TaskAgentMessageTextButton::~TaskAgentMessageTextButton()
{
    delete ui;
}

void TaskAgentMessageTextButton::setButton(const QString& text, std::function<void()>& callback)
{
    ui->pushButton->setText(text);
    // Takes over the caller's callback; clearing the caller's copy leaves it definitely empty
    // after the move.
    callback_ = std::move(callback);
    callback = nullptr;
}

QPushButton* TaskAgentMessageTextButton::button() const
{
    return ui->pushButton;
}

void TaskAgentMessageTextButton::on_pushButton_clicked()
{
    // Without setButton, or with an empty callback, a click does nothing.
    if (callback_)
        callback_();
}
