/*
 * Uploads a Word handbook as base64 inside a JSON body, then polls the server's processing task
 * and mirrors its progress on the dialog's pages. startUploadThread snapshots the form and file on
 * the GUI thread into a HandbookUploadJob, whose thread runs upload() and, once the row is stored,
 * query(). Every visible effect goes back to the GUI thread through post() or storeRow(), where
 * follows() drops it unless the dialog still exists, its generation_ matches the job's and
 * currentEnded_ is false. Both threads touch the job's SocketCancel, its mutex, condition variable
 * and store state, and the atomic done flag.
 */
#include "ui/assistant/HandbookUploadDialog.h"
#include "ui_HandbookUploadDialog.h"

#include "app/AppContext.h"
#include "app/util/DateUtil.h"
#include "app/util/MessagePresenter.h"
#include "app/util/LogText.h"
#include "app/util/NJsonUtil.h"
#include "app/util/SocketCancel.h"
#include "model/SQLiteHelper.h"
#include "model/SystemConfig.h"
#include "service/SystemConfigService.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/DialogTitleWidget.h"
#include "ui/shell/HintTextColour.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMovie>
#include <QPointer>
#include <QTabBar>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

// Used until setServerAddress replaces it; both paths below are appended to it.
const QString HandbookUploadDialog::DEFAULT_SERVER_ADDRESS = QStringLiteral("http://localhost:8000");

namespace
{
const char* const UPLOAD_PATH = "/rextal/uploadHandbook";
// The %d takes the task id through QString::asprintf in query(): id 57 gives
// "/rextal/findTaskById?taskId=57".
const char* const QUERY_PATH = "/rextal/findTaskById?taskId=%d";
const char* const JSON_TYPE = "application/json";
// Tab indexes of the dialog's pages; currentPage() reports the same numbers.
constexpr int PAGE_FORM = 0;
constexpr int PAGE_PROGRESS = 1;
constexpr int PAGE_OK = 2;
constexpr int PAGE_FAIL = 3;
// Default text of the failure page; it is set again before each upload so an earlier server
// description does not linger.
const QString TEXT_FAILED = QStringLiteral("上传失败！");
// The log gets the start of the upload request (the handbook itself follows).
constexpr std::size_t MAX_LOGGED_REQUEST_BYTES = 300;

// The processing task of a handbook server reply; fields missing or of
// another type read as 0 / "".
struct TaskReply
{
    int code = 0;
    int id = 0;
    int status = 0;
    int progress = 0;
    QString description;
};

// Reads "code" from the top level and the task fields from the "data" object. A body that is no
// object, or whose "data" is missing or no object, reads its task fields from the empty noData, so
// {"code":200} yields code 200, id 0, status 0 and an empty description.
TaskReply readTask(const nlohmann::json& body)
{
    TaskReply reply;
    reply.code = NJsonUtil::getFieldInt(body, "code", 0);
    // Static, so the reference below binds to an object that outlives this call.
    static const nlohmann::json noData;
    const nlohmann::json& data = body.is_object() && body.contains("data") && body["data"].is_object()
                                     ? body["data"]
                                     : noData;
    reply.id = NJsonUtil::getFieldInt(data, "id", 0);
    reply.status = NJsonUtil::getFieldInt(data, "status", 0);
    reply.progress = NJsonUtil::getFieldInt(data, "progress", 0);
    reply.description = NJsonUtil::getFieldQString(data, "progressDesc", QString());
    return reply;
}
}

// One upload: an immutable snapshot of what it sends, and the means to cancel
// it from the GUI thread (SocketCancel: the flag, the wake-up of the waits
// and the socket of the request in flight).
class HandbookUploadJob : public std::enable_shared_from_this<HandbookUploadJob>
{
public:
    // Set once on the GUI thread before the thread starts, and only read afterwards.
    std::string baseUrl;
    std::string body;
    // Compared with the dialog's generation_ by follows() to tell this upload from a newer one.
    quint64 generation = 0;
    int pollMs = 0;
    int finishMs = 0;
    int doneMs = 0;
    QPointer<HandbookUploadDialog> dialog;

    // Set when run() returns; cancelWorkers(false) joins only threads with this set, so it does
    // not wait on one still running.
    std::atomic<bool> done{false};

    // Never blocks.
    void cancel()
    {
        // Sets the flag, wakes wait() and cuts the socket of a request in flight.
        cancel_->cancel();
        // The store of the row is waited for under the job's own lock.
        std::lock_guard<std::mutex> lock(mutex);
        // Notifying under the lock means storeRow cannot test its predicate, miss the flag and
        // then sleep: it either sees the flag or is already waiting when the notify comes.
        wake.notify_all();
    }

