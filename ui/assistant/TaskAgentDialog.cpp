/*
 * Runs the chat with the assistant server and turns a finished answer into stored flows. A
 * question starts an AssistantAnswerStream whose handlers carry the answer's serial number and a
 * QPointer, so records of an older answer or of a dialog already gone are dropped; records are
 * parsed, stripped of the working text before the "||" marker and of bracketed parts, and appended
 * to the current bubble. When a stream finishes while still answering, an AssistantTaskReply
 * fetches the conversation's task plan, and createFlow stores its flows and steps in one
 * transaction before they reach the bot window's tree and tabs. answering_, finisherPending_ and
 * askPending_ decide whether a finish completes the answer and whether a deferred question goes
 * out next.
 */
#include "ui/assistant/TaskAgentDialog.h"

#include "app/AppContext.h"
#include "app/util/DateUtil.h"
#include "app/util/LogText.h"
#include "app/util/MessagePresenter.h"
#include "app/util/NJsonUtil.h"
#include "app/util/QtUtil.h"
#include "app/util/StringUtil.h"
#include "bridge/BrowserUtil.h"
#include "model/EnterCollectFlow.h"
#include "model/Flow.h"
#include "model/FlowScript.h"
#include "model/FlowTypeConst.h"
#include "model/StorageModeConst.h"
#include "model/orm/Orm.h"
#include "service/EnterCollectFlowService.h"
#include "service/FlowScriptService.h"
#include "ui/assistant/AssistantAnswerStream.h"
#include "ui/assistant/AssistantClient.h"
#include "ui/assistant/AssistantServerChoice.h"
#include "ui/assistant/AssistantTaskReply.h"
#include "ui/assistant/TaskAgentHuanYinWidget.h"
#include "ui/assistant/TaskAgentMessageWidget.h"
#include "ui/assistant/TaskUserMessageWidget.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/HintTextColour.h"
#include "ui/shell/SceneMgmt.h"
#include "ui/shell/ShellResources.h"

#include "ui_TaskAgentDialog.h"

#include <QCoreApplication>
#include <QHash>
#include <QLayout>
#include <QLayoutItem>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>
#include <QTimer>

#include <nlohmann/json.hpp>
#include <spdlog/details/os.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

using nlohmann::json;

// The default base URL is the second of these.
const QStringList TaskAgentDialog::DEFAULT_SERVER_CANDIDATES = {QStringLiteral("http://127.0.0.1:8000"),
                                                                QStringLiteral("http://localhost:8000")};
const QString TaskAgentDialog::SEND_ICON = QStringLiteral(":/dialog/resources/ui2/chat-user-send.png");
const QString TaskAgentDialog::STOP_ICON = QStringLiteral(":/dialog/resources/ui2/chat-user-stop.png");

// Static, so every dialog shares one server list and one chosen server; setServerCandidates and
// the server choice change them for all.
QStringList TaskAgentDialog::candidates_ = TaskAgentDialog::DEFAULT_SERVER_CANDIDATES;
QString TaskAgentDialog::baseUrl_ = TaskAgentDialog::DEFAULT_SERVER_CANDIDATES.value(1);

