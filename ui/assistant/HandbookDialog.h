#pragma once

#include "model/Handbook.h"

#include <QDialog>
#include <QString>

namespace Ui
{
class HandbookDialog;
}

// Shows one uploaded handbook: its names and the list of the business
// system's functions that the handbook server returns for it.
class HandbookDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HandbookDialog(QWidget* parent = nullptr);
    ~HandbookDialog() override;

    // Fills the fields and fetches the function list once (blocking until the
    // request has ended). Failures only reach the log; the table then stays.
    void openHandbook(const Handbook& handbook);

    // The handbook server address; tests point it at a local server.
    void setServerAddress(const QString& address) { serverAddress = address; }

private:
    Ui::HandbookDialog* ui;
    QString serverAddress;
};