    bool isCancelled() { return cancel_->isCancelled(); }

    // Sleeps for `ms` unless cancelled first; false when cancelled.
    bool wait(int ms) { return cancel_->waitFor(ms); }

    // Runs one request on a new client that cancel() can interrupt.
    template <class Request>
    httplib::Result send(httplib::Client& client, Request request)
    {
        // A job cancelled before this point never connects; the result carries Error::Canceled
        // like a cut request.
        if (isCancelled())
            return httplib::Result(nullptr, httplib::Error::Canceled);
        // The client is registered only for the duration of the call, so cancel() can close its
        // socket; release() comes before the caller's client goes out of scope.
        cancel_->watch(client);
        httplib::Result result = request(client);
        cancel_->release();
        return result;
    }

    // Hands an effect to the GUI thread; it runs only while the dialog exists
    // and still follows this upload.
    void post(std::function<void(HandbookUploadDialog*)> effect)
    {
        if (isCancelled())
            return;
        // The lambda captures copies of the target and the generation, not this, so it does not
        // touch the job when it runs.
        QPointer<HandbookUploadDialog> target = dialog;
        const quint64 gen = generation;
        // qApp lives on the GUI thread, so the lambda is queued there from the worker; follows()
        // is checked when it runs, not when it is posted.
        QMetaObject::invokeMethod(qApp, [target, gen, effect] {
            if (follows(target, gen))
                effect(target.data());
        });
    }

    // Hands the store of the row to the GUI thread and waits for its outcome,
    // so that polling starts only for a stored row; false when the row was not
    // stored (a failed store, or the upload no longer followed) or on cancel.
    bool storeRow(const QString& id)
    {
        QPointer<HandbookUploadDialog> target = dialog;
        const quint64 gen = generation;
        // A weak reference: the queued store does not keep the job alive, and a job already gone
        // gets no outcome.
        std::weak_ptr<HandbookUploadJob> self = shared_from_this();
        QMetaObject::invokeMethod(qApp, [target, gen, id, self] {
            bool stored = false;
            if (follows(target, gen)) {
                // createHandbook uses taskId_ as the row's code, so it is set first.
                target->taskId_ = id;
                stored = target->createHandbook();
            }
            if (std::shared_ptr<HandbookUploadJob> job = self.lock())
                job->settleStore(stored);
        });
        // Returns once settleStore posts an outcome or cancel() sets the flag; a cancel after a
        // successful store still returns false, so no polling starts.
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return cancel_->isCancelled() || store != Store::Pending; });
        return !cancel_->isCancelled() && store == Store::Stored;
    }

    void run()
    {
        // upload() returns true only when the task is still running and its row was stored;
        // finished, failed and cancelled uploads end here without polling.
        int taskId = 0;
        if (upload(taskId))
            query(taskId);
        done = true;
    }