namespace
{
const QString TEXT_SEND = QStringLiteral("发送");
const QString TEXT_STOP = QStringLiteral("停止");
const QString TEXT_THINKING = QStringLiteral("思考中...");
const QString TEXT_NETWORK_ERROR = QStringLiteral("请检查网络连接。");
const QString TEXT_NEXT_STEP = QStringLiteral("下一步 >>");
const QString TEXT_TASK_DONE = QStringLiteral("\n\n创建任务完成：");
const QString TEXT_TASK_FAILED = QStringLiteral("\n\n创建任务失败，未保存任何流程。");
const QString TITLE_WARNING = QStringLiteral("警告");
const QString ANSWER_MARKER = QStringLiteral("||");
const QString ENTER_TASK_TYPE = QStringLiteral("数据录入");
const QString ELEMENT_OP_TYPE = QStringLiteral("element");
// Fixed widths in pixels of width modes 1 and 2.
constexpr int NARROW_WIDTH = 470;
constexpr int WIDE_WIDTH = 658;
// Step ordinals run 1000, 2000, 3000 in step order.
constexpr int ORDINAL_STEP = 1000;

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Outside text (the server's, or names it chose) as the log may carry it:
// cut short, control characters escaped.
std::string logged(const QString& text)
{
    return LogText::clip(text).toStdString();
}

std::string logged(const std::string& text)
{
    return LogText::clipUtf8(text);
}
}

// ---- reading the server's JSON ------------------------------------------------

bool parseAnswer(const std::string& piece, std::string& answer)
{
    // The piece is an argument, never the format: braces in it stay text.
    spdlog::info("TaskAgentDialog::parseAnswer() 正在解析 [{}]", logged(piece));
    // False for a piece that is no JSON or whose "event" is not "message"; a message without a
    // string "answer" gives true with an empty answer, which later adds no text.
    json value;
    if (!NJsonUtil::parse(value, piece)) {
        spdlog::error("TaskAgentDialog::parseAnswer() json parse error");
        return false;
    }
    if (NJsonUtil::getFieldQString(value, "event", QString()) != QLatin1String("message"))
        return false;
    const auto it = value.find("answer");
    answer = (it != value.end() && it->is_string()) ? it->get<std::string>() : std::string();
    spdlog::info("TaskAgentDialog::parseAnswer() end: {} ", logged(answer));
    return true;
}

// Takes the text between the first full-width opening bracket and the next closing one: "x【Name】y"
// gives "Name". With no opening bracket the whole text goes on to the closing split, so "Name】y"
// also gives "Name", and text with neither bracket comes back whole.
QString findScriptName(const QString& text)
{
    QString result = text;
    const QStringList opened = result.split(QStringLiteral("【"), Qt::KeepEmptyParts);
    if (opened.size() >= 2)
        result = opened.at(1);
    const QStringList closed = result.split(QStringLiteral("】"), Qt::KeepEmptyParts);
    if (closed.size() >= 2)
        result = closed.at(0);
    return result;
}

// ---- window ----------------------------------------------------------------------

TaskAgentDialog::TaskAgentDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::TaskAgentDialog)
{
    // The resources are set up before the icons below are loaded from them.
    initVelmoraResources();
    sendIcon_ = QIcon(SEND_ICON);
    stopIcon_ = QIcon(STOP_ICON);
    ui->setupUi(this);
    HintTextColour::soften(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    QtUtil::moveToDesktopCenter(this);
    setSendLook(false);
    // Both ids stay for the dialog's life; clearing the bubbles keeps the same conversation.
    userId_ = StringUtil::createUuid();
    conversationId_ = StringUtil::createUuid();
    addAgentHuanyin();
    // No worker may outlive the program's last event loop.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutdownAnswers(); });
}

TaskAgentDialog::~TaskAgentDialog()
{
    // Stops, cancels and joins every worker before ui is deleted.
    shutdownAnswers();
    delete ui;
}

TaskAgentMessageWidget* TaskAgentDialog::currentAgentMessage() const
{
    // A QPointer, so null once the bubble was deleted, as after a clear.
    return agentMessageWidget_.data();
}

TaskUserMessageWidget* TaskAgentDialog::currentUserMessage() const
{
    return userMessageWidget_.data();
}

void TaskAgentDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus goes to the input each time the dialog shows.
    ui->plainTextEditUserMessage->setFocus(Qt::OtherFocusReason);
}

void TaskAgentDialog::setSendLook(bool stop)
{
    // One button both sends and stops; its look follows whether an answer is running.
    ui->pushButtonUserSend->setIcon(stop ? stopIcon_ : sendIcon_);
    ui->pushButtonUserSend->setText(stop ? TEXT_STOP : TEXT_SEND);
}

void TaskAgentDialog::setInputText(const QString& text)
{
    ui->plainTextEditUserMessage->setPlainText(text);
    // The cursor goes to the end so typing continues after the text.
    ui->plainTextEditUserMessage->moveCursor(QTextCursor::End);
}

// Enter puts a newline into the edit, and a text ending in one is taken as a send. While an answer
// runs, the trimmed text written back has no trailing newline, so the textChanged it fires returns
// at the first check.
void TaskAgentDialog::on_plainTextEditUserMessage_textChanged()
{
    const QString text = ui->plainTextEditUserMessage->toPlainText();
    if (!text.endsWith(QLatin1Char('\n')))
        return;
    if (answering_.load()) {
        // Enter while an answer streams in sends nothing; the text stays.
        setInputText(text.trimmed());
        return;
    }
    requestAgentAnswer();
}

void TaskAgentDialog::on_pushButtonUserSend_clicked()
{
    if (answering_.load())
        stopAgentAnswer();
    else
        requestAgentAnswer();
}

void TaskAgentDialog::on_pushButtonClear_clicked()
{
    // Pointers dropped first, so later text starts new bubbles instead of reaching deleted ones.
    agentMessageWidget_ = nullptr;
    userMessageWidget_ = nullptr;
    QLayout* layout = ui->frameAgentMessageList->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Hidden now and deleted by the event loop; the layout item itself is deleted here.
            widget->deleteLater();
        }
        delete item;
    }
    // The emptied list starts again with the greeting widget.
    addAgentHuanyin();
}

void TaskAgentDialog::on_pushButtonClose_clicked()
{
    hide();
}

void TaskAgentDialog::on_pushButtonSize_clicked()
{
    // Mode 0 toggles between the two widths.
    switchWidthMode(0);
}

