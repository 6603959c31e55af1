#include "ui/assistant/HandbookUploadDialog.h"

HandbookUploadDialog::HandbookUploadDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("上传操作手册"));
}