private:
    enum class Store { Pending, Stored, NotStored };

    const std::shared_ptr<SocketCancel> cancel_ = std::make_shared<SocketCancel>();
    std::mutex mutex;
    std::condition_variable wake;
    Store store = Store::Pending;

    static bool follows(const QPointer<HandbookUploadDialog>& target, quint64 gen)
    {
        // The dialog is alive, follows this very upload, and that upload has not been ended by a
        // success, a failure or a failed store.
        return target && target->generation_ == gen && !target->currentEnded_;
    }

    void settleStore(bool stored)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set once per job, since storeRow runs at most once per run().
        store = stored ? Store::Stored : Store::NotStored;
        wake.notify_all();
    }

    void fail(const QString& description = QString())
    {
        post([description](HandbookUploadDialog* d) { d->showFailure(description); });
    }

    bool upload(int& taskId)
    {
        // Logs at most the first 300 bytes of the JSON body, so the encoded file content stays
        // mostly out of the log.
        spdlog::info("HandbookUploadDialog::uploadHandbook() upload request: {}",
                     LogText::clipUtf8(body, MAX_LOGGED_REQUEST_BYTES));
        httplib::Client client(baseUrl);
        // httplib takes seconds and microseconds: five minutes to connect or read, and 28800 s
        // (eight hours) to write, since the body carries the whole encoded handbook.
        client.set_connection_timeout(300, 0);
        client.set_read_timeout(300, 0);
        client.set_write_timeout(28800, 0);
        httplib::Result result = send(client, [this](httplib::Client& c) {
            return c.Post(UPLOAD_PATH, httplib::Headers{{"Content-Type", JSON_TYPE}}, body, JSON_TYPE);
        });
        // A cut request returns here without logging or showing a network failure.
        if (isCancelled())
            return false;
        if (!result || result->status != 200) {
            spdlog::error("HandbookUploadDialog::uploadHandbook() 上传操作手册网络失败");
            fail();
            return false;
        }
        spdlog::info("HandbookUploadDialog::uploadHandbook() up response {}", LogText::clipUtf8(result->body));
        nlohmann::json reply;
        if (!NJsonUtil::parse(reply, result->body)) {
            spdlog::error("上传操作手册json解析失败");
            fail();
            return false;
        }
        const TaskReply task = readTask(reply);
        if (task.code != 200) {
            spdlog::warn("上传操作手册失败");
            fail();
            return false;
        }
        taskId = task.id;
        const QString id = QString::number(task.id);
        // Status 2 means the server has finished already: success is shown without storing a row
        // or polling.
        if (task.status == 2) {
            post([id](HandbookUploadDialog* d) {
                d->taskId_ = id;
                d->showSuccess();
            });
            return false;
        }
        // Status 3: the server's progressDesc becomes the failure text.
        if (task.status == 3) {
            fail(task.description);
            return false;
        }
        // Any other status waits for the row's store on the GUI thread; polling starts only if it
        // was stored.
        return storeRow(id);
    }

    void query(int taskId)
    {
        const std::string path = QString::asprintf(QUERY_PATH, taskId).toStdString();
        while (!isCancelled()) {
            // A fresh client per poll, so each request has its own connection for cancel() to cut.
            httplib::Client client(baseUrl);
            client.set_connection_timeout(300, 0);
            client.set_read_timeout(300, 0);
            // Five seconds suffice to write a GET without a body.
            client.set_write_timeout(5, 0);
            httplib::Result result = send(client, [&path](httplib::Client& c) {
                return c.Get(path.c_str(), httplib::Headers{{"Content-Type", JSON_TYPE}});
            });
            if (isCancelled())
                return;
            if (!result || result->status != 200) {
                spdlog::error("HandbookUploadDialog::threadUploadQuery() 上传查询状态失败");
                fail();
                return;
            }
            spdlog::info("HandbookUploadDialog::threadUploadQuery() response {}", LogText::clipUtf8(result->body));
            nlohmann::json reply;
            if (!NJsonUtil::parse(reply, result->body)) {
                spdlog::error("上传操作手册查询json解析失败");
                fail();
                return;
            }
            const TaskReply task = readTask(reply);
            if (!reply.is_object() || task.code != 200) {
                spdlog::warn("上传操作手册查询失败");
                fail();
                return;
            }
            // Status 1 shows the server's progress and text; status 0 or any other unlisted value
            // shows nothing and just waits for the next poll.
            if (task.status == 1) {
                const int progress = task.progress;
                const QString text = task.description;
                post([progress, text](HandbookUploadDialog* d) { d->updateUpload(progress, text); });
            } else if (task.status == 2) {
                // Status 2 ends in three steps: 96% at once, 100% after finishMs, the success page
                // after doneMs more; with the defaults the success page shows 4000 ms after the
                // server reports done. A cancel during either wait ends the loop with nothing more
                // shown.
                post([](HandbookUploadDialog* d) { d->updateUpload(96, QStringLiteral("即将完成 ...")); });
                if (!wait(finishMs))
                    return;
                post([](HandbookUploadDialog* d) { d->updateUpload(100, QStringLiteral("完成")); });
                if (!wait(doneMs))
                    return;
                post([](HandbookUploadDialog* d) { d->showSuccess(); });
                return;
            } else if (task.status == 3) {
                fail();
                return;
            }
            // pollMs between requests (3000 by default); cancel wakes the wait and ends the loop.
            if (!wait(pollMs))
                return;
        }
    }
};