void TaskAgentDialog::switchWidthMode(int mode)
{
    // Asking for the mode already set does nothing.
    if (mode == widthMode_)
        return;
    switch (mode) {
    case 0:
        // Mode 0 flips 1 to 2 and 2 to 1 through a recursive call; when widthMode_ is neither, it
        // changes nothing.
        if (widthMode_ == 1)
            switchWidthMode(2);
        else if (widthMode_ == 2)
            switchWidthMode(1);
        break;
    case 1:
        widthMode_ = 1;
        setFixedWidth(NARROW_WIDTH);
        break;
    case 2:
        widthMode_ = 2;
        setFixedWidth(WIDE_WIDTH);
        break;
    default:
        // Any other mode is only recorded; the width stays as it is.
        widthMode_ = mode;
        break;
    }
}

// ---- bubbles --------------------------------------------------------------------

void TaskAgentDialog::addAgentMessageText(const QString& text, bool newBubble, bool replace)
{
    // A new bubble when asked for, or when there is none yet (the first text, or after a clear).
    if (newBubble || !agentMessageWidget_) {
        agentMessageWidget_ = new TaskAgentMessageWidget(this);
        ui->frameAgentMessageList->layout()->addWidget(agentMessageWidget_);
    }
    // During a batch of records the text is stored without painting or scrolling; onAnswerRecords
    // shows each held bubble once afterwards. Each bubble is listed once.
    if (holdBubbleText_) {
        agentMessageWidget_->storeMessageText(text, replace);
        if (std::find(heldBubbles_.begin(), heldBubbles_.end(), agentMessageWidget_) == heldBubbles_.end())
            heldBubbles_.push_back(agentMessageWidget_);
        return;
    }
    agentMessageWidget_->addMessageText(text, replace);
    scrollLast();
}

void TaskAgentDialog::addUserMessageText(const QString& text, bool newBubble, bool replace)
{
    if (newBubble || !userMessageWidget_) {
        userMessageWidget_ = new TaskUserMessageWidget(this);
        ui->frameAgentMessageList->layout()->addWidget(userMessageWidget_);
    }
    // User text is never held back.
    userMessageWidget_->addMessageText(text, replace);
    scrollLast();
}

void TaskAgentDialog::addAgentMessageTextButton(const QString& text, std::function<void()> callback)
{
    // Without a current bubble the button is dropped.
    if (agentMessageWidget_)
        agentMessageWidget_->addMessageTextButton(text, callback);
}

void TaskAgentDialog::addAgentHuanyin()
{
    // Added without a parent; the layout reparents it to the list frame.
    ui->frameAgentMessageList->layout()->addWidget(new TaskAgentHuanYinWidget(nullptr));
}

void TaskAgentDialog::scrollLast()
{
    QScrollBar* bar = ui->scrollAreaAgentMessage->verticalScrollBar();
    // Brings the newest bubble into view.
    bar->setValue(bar->maximum());
}

// ---- server choice ----------------------------------------------------------------

bool TaskAgentDialog::requestServerSelect()
{
    // Runs the choice on the calling thread and waits for its result; baseUrl_ changes only when
    // some candidate answered.
    const AssistantServerChoice::Result result = AssistantServerChoice(candidates_).run();
    if (result.answered)
        baseUrl_ = result.chosen;
    return result.answered;
}

void TaskAgentDialog::startServerSelect()
{
    // At most one background choice at a time; a call while one runs does nothing.
    if (serverChoice_)
        return;
    serverChoice_ = std::make_unique<AssistantServerChoice>(candidates_);
    // The callback checks that the dialog still exists before touching it.
    const QPointer<TaskAgentDialog> self(this);
    serverChoice_->start([self](const AssistantServerChoice::Result& result) {
        if (self)
            self->onServerChosen(result.answered, result.chosen);
    });
}

void TaskAgentDialog::onServerChosen(bool answered, const QString& chosen)
{
    // The worker has queued its last call; this join is immediate.
    serverChoice_.reset();
    if (answered)
        baseUrl_ = chosen;
}

QString TaskAgentDialog::serverBaseUrl()
{
    return baseUrl_;
}

void TaskAgentDialog::setServerCandidates(const QStringList& candidates)
{
    candidates_ = candidates;
    // The second candidate when there is one, else the first: {"a"} gives "a", {"a","b"} gives
    // "b". An empty list keeps the current baseUrl_.
    if (!candidates.isEmpty())
        baseUrl_ = candidates.value(1, candidates.first());
}

// ---- asking and the streamed answer ------------------------------------------------

