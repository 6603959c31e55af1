#include "ui/shell/CombineFlowCreateDialog.h"

CombineFlowCreateDialog::CombineFlowCreateDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("创建组合流程"));
}
