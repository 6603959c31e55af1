/*
 * Builds the welcome bubble from its generated form, which the widget owns and deletes.
 */
#include "ui/assistant/TaskAgentHuanYinWidget.h"

#include "ui_TaskAgentHuanYinWidget.h"

TaskAgentHuanYinWidget::TaskAgentHuanYinWidget(QWidget* parent) : QWidget(parent), ui(new Ui::TaskAgentHuanYinWidget)
{
    ui->setupUi(this);
}

TaskAgentHuanYinWidget::~TaskAgentHuanYinWidget()
{
    delete ui;
}