void TaskAgentDialog::requestAgentAnswer()
{
    spdlog::info("TaskAgentDialog::sendUserMessageRequest() thread id: {}", spdlog::details::os::thread_id());
    // Writing the trimmed question back also removes the newline that triggered the send.
    const QString question = ui->plainTextEditUserMessage->toPlainText().trimmed();
    setInputText(question);
    if (question.isEmpty())
        return;
    // finisherPending_ stays true from a request until its completeAnswer, also after a stop.
    if (finisherPending_) {
        // A stopped answer's worker has not finished yet; its finish would
        // otherwise end this new answer. The question is sent right after it.
        askPending_ = true;
        spdlog::info("TaskAgentDialog::requestAgentAnswer() 等待上一个回答结束");
        return;
    }

    // Per-answer parsing state is reset below: marker not seen, no open bracket, no working text.
    answering_.store(true);
    setInputText(QString());
    setSendLook(true);
    markerSeen_ = false;
    inBracket_ = false;
    answerPrefix_ = QString();
    addUserMessageText(question, true, false);
    // The thinking text fills the new agent bubble until the marker clears it.
    addAgentMessageText(TEXT_THINKING, true, false);

    // A question sent while startServerSelect still runs uses the current baseUrl_.
    if (serverChoice_)
        spdlog::info("TaskAgentDialog::requestAgentAnswer() 服务选择尚未结束，使用 {}", utf8(baseUrl_));

    // Each answer gets a new serial; every handler compares it with answerSerial_, so only the
    // latest answer is shown.
    const quint64 id = ++answerSerial_;
    finisherPending_ = true;
    const QPointer<TaskAgentDialog> self(this);

    const AssistantClient::Limits limits = AssistantClient::limits();
    AssistantAnswerStream::Request request;
    request.baseUrl = utf8(baseUrl_);
    request.target = AssistantClient::streamTarget(utf8(userId_), utf8(conversationId_), utf8(question));
    request.connectTimeout = limits.connectTimeout;
    request.readTimeout = limits.readTimeout;
    request.writeTimeout = AssistantClient::WRITE_TIMEOUT;
    request.maxAnswerBytes = limits.maxAnswerBytes;
    request.maxRecordBytes = limits.maxRecordBytes;

    AssistantAnswerStream::Handlers handlers;
    // Each handler runs with the captured id and a QPointer; a dialog already gone ignores it.
    handlers.records = [self, id](const std::vector<std::string>& records) {
        if (self)
            self->onAnswerRecords(id, records);
    };
    handlers.cut = [self, id] {
        if (self)
            self->onAnswerCut(id);
    };
    handlers.failed = [self, id] {
        if (self)
            self->onAnswerFailed(id);
    };
    handlers.finished = [self, id] {
        if (self)
            self->onAnswerFinished(id);
    };
    handlers.settled = [self, id] {
        if (self)
            self->onAnswerSettled(id);
    };

    RunningAnswer running;
    running.id = id;
    running.stream = std::make_unique<AssistantAnswerStream>(std::move(request), std::move(handlers));
    running.stream->start();
    // Kept until onAnswerSettled removes it.
    answers_.push_back(std::move(running));
    spdlog::info("sendUserMessage() end");
}

void TaskAgentDialog::stopAgentAnswer()
{
    // Clearing answering_ makes onAnswerRecords, onAnswerCut and onAnswerFailed ignore the rest of
    // this answer; its finish then goes straight to completeAnswer.
    answering_.store(false);
    // Only the current answer's stream is stopped; streams of older answers settle on their own.
    for (RunningAnswer& running : answers_)
        if (running.id == answerSerial_)
            running.stream->stop();
    if (taskReply_)
        taskReply_->cancel();
}

void TaskAgentDialog::onAnswerRecords(quint64 id, const std::vector<std::string>& records)
{
    // Records of an older answer, or of this one after a stop, are not shown.
    if (id != answerSerial_ || !answering_.load())
        return;
    // Holding the text for the batch lets each touched bubble paint once and the list scroll once,
    // not once per record.
    holdBubbleText_ = true;
    for (const std::string& record : records) {
        processAgentAnswer(record);
        // Once answering_ is cleared, the rest of the batch is skipped.
        if (!answering_.load())
            break;
    }
    holdBubbleText_ = false;
    std::vector<QPointer<TaskAgentMessageWidget>> held;
    // Swapped out, so the list is empty for the next batch before the bubbles show.
    held.swap(heldBubbles_);
    for (const QPointer<TaskAgentMessageWidget>& bubble : held)
        if (bubble)
            bubble->showMessageText();
    if (!held.empty())
        scrollLast();
}

void TaskAgentDialog::onAnswerCut(quint64 id)
{
    if (id != answerSerial_ || !answering_.load())
        return;
    // The cut note goes into the current bubble, after the text received so far.
    addAgentMessageText(TaskAgentMessageWidget::CUT_NOTE, false, false);
}

