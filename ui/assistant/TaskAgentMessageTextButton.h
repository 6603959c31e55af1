#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

// The form of the link button, built in code: one flat push button laid out
// by position, not in a layout.
class Ui_TaskAgentMessageTextButton
{
public:
    QPushButton* pushButton = nullptr;

    void setupUi(QWidget* form);
};

// A link-style button inside an assistant bubble that calls a function when
// clicked (such as "下一步 >>" after a task was created).
class TaskAgentMessageTextButton : public QWidget
{
    Q_OBJECT
public:
    explicit TaskAgentMessageTextButton(QWidget* parent = nullptr);
    ~TaskAgentMessageTextButton() override;

    // Sets the caption and takes over the callback: the caller's function
    // object is left empty.
    void setButton(const QString& text, std::function<void()>& callback);

    QPushButton* button() const;

private slots:
    void on_pushButton_clicked();

private:
    Ui_TaskAgentMessageTextButton* ui;
    std::function<void()> callback_ = [] {};
};
