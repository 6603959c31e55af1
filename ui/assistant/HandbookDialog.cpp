/*
 * Fills the dialog from a handbook and fetches its function list through a HandbookFunctionFetch,
 * holding at most one at a time. Each fetch is stamped with fetchSerial; stopFetching() bumps it,
 * cancels and joins, so a result already queued by an older fetch is ignored in showFunctions(). A
 * single-shot timer bounds the whole request by expiring the fetch, which then reports a failure.
 * done(), closeEvent(), the destructor and aboutToQuit all stop fetching.
 */
#include "ui/assistant/HandbookDialog.h"
#include "ui_HandbookDialog.h"

#include "ui/assistant/HandbookFunctionFetch.h"
#include "ui/assistant/HandbookUploadDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidgetItem>
#include <QTimer>

HandbookDialog::HandbookDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::HandbookDialog), serverAddress(HandbookUploadDialog::DEFAULT_SERVER_ADDRESS),
      deadlineMs(HandbookFunctionFetch::DEADLINE_MS)
{
    ui->setupUi(this);
    ui->tableWidget->setHorizontalHeaderLabels(QStringList(QStringLiteral("功能清单")));
    ui->tableWidget->horizontalHeader()->setStretchLastSection(true);
    ui->tableWidget->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui->tableWidget->setColumnWidth(0, 400);
    ui->tableWidget->setRowCount(0);

    deadline = new QTimer(this);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this] {
        // The result still comes, as a failed request.
        if (fetch)
            fetch->expire();
    });
    // No worker may outlive the program's last event loop.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { stopFetching(); });
}

HandbookDialog::~HandbookDialog()
{
    stopFetching();
    delete ui;
}

bool HandbookDialog::isFetching() const
{
    return fetch != nullptr;
}

void HandbookDialog::stopFetching()
{
    deadline->stop();
    ++fetchSerial; // a result already queued is dropped
    if (fetch) {
        fetch->cancelAndJoin();
        fetch.reset();
    }
}

void HandbookDialog::done(int result)
{
    stopFetching();
    QDialog::done(result);
}

void HandbookDialog::closeEvent(QCloseEvent* event)
{
    stopFetching();
    QDialog::closeEvent(event);
}

void HandbookDialog::openHandbook(const Handbook& handbook)
{
    ui->lineEditName->setText(handbook.name);
    ui->lineEditSystemUrl->setText(handbook.system_url);
    ui->lineEditSystemName->setText(handbook.system_title);

    bool ok = false;
    // A code that is not a base-10 integer, such as "12a", becomes id 0.
    int id = handbook.code.toInt(&ok, 10);
    if (!ok)
        id = 0;

    // Stopping first bumps fetchSerial, so the new fetch's serial differs from any result still
    // queued.
    stopFetching();
    const quint64 serial = fetchSerial;
    // The queued callback may run after the dialog is deleted; the QPointer is then null and the
    // result is dropped.
    const QPointer<HandbookDialog> self(this);
    fetch = std::make_unique<HandbookFunctionFetch>(
        serverAddress.toStdString(), id, [self, serial](const HandbookFunctionFetch::Result& result) {
            if (self)
                self->showFunctions(serial, result);
        });
    fetch->start();
    // The timer starts after the worker, and showFunctions() or stopFetching() stops it.
    deadline->start(deadlineMs);
}

void HandbookDialog::showFunctions(quint64 id, const HandbookFunctionFetch::Result& result)
{
    // A result from a stopped or replaced fetch carries an older serial.
    if (id != fetchSerial)
        return;
    deadline->stop();
    // The worker has queued its last call; this join is immediate.
    fetch.reset();
    switch (result.outcome) {
    case HandbookFunctionFetch::Outcome::NetworkFailed:
    case HandbookFunctionFetch::Outcome::Refused:
        return; // logged by the worker; the table stays
    case HandbookFunctionFetch::Outcome::Empty:
        ui->tableWidget->setRowCount(0);
        return;
    case HandbookFunctionFetch::Outcome::Functions:
        break;
    }
    const QStringList& names = result.names;
    // One row per name in reply order, empty names included.
    ui->tableWidget->setRowCount(names.size());
    for (int i = 0; i < names.size(); ++i)
        ui->tableWidget->setItem(i, 0, new QTableWidgetItem(names.at(i)));
}