void TaskAgentDialog::onAnswerFailed(quint64 id)
{
    if (id != answerSerial_ || !answering_.load())
        return;
    // The network error gets a bubble of its own.
    addAgentMessageText(TEXT_NETWORK_ERROR, true, false);
}

void TaskAgentDialog::onAnswerFinished(quint64 id)
{
    // Not guarded by answering_: a stopped answer must still reach completeAnswer to clear
    // finisherPending_.
    if (id != answerSerial_)
        return;
    // Still answering: the task check runs and completeAnswer follows in onTaskReply; stopped: it
    // completes now.
    if (answering_.load())
        afterAgentAnswer();
    else
        completeAnswer();
}

void TaskAgentDialog::completeAnswer()
{
    setSendLook(false);
    answering_.store(false);
    finisherPending_ = false;
    // A question deferred by requestAgentAnswer goes out now that the previous answer has
    // finished.
    if (askPending_) {
        askPending_ = false;
        requestAgentAnswer();
    }
}

void TaskAgentDialog::onAnswerSettled(quint64 id)
{
    scrollLast();
    // The stream is destroyed here, after its last handler ran.
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (it->id == id) {
            // The worker has queued its last call; this join is immediate.
            answers_.erase(it);
            break;
        }
    }
}

void TaskAgentDialog::shutdownAnswers()
{
    // No deferred question is sent once shutdown starts.
    answering_.store(false);
    askPending_ = false;
    // Every worker is told to stop first and only then is each joined, so their waits overlap
    // rather than add up.
    for (RunningAnswer& running : answers_)
        running.stream->stop();
    if (taskReply_)
        taskReply_->cancel();
    if (serverChoice_)
        serverChoice_->cancel();
    for (RunningAnswer& running : answers_)
        running.stream->cancelAndJoin();
    answers_.clear();
    taskReply_.reset();
    serverChoice_.reset(); // cuts the check in progress and joins its worker
}

void TaskAgentDialog::processAgentAnswer(const std::string& piece)
{
    std::string answer;
    // Anything parseAnswer rejects adds nothing.
    if (!parseAnswer(piece, answer))
        return;
    QString text = QString::fromUtf8(answer.data(), int(answer.size()));
    if (!markerSeen_) {
        // Everything before the marker "||" is the server's working text.
        answerPrefix_ += text;
        // The working text is gathered across pieces, so a marker split over two pieces, "...|"
        // then "|", is still found.
        if (answerPrefix_.endsWith(ANSWER_MARKER)) {
            markerSeen_ = true;
            // Replaces the thinking text in the current bubble with nothing; the answer proper is
            // appended to it.
            addAgentMessageText(QString(), false, true);
        }
        return;
    }
    filterAgentAnswer(text);
    if (text.isEmpty())
        return;
    // While the bubble is empty, whitespace-only pieces are skipped, so the answer does not start
    // with blank lines.
    if (agentMessageWidget_ && agentMessageWidget_->getMessageText().isEmpty() && text.trimmed().isEmpty())
        return;
    addAgentMessageText(text, false, false);
}

bool TaskAgentDialog::filterAgentAnswer(QString& text)
{
    const QString incoming = text;
    // Drops everything up to the last ']' of rest and closes the bracket; with no ']' the whole
    // rest is dropped and the bracket stays open for the next piece.
    auto insideBracket = [this](const QString& rest) {
        const int close = rest.lastIndexOf(QLatin1Char(']'));
        if (close < 0)
            return QString();
        inBracket_ = false;
        return rest.mid(close + 1);
    };
    QString result;
    // "ab[cd]ef" gives "abef"; "ab[cd" gives "ab" with inBracket_ set, and a following "x]y" then
    // gives "y". Only the first '[' of a piece is looked for.
    if (!inBracket_) {
        const int open = text.indexOf(QLatin1Char('['));
        if (open < 0) {
            result = text;
        } else {
            inBracket_ = true;
            result = text.left(open) + insideBracket(text.mid(open + 1));
        }
    } else {
        result = insideBracket(text);
    }
    spdlog::info("TaskAgentDialog::filterAgentAnswer() filter \"{}\" to \"{}\"", logged(incoming), logged(result));
    text = result;
    // True while a bracket is still open after this piece.
    return inBracket_;
}

// ---- task check and fetch ------------------------------------------------------------