// The callback starts as a no-op, so showSuccess can call it without a check.
HandbookUploadDialog::HandbookUploadDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::HandbookUploadDialog), uploadCallback_([](bool) {})
{
    ui_->setupUi(this);
    HintTextColour::soften(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    // Animation of the progress page, owned by the dialog and scaled to its label.
    movie_ = new QMovie(QStringLiteral(":/dialog/resources/ui2/handbook-upload-go2.gif"), QByteArray(), this);
    movie_->setScaledSize(ui_->labelUpload->size());
    ui_->labelUpload->setMovie(movie_);
    movie_->start();

    titleWidget_ = new DialogTitleWidget(this, this);
    titleWidget_->setTitleText(QStringLiteral("上传操作手册"));
    ui_->frameTitle->layout()->addWidget(titleWidget_);

    // Pages change only through switchTabWidget, never by the user.
    ui_->tabWidget->tabBar()->hide();
    // Server text is shown as it is, never as markup.
    ui_->labelError->setTextFormat(Qt::PlainText);
    ui_->labelUploadText->setTextFormat(Qt::PlainText);
    baseUrl_ = DEFAULT_SERVER_ADDRESS;

    // The program ends with no worker left in mid-request or mid-poll.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { cancelWorkers(true); });
}

HandbookUploadDialog::~HandbookUploadDialog()
{
    // Every worker is cancelled and joined before the widgets go; effects still queued find the
    // QPointer empty and do nothing.
    cancelWorkers(true);
    delete ui_;
}

void HandbookUploadDialog::setUploadCallback(std::function<void(bool)> callback)
{
    // A null callback becomes a no-op, keeping uploadCallback_ always callable.
    uploadCallback_ = callback ? std::move(callback) : [](bool) {};
}

void HandbookUploadDialog::setServerAddress(const QString& address, int pollMs, int finishMs, int doneMs)
{
    // Taken by the next startUploadThread; an upload already running keeps the values it started
    // with.
    baseUrl_ = address;
    pollMs_ = pollMs;
    finishMs_ = finishMs;
    doneMs_ = doneMs;
}

int HandbookUploadDialog::currentPage() const
{
    return ui_->tabWidget->currentIndex();
}

void HandbookUploadDialog::openFileAndShow()
{
    // The form is emptied before the file is asked for, so a cancelled pick leaves no old names
    // behind.
    ui_->lineEditHandbook->clear();
    ui_->lineEditSystemUrl->clear();
    ui_->lineEditSystemName->clear();
    switchTabWidget(PAGE_FORM);

    // The file dialog is parented to the bot window when there is one.
    QWidget* owner = theAppContext ? theAppContext->botWindow : nullptr;
    filePath_ = MessagePresenter::getOpenFileName(owner, QStringLiteral("打开操作手册"), QDir::homePath(),
                                                  QStringLiteral("Word (*.docx)"));
    if (filePath_.isEmpty())
        return;
    show();
    const QString fileName = QFileInfo(filePath_).fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    ui_->lineEditHandbook->setText(fileName);
    // Only the last extension is cut: "report.v2.docx" gives "report.v2"; a name without a dot is
    // used whole.
    ui_->lineEditSystemName->setText(dot < 0 ? fileName : fileName.left(dot));
}

void HandbookUploadDialog::switchTabWidget(int index)
{
    ui_->tabWidget->hide();
    ui_->tabWidget->setCurrentIndex(index);
    ui_->tabWidget->show();
}

void HandbookUploadDialog::startUploadThread()
{
    // The form's current text, not what openFileAndShow filled in, since the user may have edited
    // it.
    systemName_ = ui_->lineEditSystemName->text();
    systemUrl_ = ui_->lineEditSystemUrl->text();
    fileName_ = ui_->lineEditHandbook->text();

    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        MessagePresenter::warning(nullptr, QStringLiteral("提示"),
                                  QStringLiteral("文件打开失败：") + filePath_ + QStringLiteral("\n") +
                                      file.errorString());
        return;
    }
    // The whole file is encoded in memory; refuse what would not fit sensibly.
    if (file.size() > MAX_HANDBOOK_BYTES) {
        // With 64 MiB the message reads 64 MB; the check runs before readAll, so an oversized file
        // is never loaded.
        MessagePresenter::warning(nullptr, QStringLiteral("提示"),
                                  QStringLiteral("文件过大：") + filePath_ + QStringLiteral("\n") +
                                      QStringLiteral("操作手册不能超过%1 MB。").arg(MAX_HANDBOOK_BYTES / (1024 * 1024)));
        return;
    }
    // Base64 grows the data by a third: a 3 MB file becomes 4 MB of text, copied again into the
    // JSON body below.
    fileContent_ = QString::fromLatin1(file.readAll().toBase64());
    file.close();

    ui_->labelUploadText->setText(QStringLiteral("上传中 ..."));
    ui_->progressBarUpload->setValue(0);
    ui_->labelProgressValue->setText(QStringLiteral("0%"));
    ui_->labelError->setText(TEXT_FAILED);
    switchTabWidget(PAGE_PROGRESS);

    // Everything the worker sends is read here, on the GUI thread.
    QString userId;
    // The user id comes from the shared config service, or from a local one when the app context
    // has none.
    if (theAppContext && theAppContext->systemConfigService)
        theAppContext->systemConfigService->get(SystemConfig::KEY_USER_ID, userId);
    else
        SystemConfigService().get(SystemConfig::KEY_USER_ID, userId);
    nlohmann::json body = nlohmann::json::object();
    body["userId"] = userId.toStdString();
    body["sysName"] = systemName_.toStdString();
    body["sysUrl"] = systemUrl_.toStdString();
    body["fileName"] = fileName_.toStdString();
    body["fileContent"] = fileContent_.toStdString();

    // A newer upload wins: the older one's polling stops and its results are dropped.
    cancelWorkers(false);
    // Incremented after the cancel, so any effect the old job already queued fails follows() when
    // it arrives.
    ++generation_;
    currentEnded_ = false;
    // storedHandbook() reads empty until this upload's row is stored.
    handbook_ = Handbook();
    taskId_.clear();

    auto job = std::make_shared<HandbookUploadJob>();
    job->baseUrl = baseUrl_.toStdString();
    job->body = body.dump();
    job->generation = generation_;
    job->pollMs = pollMs_;
    job->finishMs = finishMs_;
    job->doneMs = doneMs_;
    job->dialog = this;
    // The thread holds its own shared_ptr to the job, and the Worker entry stays until the thread
    // is joined.
    workers_.push_back(Worker{job, std::thread([job] { job->run(); })});
}

