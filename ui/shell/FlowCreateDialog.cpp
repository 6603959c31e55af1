#include "ui/shell/FlowCreateDialog.h"

FlowCreateDialog::FlowCreateDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("创建流程"));
}
