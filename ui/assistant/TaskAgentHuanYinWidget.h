#pragma once

#include <QWidget>

namespace Ui
{
class TaskAgentHuanYinWidget;
}

// The welcome bubble at the top of the conversation: the assistant's logo
// beside a greeting picture.
class TaskAgentHuanYinWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TaskAgentHuanYinWidget(QWidget* parent = nullptr);
    ~TaskAgentHuanYinWidget() override;

private:
    Ui::TaskAgentHuanYinWidget* ui;
};
