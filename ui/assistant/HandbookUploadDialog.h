#pragma once

#include <QDialog>

// Uploads a system handbook and follows its processing.
class HandbookUploadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HandbookUploadDialog(QWidget* parent = nullptr);
};
