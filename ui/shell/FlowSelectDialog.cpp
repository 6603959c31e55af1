#include "ui/shell/FlowSelectDialog.h"

FlowSelectDialog::FlowSelectDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("选择采集任务"));
}
