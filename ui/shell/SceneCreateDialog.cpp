#include "ui/shell/SceneCreateDialog.h"

SceneCreateDialog::SceneCreateDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("创建业务场景"));
}