void TaskAgentDialog::afterAgentAnswer()
{
    // The task reply uses the chat's server and conversation, with the assistant client's limits.
    const AssistantClient::Limits limits = AssistantClient::limits();
    AssistantTaskReply::Request request;
    request.baseUrl = utf8(baseUrl_);
    request.conversationId = utf8(conversationId_);
    request.connectTimeout = limits.connectTimeout;
    request.readTimeout = limits.readTimeout;
    request.deadlineMs = limits.taskReplyDeadlineMs;
    request.maxReplyBytes = limits.maxReplyBytes;
    // The worker reads the plan itself, so the window only stores and shows it.
    request.planOf = &AssistantTaskPlan::read;

    const QPointer<TaskAgentDialog> self(this);
    // The serial of the answer that finished; onTaskReply ignores a reply for an older answer.
    const quint64 id = answerSerial_;
    taskReply_ = std::make_unique<AssistantTaskReply>(
        std::move(request), [self, id](const AssistantTaskReply::Result& result) {
            if (self)
                self->onTaskReply(id, result);
        });
    taskReply_->start();
}

void TaskAgentDialog::onTaskReply(quint64 id, const AssistantTaskReply::Result& result)
{
    if (id != answerSerial_)
        return;
    // The worker has queued its last call; this join is immediate.
    taskReply_.reset();
    // A stop during the task check shows nothing, but completeAnswer still runs.
    if (answering_.load()) {
        if (result.checked && result.code == 1) {
            // The worker has read the body (or refused it): the window only
            // stores and shows the plan.
            if (result.fetched && createFlow(result.plan)) {
                // The button appears only when createFlow returned true; it brings the bot window
                // forward.
                addAgentMessageTextButton(TEXT_NEXT_STEP, [] {
                    if (theAppContext && theAppContext->botWindow)
                        theAppContext->botWindow->activateWindow();
                });
            }
        } else if (!result.prompt.isEmpty()) {
            // Replaces the bubble's thinking text when the marker never came, otherwise appends.
            addAgentMessageText(result.prompt, false, !markerSeen_);
        }
    }
    completeAnswer();
}

// ---- flows from a task ----------------------------------------------------------------

namespace
{
// What the transaction stored for one task, kept so the tree and tabs are updated only after the
// commit.
struct CreatedFlow
{
    dao::model::Flow flow;
    // Whether this task created the scene, so the tree gets it after the commit.
    bool sceneCreated = false;
    bool hasActions = false;
    QList<FlowScript> steps; // as stored, in order
};

// Maps the enter steps onto the collect steps by label (see
// setMappingScript); both lists in step order.
void mapFields(QList<FlowScript>& enterSteps, const QList<FlowScript>& collectSteps)
{
    // The first element step of each label: what a walk of the collect steps
    // in order would find, looked up once instead of walked for every enter
    // step (thousands of steps each would take seconds).
    QHash<QString, int> firstWithLabel;
    // Only element steps take part; of several with one label the lowest index wins, as a forward
    // walk would find.
    for (int i = 0; i < collectSteps.size(); ++i) {
        const FlowScript& collectStep = collectSteps.at(i);
        if (collectStep.op_type != ELEMENT_OP_TYPE)
            continue;
        const QString label = findScriptName(collectStep.name);
        if (!firstWithLabel.contains(label))
            firstWithLabel.insert(label, i);
    }
    // Enter steps without a matching label keep their source fields.
    for (FlowScript& enterStep : enterSteps) {
        if (enterStep.op_type != ELEMENT_OP_TYPE)
            continue;
        const QString label = findScriptName(enterStep.name);
        const auto found = firstWithLabel.constFind(label);
        if (found == firstWithLabel.constEnd())
            continue;
        const FlowScript& collectStep = collectSteps.at(found.value());
        spdlog::info("TaskAgentDialog::setMappingScript() 关联字段：{}", logged(label));
        enterStep.source_script_code = collectStep.code;
        enterStep.source_script_name = collectStep.name;
        // A failed update is only logged: the remaining steps are still mapped and createFlow's
        // failure stays empty.
        if (!orm::update(enterStep))
            spdlog::error("TaskAgentDialog::setMappingScript() 关联字段保存失败 {} {}", utf8(enterStep.code),
                          logged(orm::lastError()));
    }
}

// Opens the tabs one per turn of the event loop, in order, the last one in
// front: each tab added makes the tab bar lay out all of them again, so fifty
// in one go would hold the window up. A window that is gone opens nothing.
void openTabsInTurns(BotWindow* window, QStringList ids)
{
    // Each queued call handles one id and queues the next: ids {a,b,c} add a, then b, then open c
    // with openFlows. The window is the timer's context, so a destroyed window drops what is still
    // queued.
    if (ids.isEmpty())
        return;
    QTimer::singleShot(0, window, [window, ids]() mutable {
        const QString id = ids.takeFirst();
        if (ids.isEmpty()) {
            window->openFlows({id});
            return;
        }
        window->addFlowTab(id);
        openTabsInTurns(window, ids);
    });
}
}

bool TaskAgentDialog::createFlow(const std::string& body)
{
    // Parses with the same reader the task reply uses.
    return createFlow(AssistantTaskPlan::read(body));
}

