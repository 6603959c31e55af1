// The handbook upload against a handbook server played on loopback: the
// request it sends, the polling sequences and their pages, the stored row,
// failures, a newer upload winning, and the function list of one handbook.
#include "FullPeer.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include "model/Handbook.h"
#include "model/SQLiteHelper.h"
#include "model/SystemConfig.h"
#include "service/SystemConfigService.h"
#include "ui/assistant/HandbookDialog.h"
#include "ui/assistant/HandbookFunctionFetch.h"
#include "ui/assistant/HandbookUploadDialog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
struct Reply
{
    int status = 200;
    std::string body;
};

std::string task(int code, int id, int status, int progress = 0, const std::string& desc = std::string())
{
    nlohmann::json data{{"id", id}, {"status", status}, {"progress", progress}};
    if (!desc.empty())
        data["progressDesc"] = desc;
    return nlohmann::json{{"code", code}, {"data", data}}.dump();
}

// A handbook server with scripted replies: one for the upload, a queue for the
// polls (the last one repeats), and one for the function list.
class FakeHandbookServer
{
public:
    FakeHandbookServer()
    {
        server.Post("/rextal/uploadHandbook", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            uploads.push_back(req.body);
            uploadContentType = req.get_header_value("Content-Type");
            res.status = upload.status;
            res.set_content(upload.body, "application/json");
        });
        server.Get("/rextal/findTaskById", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            pollTaskIds.push_back(req.get_param_value("taskId"));
            Reply reply = polls.empty() ? Reply{200, task(200, 0, 1)} : polls.front();
            if (polls.size() > 1)
                polls.pop_front();
            res.status = reply.status;
            res.set_content(reply.body, "application/json");
        });
        server.Post("/system/findFunctionBySystem", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex);
            functionRequests.push_back(req.body);
            functionContentTypes.push_back(req.get_header_value_count("Content-Type"));
            // A held reply waits for release(), at most half a minute.
            if (holdFunctions) {
                ++functionsHeld;
                released.wait_for(lock, std::chrono::seconds(30), [this] { return !holdFunctions; });
                --functionsHeld;
            }
            res.status = functions.status;
            res.set_content(functions.body, "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~FakeHandbookServer() { stop(); }
    // Stops listening; every request received so far has been answered.
    void stop()
    {
        release();
        server.stop();
        if (thread.joinable())
            thread.join();
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    void script(Reply uploadReply, std::deque<Reply> pollReplies)
    {
        std::lock_guard<std::mutex> lock(mutex);
        upload = std::move(uploadReply);
        polls = std::move(pollReplies);
    }
    // Holds the function list's replies until release().
    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdFunctions = true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            holdFunctions = false;
        }
        released.notify_all();
    }
    int heldCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return functionsHeld;
    }
    int functionRequestCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(functionRequests.size());
    }
    int pollCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(pollTaskIds.size());
    }
    int pollCountFor(const std::string& id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(pollTaskIds.begin(), pollTaskIds.end(), id));
    }

    std::mutex mutex;
    Reply upload;
    std::deque<Reply> polls;
    Reply functions;
    std::vector<std::string> uploads;
    std::vector<std::string> pollTaskIds;
    std::vector<std::string> functionRequests;
    std::vector<size_t> functionContentTypes; // how often each request named its content type
    std::string uploadContentType;

private:
    std::condition_variable released;
    bool holdFunctions = false;
    int functionsHeld = 0;
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

QStringList logLines(const std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt>& sink)
{
    QStringList lines;
    for (const std::string& line : sink->last_formatted())
        lines << QString::fromStdString(line).trimmed();
    return lines;
}

int handbookRows()
{
    QList<Handbook> rows;
    if (!orm::fetchAll(rows))
        return -1;
    return rows.size();
}
}