bool HandbookUploadDialog::createHandbook()
{
    Handbook row;
    // The server's task id, set by storeRow just before this call, is the row's code.
    row.code = taskId_;
    row.name = fileName_;
    row.description = QString();
    row.create_date = DateUtil::now();
    row.system_title = systemName_;
    row.system_url = systemUrl_;
    if (!SQLiteHelper::add(row)) {
        // Without its row the handbook cannot be found again: end this upload
        // here rather than report a success later.
        showFailure(QString());
        // Cancels the current job, so its storeRow returns false whatever outcome is posted.
        endCurrentUpload();
        return false;
    }
    // Kept only on success, for storedHandbook().
    handbook_ = row;
    return true;
}

void HandbookUploadDialog::updateUpload(int progress, const QString& text)
{
    ui_->progressBarUpload->setValue(progress);
    ui_->labelUploadText->setText(text);
    // A progress of 42 shows "42%".
    ui_->labelProgressValue->setText(QString::asprintf("%d%%", progress));
}

void HandbookUploadDialog::showFailure(const QString& description)
{
    switchTabWidget(PAGE_FAIL);
    if (!description.isEmpty())
        ui_->labelError->setText(description);
    // Later effects of this upload are dropped by follows().
    currentEnded_ = true;
}

void HandbookUploadDialog::showSuccess()
{
    switchTabWidget(PAGE_OK);
    currentEnded_ = true;
    // Called after the page switches and the upload is marked ended.
    uploadCallback_(true);
}

void HandbookUploadDialog::endCurrentUpload()
{
    // Only the current upload's job is cancelled; older ones were cancelled when it started.
    currentEnded_ = true;
    for (Worker& worker : workers_)
        if (worker.job->generation == generation_)
            worker.job->cancel();
}

void HandbookUploadDialog::cancelWorkers(bool join)
{
    // All are cut first and none waited on, so they wind down together.
    for (Worker& worker : workers_)
        worker.job->cancel();
    for (auto it = workers_.begin(); it != workers_.end();) {
        // With join false, only threads whose run() has returned are joined and removed; the rest
        // stay listed for a later call.
        if (join || it->job->done) {
            if (it->thread.joinable())
                it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void HandbookUploadDialog::on_pushButtonUpload_clicked()
{
    startUploadThread();
}

void HandbookUploadDialog::on_pushButtonTaskAgent_clicked()
{
    // Hides this dialog and brings up the task agent dialog when the app context provides one.
    hide();
    if (theAppContext && theAppContext->taskAgentDialog)
        theAppContext->taskAgentDialog->show();
}

void HandbookUploadDialog::on_pushButtonOk_clicked()
{
    // Only hides; the state of the last upload stays until the next one starts.
    hide();
}
