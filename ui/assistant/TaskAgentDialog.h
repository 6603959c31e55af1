#pragma once

#include "ui/assistant/AssistantTaskReply.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AssistantAnswerStream;
class AssistantServerChoice;
class TaskAgentMessageWidget;
class TaskUserMessageWidget;
class QShowEvent;

namespace Ui
{
class TaskAgentDialog;
}

// Reads one streamed piece of an answer: true, with the answer text stored,
// only for a piece that is one JSON object whose "event" is "message" (a
// missing or non-string "answer" gives an empty text).
bool parseAnswer(const std::string& piece, std::string& answer);

// The field label of a step name: the text inside the first 【…】 (up to the
// next 【 or 】), else the whole name.
QString findScriptName(const QString& text);

// The assistant's chat window. The user's request goes to the remote
// assistant server; its answer streams in piece by piece on a worker thread
// and is shown in the current agent bubble; after each answer the dialog asks
// the server whether the conversation produced a task, and turns that task
// into a scene, flows and steps.
class TaskAgentDialog : public QDialog
{
    Q_OBJECT
public:
    // The two assistant servers tried at start-up, in this order; the second
    // is used when neither answers.
    static const QStringList DEFAULT_SERVER_CANDIDATES;
    static const QString SEND_ICON;
    static const QString STOP_ICON;
    // A task reply naming more flows than this is refused as a whole.
    static constexpr int MAX_TASKS = AssistantTaskPlan::MAX_TASKS;
    // A task reply with a flow of more steps than MAX_STEPS_PER_TASK, or more
    // steps in all than MAX_STEPS_PER_REPLY, is refused as a whole too.
    static constexpr int MAX_STEPS_PER_TASK = AssistantTaskPlan::MAX_STEPS_PER_TASK;
    static constexpr int MAX_STEPS_PER_REPLY = AssistantTaskPlan::MAX_STEPS_PER_REPLY;

    explicit TaskAgentDialog(QWidget* parent = nullptr);
    // Stops and waits for every answer still running.
    ~TaskAgentDialog() override;

    // Health-checks the candidates in order; the first that answers 200
    // becomes the server. Blocks the calling thread (at most two checks, each
    // ended by its deadline whatever the server does).
    static bool requestServerSelect();
    // The same choice on a worker; returns at once. When a candidate answers,
    // it becomes the server then; a question asked before that goes to the
    // server in use (the fallback when none has answered yet). The worker is
    // cut and joined with the answers (shutdownAnswers).
    void startServerSelect();
    // True from startServerSelect until its result has been taken.
    bool isChoosingServer() const { return serverChoice_ != nullptr; }
    static QString serverBaseUrl();
    // Replaces the candidates (tests point them at a local server); the
    // server in use becomes the fallback of the new list.
    static void setServerCandidates(const QStringList& candidates);

    // ---- the exchanges with the server ----
    // Sends the input box's text as a question and starts its answer.
    void requestAgentAnswer();
    // Starts what follows an answer off the GUI thread: the task check and
    // fetch; then flow creation and link, or the server's prompt. The answer
    // is finished (the send button comes back) when that has been done.
    void afterAgentAnswer();

    // ---- bubbles ----
    void addAgentMessageText(const QString& text, bool newBubble, bool replace);
    void addUserMessageText(const QString& text, bool newBubble, bool replace);
    void addAgentMessageTextButton(const QString& text, std::function<void()> callback);
    void addAgentHuanyin();
    void scrollLast();

    // ---- showing an answer ----
    void processAgentAnswer(const std::string& piece);
    bool filterAgentAnswer(QString& text);
    void stopAgentAnswer();
    void switchWidthMode(int mode);

    // ---- flows from a task ----
    // False when the task was refused (too many flows or steps: a box says so
    // and nothing is created). Reads the body on the calling thread.
    bool createFlow(const std::string& body);
    // The same for a body already read (by the worker that fetched it): only
    // stores the flows and steps and shows them. The tabs open in the next
    // turn of the event loop.
    bool createFlow(const AssistantTaskPlan& plan);
    void setMappingScript(const QString& enterFlowId, const QString& collectFlowId);

    // Cancels every running answer, task check and server choice and waits
    // for their workers (at shutdown). Never waits on the network: the transfers are
    // cut, also while still connecting.
    void shutdownAnswers();

    bool isAnswering() const { return answering_.load(); }
    // True while an answer's worker has not yet delivered its finish.
    bool isAnswerFinishing() const { return finisherPending_; }
    int widthMode() const { return widthMode_; }
    TaskAgentMessageWidget* currentAgentMessage() const;
    TaskUserMessageWidget* currentUserMessage() const;
    QString userId() const { return userId_; }
    QString conversationId() const { return conversationId_; }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_plainTextEditUserMessage_textChanged();
    void on_pushButtonUserSend_clicked();
    void on_pushButtonClear_clicked();
    void on_pushButtonClose_clicked();
    void on_pushButtonSize_clicked();

private:
    struct RunningAnswer
    {
        quint64 id = 0;
        std::unique_ptr<AssistantAnswerStream> stream;
    };

    void onAnswerRecords(quint64 id, const std::vector<std::string>& records);
    void onAnswerCut(quint64 id);
    void onAnswerFailed(quint64 id);
    void onAnswerFinished(quint64 id);
    void onAnswerSettled(quint64 id);
    void onTaskReply(quint64 id, const AssistantTaskReply::Result& result);
    void onServerChosen(bool answered, const QString& chosen);
    void completeAnswer();
    void setSendLook(bool stop);
    void setInputText(const QString& text);

    static QStringList candidates_;
    static QString baseUrl_;

    Ui::TaskAgentDialog* ui;
    QIcon sendIcon_;
    QIcon stopIcon_;
    int widthMode_ = 2;
    QPointer<TaskAgentMessageWidget> agentMessageWidget_;
    QPointer<TaskUserMessageWidget> userMessageWidget_;
    std::atomic<bool> answering_{false};
    bool markerSeen_ = false;
    bool inBracket_ = false;
    QString answerPrefix_;
    QString userId_;
    QString conversationId_;

    // Answers whose workers have not yet settled; the last one is current.
    std::vector<RunningAnswer> answers_;
    quint64 answerSerial_ = 0;   // id of the current answer
    bool finisherPending_ = false; // the current answer's finish has not run yet
    bool askPending_ = false;      // a question waits for that finish
    std::unique_ptr<AssistantTaskReply> taskReply_; // the current answer's task check and fetch
    std::unique_ptr<AssistantServerChoice> serverChoice_; // the server choice still running
    // While a batch of records is shown, bubbles only store their text; each
    // bubble touched shows it once at the end.
    bool holdBubbleText_ = false;
    std::vector<QPointer<TaskAgentMessageWidget>> heldBubbles_;
};