class TestHandbookUpload : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempHome* home = nullptr;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
    QString handbookPath;
    QByteArray handbookBytes;

    // Opens the dialog on the handbook file and fills in the system address.
    void openOn(HandbookUploadDialog& dialog, TestSupport::MessageAnswerer& answers, const QString& path)
    {
        answers.answerPath(path);
        dialog.openFileAndShow();
        dialog.findChild<QLineEdit*>("lineEditSystemUrl")->setText("http://biz.example/app");
    }

    void clickUpload(HandbookUploadDialog& dialog)
    {
        QTest::mouseClick(dialog.findChild<QPushButton*>("pushButtonUpload"), Qt::LeftButton);
    }

    void upload(HandbookUploadDialog& dialog, TestSupport::MessageAnswerer& answers, const QString& path)
    {
        openOn(dialog, answers, path);
        clickUpload(dialog);
    }

    // Points the dialog at the server with short polling waits and counts the
    // success callbacks.
    void countCallbacks(HandbookUploadDialog& dialog, FakeHandbookServer& server, int& callbacks)
    {
        dialog.setServerAddress(server.address(), 20, 20, 20);
        dialog.setUploadCallback([&callbacks](bool) { ++callbacks; });
    }

private slots:
    void init()
    {
        home = new TestSupport::TempHome;
        SQLiteHelper::init(home->path() + "/data/VelmoraDB.db");
        QVERIFY(SystemConfigService().set(SystemConfig::KEY_USER_ID, "user-7"));
        handbookPath = home->path() + "/plan.final.docx";
        handbookBytes = QByteArray("PK\x03\x04 handbook bytes \xff\x00\x01", 24);
        QFile file(handbookPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(handbookBytes);
        file.close();
        sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
        sink->set_pattern("%l %v");
        spdlog::default_logger()->sinks().push_back(sink);
    }

    void cleanup()
    {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
        delete home;
        home = nullptr;
    }

    void cancelledChoiceKeepsDialogHidden()
    {
        TestSupport::MessageAnswerer answers;
        HandbookUploadDialog dialog;
        openOn(dialog, answers, QString());
        dialog.findChild<QLineEdit*>("lineEditSystemUrl")->clear();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.currentPage(), 0);
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("打开操作手册"));
        QCOMPARE(answers.requests[0].filter, QString("Word (*.docx)"));
        // The start folder is the real home folder, not a literal "~".
        QCOMPARE(answers.requests[0].text, QDir::homePath());
        QVERIFY(dialog.findChild<QLineEdit*>("lineEditHandbook")->text().isEmpty());
    }

    void uploadPollsToSuccess()
    {
        FakeHandbookServer server;
        server.script({200, task(200, 42, 1)},
                      {{200, task(200, 42, 1, 30, "解析中")}, {200, task(200, 42, 0)}, {200, task(200, 42, 2)}});
        TestSupport::MessageAnswerer answers;
        TestSupport::DebugCapture debug;
        HandbookUploadDialog dialog;
        dialog.setServerAddress(server.address(), 20, 20, 20);
        int callbacks = 0;
        dialog.setUploadCallback([&](bool ok) {
            QVERIFY(ok);
            QCOMPARE(dialog.currentPage(), 2); // the page switch comes first
            ++callbacks;
        });
        openOn(dialog, answers, handbookPath);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.findChild<QLineEdit*>("lineEditSystemName")->text(), QString("plan.final"));
        QCOMPARE(dialog.findChild<QLineEdit*>("lineEditHandbook")->text(), QString("plan.final.docx"));
        TestSupport::saveScreenshot(&dialog, "handbook-upload");

        clickUpload(dialog);
        QCOMPARE(dialog.currentPage(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(callbacks, 1, 10000);
        QCOMPARE(dialog.currentPage(), 2);
        QCOMPARE(dialog.findChild<QProgressBar*>("progressBarUpload")->value(), 100);
        QCOMPARE(dialog.findChild<QLabel*>("labelProgressValue")->text(), QString("100%"));
        QCOMPARE(server.pollCountFor("42"), 3);

        // The request: compact JSON, keys in alphabetical order, the file in Base64.
        QCOMPARE(server.uploads.size(), size_t(1));
        const std::string& body = server.uploads[0];
        QVERIFY(QString::fromStdString(body).startsWith("{\"fileContent\":"));
        const auto sent = nlohmann::json::parse(body);
        QCOMPARE(QByteArray::fromStdString(sent["fileContent"].get<std::string>()), handbookBytes.toBase64());
        QCOMPARE(QString::fromStdString(sent["fileName"].get<std::string>()), QString("plan.final.docx"));
        QCOMPARE(QString::fromStdString(sent["sysName"].get<std::string>()), QString("plan.final"));
        QCOMPARE(QString::fromStdString(sent["sysUrl"].get<std::string>()), QString("http://biz.example/app"));
        QCOMPARE(QString::fromStdString(sent["userId"].get<std::string>()), QString("user-7"));
        QCOMPARE(server.uploadContentType, std::string("application/json"));

        // One row, keyed by the server's task id.
        Handbook row;
        row.code = "42";
        QVERIFY(SQLiteHelper::get(row));
        QCOMPARE(row.name, QString("plan.final.docx"));
        QCOMPARE(row.system_title, QString("plan.final"));
        QCOMPARE(row.system_url, QString("http://biz.example/app"));
        QCOMPARE(dialog.storedHandbook().code, QString("42"));
        QCOMPARE(handbookRows(), 1);
        // The worker never touched the database.
        for (const QString& line : debug.lines())
            QVERIFY2(!line.contains("QSqlDatabase"), qPrintable(line));
        QVERIFY(logLines(sink).contains("info HandbookUploadDialog::uploadHandbook() upload request: " +
                                        QString::fromStdString(body.substr(0, 300))));
    }

    void statusTwoOnUploadEndsAtOnce()
    {
        FakeHandbookServer server;
        server.script({200, task(200, 9, 2)}, {});
        TestSupport::MessageAnswerer answers;
        HandbookUploadDialog dialog;
        int callbacks = 0;
        countCallbacks(dialog, server, callbacks);
        upload(dialog, answers, handbookPath);
        QTRY_COMPARE(callbacks, 1);
        QCOMPARE(dialog.currentPage(), 2);
        // The success is the worker's last effect: it has ended without polling.
        QCOMPARE(server.pollCount(), 0);
        QCOMPARE(handbookRows(), 0);
    }

    void failures_data()
    {
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<QString>("uploadBody");
        QTest::addColumn<int>("pollStatus");
        QTest::addColumn<QString>("pollBody");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("rows");

        const QString running = QString::fromStdString(task(200, 5, 1));
        QTest::newRow("upload http 500") << 500 << running << 200 << running
                                         << "error HandbookUploadDialog::uploadHandbook() 上传操作手册网络失败"
                                         << "上传失败！" << 0;
        QTest::newRow("upload not json") << 200 << "{oops" << 200 << running << "error 上传操作手册json解析失败"
                                         << "上传失败！" << 0;
        QTest::newRow("upload refused") << 200 << QString::fromStdString(task(500, 5, 1)) << 200 << running
                                        << "warning 上传操作手册失败" << "上传失败！" << 0;
        // Server text is shown as text, markup included.
        QTest::newRow("upload status 3")
            << 200 << QString::fromStdString(task(200, 5, 3, 0, "<b>格式错误</b>")) << 200 << running << QString()
            << "<b>格式错误</b>" << 0;
        QTest::newRow("poll http 500") << 200 << running << 500 << running
                                       << "error HandbookUploadDialog::threadUploadQuery() 上传查询状态失败"
                                       << "上传失败！" << 1;
        QTest::newRow("poll not json") << 200 << running << 200 << "[1," << "error 上传操作手册查询json解析失败"
                                       << "上传失败！" << 1;
        QTest::newRow("poll no code") << 200 << running << 200 << "{\"data\":{\"status\":2}}"
                                      << "warning 上传操作手册查询失败" << "上传失败！" << 1;
        QTest::newRow("poll status 3")
            << 200 << running << 200 << QString::fromStdString(task(200, 5, 3, 0, "坏了")) << QString()
            << "上传失败！" << 1;
    }

    void failures()
    {
        QFETCH(int, uploadStatus);
        QFETCH(QString, uploadBody);
        QFETCH(int, pollStatus);
        QFETCH(QString, pollBody);
        QFETCH(QString, logLine);
        QFETCH(QString, shown);
        QFETCH(int, rows);

        FakeHandbookServer server;
        server.script({uploadStatus, uploadBody.toStdString()}, {{pollStatus, pollBody.toStdString()}});
        TestSupport::MessageAnswerer answers;
        HandbookUploadDialog dialog;
        int callbacks = 0;
        countCallbacks(dialog, server, callbacks);
        upload(dialog, answers, handbookPath);
        QTRY_COMPARE(dialog.currentPage(), 3);
        auto* error = dialog.findChild<QLabel*>("labelError");
        QCOMPARE(error->text(), shown);
        QCOMPARE(error->textFormat(), Qt::PlainText);
        if (!logLine.isEmpty())
            QTRY_VERIFY2(logLines(sink).contains(logLine), qPrintable(logLines(sink).join('\n')));
        // The failure page is the worker's last effect: nothing follows it.
        QCOMPARE(callbacks, 0);
        QCOMPARE(handbookRows(), rows);
        QCOMPARE(server.pollCount(), rows); // one poll after a stored row, none otherwise

        // The next upload starts from a clean progress page and failure text.
        server.script({200, task(200, 6, 2)}, {});
        upload(dialog, answers, handbookPath);
        QCOMPARE(dialog.findChild<QLabel*>("labelProgressValue")->text(), QString("0%"));
        QCOMPARE(error->text(), QString("上传失败！"));
        QTRY_COMPARE(callbacks, 1);
    }

    void failedStoreEndsUpload()
    {
        // A row with the server's id already exists: the store fails.
        Handbook taken;
        taken.code = "77";
        taken.name = "older";
        QVERIFY(SQLiteHelper::add(taken));
        FakeHandbookServer server;
        server.script({200, task(200, 77, 1)}, {{200, task(200, 77, 2)}});
        TestSupport::MessageAnswerer answers;
        auto dialog = std::make_unique<HandbookUploadDialog>();
        int callbacks = 0;
        countCallbacks(*dialog, server, callbacks);
        upload(*dialog, answers, handbookPath);
        QTRY_COMPARE(dialog->currentPage(), 3);
        QCOMPARE(handbookRows(), 1);
        // The worker polls only after the store; once it is joined, it has
        // sent no poll, so no success can follow the failure.
        dialog.reset();
        QCOMPARE(server.pollCount(), 0);
        QCOMPARE(callbacks, 0);
    }

    void newerUploadWins()
    {
        FakeHandbookServer server;
        // The first upload's task stays in progress for ever.
        server.script({200, task(200, 1, 1)}, {{200, task(200, 1, 1, 10, "first")}});
        TestSupport::MessageAnswerer answers;
        auto dialog = std::make_unique<HandbookUploadDialog>();
        int callbacks = 0;
        countCallbacks(*dialog, server, callbacks);
        upload(*dialog, answers, handbookPath);
        QTRY_VERIFY(server.pollCountFor("1") >= 2);

        // The user closes the dialog and starts another upload.
        dialog->hide();
        server.script({200, task(200, 2, 1)}, {{200, task(200, 2, 1, 50, "second")}, {200, task(200, 2, 2)}});
        upload(*dialog, answers, handbookPath);
        const int firstPolls = server.pollCountFor("1");
        QTRY_COMPARE(callbacks, 1);
        QCOMPARE(dialog->currentPage(), 2);
        QCOMPARE(dialog->storedHandbook().code, QString("2"));
        QCOMPARE(handbookRows(), 2);
        // Once every worker is joined and every request answered, the first
        // task got at most the poll that was on its way at the second click.
        dialog.reset();
        server.stop();
        QVERIFY2(server.pollCountFor("1") <= firstPolls + 1, qPrintable(QString::number(firstPolls)));
    }

    void oversizedFileRefusedBeforeReading()
    {
        const QString big = home->path() + "/big.docx";
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(HandbookUploadDialog::MAX_HANDBOOK_BYTES + 1)); // sparse, cheap
        file.close();
        FakeHandbookServer server;
        TestSupport::MessageAnswerer answers;
        HandbookUploadDialog dialog;
        dialog.setServerAddress(server.address(), 20, 20, 20);
        openOn(dialog, answers, big);
        clickUpload(dialog);
        QCOMPARE(dialog.currentPage(), 0);
        QCOMPARE(answers.requests.last().title, QString("提示"));
        QVERIFY(answers.requests.last().text.contains(big));
        QCOMPARE(server.uploads.size(), size_t(0)); // refused before any worker starts

        // A file that cannot be opened is named with its error.
        QVERIFY(QFile::remove(big));
        clickUpload(dialog);
        QVERIFY(answers.requests.last().text.startsWith("文件打开失败：" + big + "\n"));
        QCOMPARE(dialog.currentPage(), 0);
    }

    void destroyedWhilePolling()
    {
        FakeHandbookServer server;
        server.script({200, task(200, 3, 1)}, {{200, task(200, 3, 1)}});
        TestSupport::MessageAnswerer answers;
        auto* dialog = new HandbookUploadDialog;
        // A poll interval far beyond any scheduling delay.
        const int pollMs = 120000;
        dialog->setServerAddress(server.address(), pollMs, pollMs, pollMs);
        openOn(*dialog, answers, handbookPath);
        clickUpload(*dialog);
        QTRY_VERIFY(server.pollCount() >= 1);
        QElapsedTimer timer;
        timer.start();
        delete dialog; // cancels the wait and joins the worker
        QVERIFY2(timer.elapsed() < pollMs / 4, qPrintable(QString::number(timer.elapsed())));
        QCoreApplication::processEvents(); // effects queued before the end find no dialog
    }

    // A peer that never accepts: a newer upload, closing the dialog, the end
    // of the event loop and the dialog's end each cut the connect short
    // instead of waiting for its time-out (minutes).
    void cancelNeverWaitsForAConnect()
    {
        FullPeer peer;
        TestSupport::MessageAnswerer answers;
        auto dialog = std::make_unique<HandbookUploadDialog>();
        dialog->setServerAddress(peer.address(), 20, 20, 20);
        const qint64 bound = 5000;
        QElapsedTimer timer;

        upload(*dialog, answers, handbookPath);
        QTRY_COMPARE(peer.connecting(), 1);
        timer.start();
        upload(*dialog, answers, handbookPath);
        QVERIFY2(timer.elapsed() < bound, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(dialog->currentPage(), 1);
        QTRY_COMPARE(peer.connecting(), 1); // the first connect is gone, the second waits

        timer.restart();
        QTest::mouseClick(dialog->findChild<QPushButton*>("pushButtonClose"), Qt::LeftButton);
        QVERIFY2(timer.elapsed() < bound, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!dialog->isVisible());

        timer.restart();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec(); // its end cancels and joins the worker
        QVERIFY2(timer.elapsed() < bound, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(peer.connecting(), 0);

        upload(*dialog, answers, handbookPath);
        QTRY_COMPARE(peer.connecting(), 1);
        timer.restart();
        dialog.reset();
        QVERIFY2(timer.elapsed() < bound, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(peer.connecting(), 0);
    }

    void functionList_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("sentId");
        QTest::addColumn<QStringList>("rows");

        const QString five = "{\"code\":200,\"data\":[{\"name\":\"登录\"},{\"name\":\"查询\"},{\"name\":\"录入\"},"
                             "{\"name\":\"导出\"},{\"name\":\"退出\"}]}";
        const QStringList kept{"旧"};
        QTest::newRow("five functions") << "42" << 200 << five << 42
                                        << QStringList{"登录", "查询", "录入", "导出", "退出"};
        QTest::newRow("code 200.0") << "42" << 200 << "{\"code\":200.0,\"data\":[{\"name\":\"a\"}]}" << 42
                                    << QStringList{"a"};
        QTest::newRow("code as text") << "42" << 200 << "{\"code\":\"200\",\"data\":[{\"name\":\"a\"}]}" << 42
                                      << kept;
        QTest::newRow("http 500") << "42" << 500 << five << 42 << kept;
        QTest::newRow("empty array") << "42" << 200 << "{\"code\":200,\"data\":[]}" << 42 << QStringList();
        QTest::newRow("null data") << "42" << 200 << "{\"code\":200,\"data\":null}" << 42 << QStringList();
        QTest::newRow("no data") << "42" << 200 << "{\"code\":200}" << 42 << QStringList();
        QTest::newRow("code not a number") << "4x" << 200 << "{\"code\":200}" << 0 << QStringList();
        QTest::newRow("not json") << "42" << 200 << "<html>" << 42 << kept;
    }

    void functionList()
    {
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(int, sentId);
        QFETCH(QStringList, rows);

        FakeHandbookServer server;
        server.functions = {status, reply.toStdString()};
        HandbookDialog dialog;
        dialog.setServerAddress(server.address());
        auto* table = dialog.findChild<QTableWidget*>("tableWidget");
        table->setRowCount(1);
        table->setItem(0, 0, new QTableWidgetItem("旧"));

        Handbook handbook;
        handbook.code = code;
        handbook.name = "plan.docx";
        handbook.system_title = "plan";
        handbook.system_url = "http://biz.example";
        dialog.openHandbook(handbook);
        QTRY_VERIFY(!dialog.isFetching());

        QCOMPARE(dialog.findChild<QLineEdit*>("lineEditName")->text(), QString("plan.docx"));
        QCOMPARE(dialog.findChild<QLineEdit*>("lineEditSystemName")->text(), QString("plan"));
        QCOMPARE(dialog.findChild<QLineEdit*>("lineEditSystemUrl")->text(), QString("http://biz.example"));
        QCOMPARE(server.functionRequests.size(), size_t(1));
        QCOMPARE(QString::fromStdString(server.functionRequests[0]), QString("{\"id\":%1}").arg(sentId));
        QCOMPARE(server.functionContentTypes[0], size_t(2)); // in the header list and as the body's type
        QStringList shown;
        for (int i = 0; i < table->rowCount(); ++i)
            shown << (table->item(i, 0) ? table->item(i, 0)->text() : QString());
        QCOMPARE(shown, rows);
    }

    // What the handbook server answers reaches the log cut short and with
    // its control characters written out: the upload's reply and the
    // function list (a reply that forges a log line and drives the terminal).
    void serverRepliesAreLoggedEscapedAndCut()
    {
        const std::string hostile =
            "{\"code\":200,\"msg\":\"\n[00:00:00] [zuv] [---E---] forged \x1b[31m" + std::string(100000, 'x') + "\"}";
        FakeHandbookServer server;
        server.script({200, hostile}, {});
        server.functions = {200, hostile};
        TestSupport::MessageAnswerer answers;
        HandbookUploadDialog uploadDialog;
        int callbacks = 0;
        countCallbacks(uploadDialog, server, callbacks);
        upload(uploadDialog, answers, handbookPath);
        // Raw control characters are no JSON: the upload fails, after its log line.
        QTRY_COMPARE(uploadDialog.currentPage(), 3);
        HandbookDialog list;
        list.setServerAddress(server.address());
        Handbook handbook;
        handbook.code = "9";
        list.openHandbook(handbook);
        QTRY_VERIFY(!list.isFetching());

        int replies = 0;
        for (const std::string& line : sink->last_formatted()) {
            const QString text = QString::fromStdString(line).trimmed();
            if (!text.contains("forged"))
                continue;
            ++replies;
            QVERIFY2(line.size() < 2300, qPrintable(QString::number(line.size())));
            QVERIFY(!text.contains(QChar('\n')) && !text.contains(QChar(0x1b)));
            QVERIFY2(text.contains("\\n[00:00:00]") && text.contains("\\x1b[31m"), qPrintable(text.left(200)));
            QVERIFY(text.contains("bytes)"));
        }
        QCOMPARE(replies, 2);
    }

    // The function list comes from a worker: while the server holds its
    // reply the window goes on (a timer on it keeps ticking), and the reply
    // fills the table when it comes.
    void functionListNeverHoldsTheWindow()
    {
        FakeHandbookServer server;
        server.functions = {200, "{\"code\":200,\"data\":[{\"name\":\"登录\"},{\"name\":\"查询\"}]}"};
        server.hold();
        HandbookDialog dialog;
        dialog.setServerAddress(server.address());
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(10);
        Handbook handbook;
        handbook.code = "42";
        handbook.name = "plan.docx";

        QElapsedTimer clock;
        clock.start();
        dialog.openHandbook(handbook);
        // Waiting for the held reply would last until the read time-out.
        QVERIFY2(clock.elapsed() < HandbookFunctionFetch::READ_TIMEOUT * 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialog.findChild<QLineEdit*>("lineEditName")->text(), QString("plan.docx"));
        QTRY_COMPARE(server.heldCount(), 1);
        const int before = ticks;
        QTRY_VERIFY(ticks >= before + 10);
        QCOMPARE(server.heldCount(), 1); // the ticks came while the server held
        QVERIFY(dialog.isFetching());
        auto* table = dialog.findChild<QTableWidget*>("tableWidget");
        QCOMPARE(table->rowCount(), 0);

        server.release();
        QTRY_VERIFY(!dialog.isFetching());
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QString("登录"));
        QCOMPARE(table->item(1, 0)->text(), QString("查询"));
    }

    // Closing the dialog, or the end of the program, while the server holds
    // its reply or while the connect still waits cuts the request at once
    // and joins the worker; nothing reaches the table afterwards. A server
    // that holds past the deadline ends the request as a network failure.
    void closingNeverWaitsForTheFunctionList()
    {
        FakeHandbookServer server;
        server.functions = {200, "{\"code\":200,\"data\":[{\"name\":\"不该显示\"}]}"};
        server.hold();
        FullPeer peer;
        // Far beyond a close, and half what waiting for the connect time-out
        // (or for the held reply's read time-out) would take.
        const qint64 bound = HandbookFunctionFetch::CONNECT_TIMEOUT * 1000 / 2;
        QElapsedTimer clock;
        Handbook handbook;
        handbook.code = "7";
        auto dialog = std::make_unique<HandbookDialog>();
        const auto* table = dialog->findChild<QTableWidget*>("tableWidget");

        // The reply is held: the close button of the window.
        dialog->setServerAddress(server.address());
        dialog->show();
        dialog->openHandbook(handbook);
        QTRY_COMPARE(server.heldCount(), 1);
        clock.start();
        QVERIFY(dialog->close());
        QVERIFY2(clock.elapsed() < bound, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!dialog->isFetching());
        server.release(); // the reply, sent to a client that has gone
        QTRY_COMPARE(server.heldCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(table->rowCount(), 0);

        // The connect waits: Escape (the dialog's reject).
        dialog->setServerAddress(peer.address());
        dialog->show();
        dialog->openHandbook(handbook);
        QTRY_COMPARE(peer.connecting(), 1);
        clock.restart();
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY2(clock.elapsed() < bound, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!dialog->isFetching());
        QCOMPARE(peer.connecting(), 0);

        // The end of the event loop.
        dialog->openHandbook(handbook);
        QTRY_COMPARE(peer.connecting(), 1);
        clock.restart();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY2(clock.elapsed() < bound, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!dialog->isFetching());
        QCOMPARE(peer.connecting(), 0);

        // The dialog's end.
        dialog->openHandbook(handbook);
        QTRY_COMPARE(peer.connecting(), 1);
        clock.restart();
        dialog.reset();
        QVERIFY2(clock.elapsed() < bound, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(peer.connecting(), 0);
        QCoreApplication::processEvents(); // a result queued before the end finds no dialog

        // The deadline: the request ends as a failed one, the table stays.
        server.hold();
        HandbookDialog late;
        late.setServerAddress(server.address());
        late.setRequestDeadline(200);
        auto* lateTable = late.findChild<QTableWidget*>("tableWidget");
        lateTable->setRowCount(1);
        lateTable->setItem(0, 0, new QTableWidgetItem("旧"));
        const int held = server.functionRequestCount();
        late.openHandbook(handbook);
        QTRY_VERIFY(!late.isFetching());
        QCOMPARE(server.functionRequestCount(), held + 1);
        QVERIFY(logLines(sink).contains("warning HandbookDialog::openHandbook() 获取系统功能列表网络失败"));
        QCOMPARE(lateTable->rowCount(), 1);
        QCOMPARE(lateTable->item(0, 0)->text(), QString("旧"));
    }
};

QTEST_MAIN(TestHandbookUpload)
#include "tst_handbookupload.moc"
