#pragma once

#include <QString>
#include <QWidget>

namespace Ui
{
class TaskUserMessageWidget;
}

// One request of the user: a light-blue bubble on the right beside the
// user's logo. Shown as plain text.
class TaskUserMessageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TaskUserMessageWidget(QWidget* parent = nullptr);
    ~TaskUserMessageWidget() override;

    // Replaces the stored text (replace) or appends to it, shows the whole
    // text and resizes the bubble to it.
    void addMessageText(const QString& text, bool replace);
    QString getMessageText() const { return messageText_; }

private:
    Ui::TaskUserMessageWidget* ui;
    QString messageText_;
};