bool TaskAgentDialog::createFlow(const AssistantTaskPlan& plan)
{
    // An empty plan without a refusal stores nothing and counts as success.
    if (plan.tasks.empty() && plan.refusal.isEmpty())
        return true;
    if (!plan.refusal.isEmpty()) {
        MessagePresenter::notify(MessagePresenter::Kind::Warning, this, TITLE_WARNING, plan.refusal);
        // A refusal shows a warning and returns false, so onTaskReply adds no next-step button.
        return false;
    }
    if (!theAppContext || !theAppContext->sceneMgmt || !theAppContext->botWindow) {
        spdlog::error("TaskAgentDialog::createFlow() 应用未初始化");
        // Without the app's scene management or bot window nothing is stored, yet true is
        // returned, as after a rollback below.
        return true;
    }
    SceneMgmt* sceneMgmt = theAppContext->sceneMgmt;
    BotWindow* botWindow = theAppContext->botWindow;
    EnterCollectFlowService localLinks;
    // The shared service when there is one, else a local one.
    const EnterCollectFlowService* links =
        theAppContext->enterCollectFlowService ? theAppContext->enterCollectFlowService : &localLinks;

    std::vector<CreatedFlow> created;
    QList<QString> enterIds;
    QList<QString> collectIds;
    dao::model::Flow combined;
    bool hasCombined = false;
    QString failure;

    // Everything the task creates is one change: a failure anywhere leaves
    // the database as it was, and nothing reaches the tree or the tabs.
    {
        // Leaving this scope without a commit rolls back every insert and update made inside it.
        orm::Transaction tx;
        for (const AssistantTaskPlan::Task& task : plan.tasks) {
            CreatedFlow item;
            dao::model::Flow& flow = item.flow;
            const QString& sysName = task.sysName;
            flow.code = StringUtil::createUuid();
            flow.name = task.name;
            flow.description = QStringLiteral("");
            flow.create_date = DateUtil::now();
            flow.system_title = sysName;
            flow.system_url = task.sysUrl;
            // Any type other than the enter type string becomes COLLECT.
            flow.type = task.type == ENTER_TASK_TYPE ? FlowTypeConst::ENTER : FlowTypeConst::COLLECT;
            flow.browser_type = BrowserUtil::BROWSER_QAX;
            flow.storage_mode = StorageModeConst::NO;
            flow.storage_path = QStringLiteral("");
            flow.frenquency = QStringLiteral("1");
            flow.enter_type = QStringLiteral("");
            flow.system_icon = QStringLiteral("");
            flow.source_flow_code = QStringLiteral("");
            flow.execution_cycle = QStringLiteral("");
            flow.ip = QStringLiteral("");

            QString sceneId;
            // The scene call reports whether it created a scene, not whether it failed, so its
            // outcome is read from tx.isOk().
            item.sceneCreated = sceneMgmt->getSceneIdAndCreateSceneIfNone(sceneId, sysName);
            flow.scene_code = sceneId;
            if (!tx.isOk()) {
                failure = QStringLiteral("scene ") + sysName;
                break;
            }
            if (!orm::insert(flow)) {
                failure = QStringLiteral("flow ") + flow.name;
                break;
            }
            (flow.type == FlowTypeConst::ENTER ? enterIds : collectIds).append(flow.code);

            // A task without actions stores only its flow.
            if (task.hasActions) {
                item.hasActions = true;
                int position = 0;
                for (const AssistantTaskPlan::Step& action : task.steps) {
                    ++position;
                    FlowScript step;
                    step.code = StringUtil::createUuid();
                    step.flow_code = flow.code;
                    step.name = action.name;
                    step.description = action.description;
                    step.op_type = action.opType;
                    step.locator_path = action.locatorPath;
                    step.object_type = action.objectType;
                    step.iframe_locator_path = action.iframeLocatorPath;
                    step.method = action.method;
                    step.is_key_field = action.keyField;
                    step.is_table_field = action.tableField;
                    step.is_save_as_screenshot = action.saveAsScreenshot;
                    step.is_file_field = action.fileField;
                    step.delay_capture_time = action.delayCaptureTime;
                    // Position counts from 1, so the first step's ordinal is 1000.
                    step.ordinal = ORDINAL_STEP * position;
                    step.create_date = DateUtil::now();
                    // These string fields are set to empty explicitly.
                    for (QString* empty : {&step.source_script_code, &step.source_script_name, &step.plain_script,
                                           &step.extension, &step.start_row, &step.delay_time_after_table_operation,
                                           &step.default_value, &step.date_format})
                        *empty = QStringLiteral("");
                    if (!orm::insert(step)) {
                        failure = QStringLiteral("step ") + step.name;
                        break;
                    }
                    item.steps.append(step);
                }
                // A failed step ends the task loop as well.
                if (!failure.isEmpty())
                    break;
            }
            created.push_back(std::move(item));
        }

        const int enters = enterIds.size();
        const int collects = collectIds.size();
        // Both kinds present: the first enter flow takes every collect flow as sub-flows. Fields
        // are mapped only with exactly one enter flow, between its steps and those of the first
        // collect flow.
        if (failure.isEmpty() && enters >= 1 && collects >= 1) {
            links->addSubFlowIds(enterIds.first(), collectIds);
            if (enters == 1) {
                // The steps just stored, as setMappingScript would read them
                // back: thousands of rows need not be read again.
                QList<FlowScript> enterSteps;
                QList<FlowScript> collectSteps;
                for (const CreatedFlow& item : created) {
                    if (item.flow.code == enterIds.first())
                        enterSteps = item.steps;
                    else if (item.flow.code == collectIds.first())
                        collectSteps = item.steps;
                }
                mapFields(enterSteps, collectSteps);
            }
        } else if (failure.isEmpty() && enters >= 2 && collects == 0) {
            // Two or more enter flows and no collect flow: a combined flow named after the last
            // enter flow is stored, with every enter flow as its sub-flow; its scene comes from
            // that flow's stored row.
            dao::model::Flow last;
            last.code = enterIds.last();
            if (!orm::existById<dao::model::Flow>(last.code) || !orm::fetchById(last)) {
                failure = QStringLiteral("read ") + last.code;
            } else {
                combined.code = StringUtil::createUuid();
                combined.name = QStringLiteral("组合") + last.name;
                combined.type = FlowTypeConst::COMBINE;
                combined.scene_code = last.scene_code;
                combined.description = QStringLiteral("");
                combined.create_date = DateUtil::now();
                for (QString* empty : {&combined.system_title, &combined.system_url, &combined.system_icon,
                                       &combined.source_flow_code, &combined.browser_type, &combined.execution_cycle,
                                       &combined.ip, &combined.storage_mode, &combined.storage_path,
                                       &combined.frenquency, &combined.enter_type})
                    *empty = QStringLiteral("");
                if (!orm::insert(combined))
                    failure = QStringLiteral("combined flow ") + combined.name;
                else
                    links->addSubFlowIds(combined.code, enterIds);
                hasCombined = true;
            }
        }
        // addSubFlowIds reports nothing here, so a failure of it shows through tx.isOk().
        if (failure.isEmpty() && !tx.isOk())
            failure = QStringLiteral("links");
        if (failure.isEmpty() && !tx.commit())
            failure = QStringLiteral("commit");
        // Leaving the scope without a commit rolls everything back.
    }

    // After a rollback nothing reaches the tree or tabs; the chat gets the failure text and true
    // is still returned.
    if (!failure.isEmpty()) {
        spdlog::error("TaskAgentDialog::createFlow() 创建任务失败，已撤销 {} {}", logged(failure),
                      logged(orm::lastError()));
        addAgentMessageText(TEXT_TASK_FAILED, false, false);
        return true;
    }

    // Scenes and flows reach the tree in task order, each new scene before its flow.
    for (const CreatedFlow& item : created) {
        const dao::model::Flow& flow = item.flow;
        if (item.sceneCreated)
            botWindow->createScene(flow.scene_code, flow.system_title);
        botWindow->createFlow(flow.code, flow.scene_code, flow.name, flow.type);
        // The done line appears only for tasks with actions.
        if (item.hasActions)
            addAgentMessageText(TEXT_TASK_DONE + flow.name, false, false);
    }

    const int enters = enterIds.size();
    const int collects = collectIds.size();
    QStringList opened;
    // One enter flow opens the first collect flow, if any, then the enter flow; two or more enter
    // flows without collect open them all, then the combined one; any other mix with collect flows
    // opens the collect flows only, so two enter and one collect flow open just the collect flow.
    if (enters == 1) {
        spdlog::info("打开1个录入流程");
        // The enter flow's tab last, so it is the one in front.
        if (collects >= 1)
            opened << collectIds.first();
        opened << enterIds.first();
    } else if (enters >= 2 && collects == 0) {
        if (hasCombined)
            botWindow->createFlow(combined.code, combined.scene_code, combined.name, FlowTypeConst::COMBINE);
        spdlog::info("打开1个组合流程");
        opened << enterIds << combined.code;
    } else if (collects >= 1) {
        spdlog::info("打开采集流程");
        opened << collectIds;
    }
    openTabsInTurns(botWindow, opened);
    return true;
}

// The same mapping as createFlow's, with both step lists read from storage; mapFields expects both
// in step order.
void TaskAgentDialog::setMappingScript(const QString& enterFlowId, const QString& collectFlowId)
{
    FlowScriptService steps;
    QList<FlowScript> enterSteps = steps.listByFlowId(enterFlowId);
    mapFields(enterSteps, steps.listByFlowId(collectFlowId));
}
