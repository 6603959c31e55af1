#include "ui/shell/HelpInfoDialog.h"

HelpInfoDialog::HelpInfoDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral(""));
}
