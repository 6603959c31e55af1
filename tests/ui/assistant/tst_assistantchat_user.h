#pragma once

// What the assistant tests do as the user: find the input box and the send
// button, type a question and press send.

#include "ui/assistant/TaskAgentDialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

inline QPushButton* sendButton(TaskAgentDialog* dialog)
{
    return dialog->findChild<QPushButton*>(QStringLiteral("pushButtonUserSend"));
}

inline QPlainTextEdit* inputBox(TaskAgentDialog* dialog)
{
    return dialog->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEditUserMessage"));
}

// Types the question and presses the send button, as a user does.
inline void ask(TaskAgentDialog* dialog, const QString& question)
{
    inputBox(dialog)->setPlainText(question);
    QTest::mouseClick(sendButton(dialog), Qt::LeftButton);
}
