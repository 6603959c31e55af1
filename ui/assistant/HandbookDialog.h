#pragma once

#include "model/Handbook.h"
#include "ui/assistant/HandbookFunctionFetch.h"

#include <QDialog>
#include <QString>

#include <memory>

class QCloseEvent;
class QTimer;

namespace Ui
{
class HandbookDialog;
}

// Shows one uploaded handbook: its names and the list of the business
// system's functions that the handbook server returns for it. The list is
// fetched on a worker, so the window never waits on the server; closing the
// dialog, or the end of the program, cuts the request and joins the worker.
class HandbookDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HandbookDialog(QWidget* parent = nullptr);
    ~HandbookDialog() override;

    // Fills the fields and starts fetching the function list once; returns at
    // once. The list fills the table when the reply comes; failures only
    // reach the log, the table then stays.
    void openHandbook(const Handbook& handbook);

    // The handbook server address; tests point it at a local server.
    void setServerAddress(const QString& address) { serverAddress = address; }
    // How long the whole request may take; tests shorten it.
    void setRequestDeadline(int ms) { deadlineMs = ms; }

    // The function list is still being fetched.
    bool isFetching() const;
    // Cuts the request and waits for its worker, which then ends at once.
    void stopFetching();

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showFunctions(quint64 id, const HandbookFunctionFetch::Result& result);

    Ui::HandbookDialog* ui;
    QString serverAddress;
    int deadlineMs;
    std::unique_ptr<HandbookFunctionFetch> fetch;
    QTimer* deadline = nullptr;
    quint64 fetchSerial = 0; // the request whose result the table takes
};
