/*
 * Routes every box and file dialog through one replaceable handler. The wrappers build a Request,
 * and present() adjusts it and calls the handler, or logs it and picks a default answer when no
 * handler is set. Per-thread counters track live NonBlockingScopes, which make plain Ok boxes
 * non-blocking, and open database write scopes, which make each blocking request report a
 * violation through a second replaceable handler. Both handlers are function-local statics.
 */
#include "app/util/MessagePresenter.h"

#include "app/util/LogText.h"

#include <spdlog/spdlog.h>

namespace
{
// The number of NonBlockingScope objects alive on this thread; present() turns plain boxes
// non-blocking while it is above zero.
thread_local int nonBlockingScopes = 0;

// Box texts may carry outside text (names, paths, server replies): the log
// gets a bounded, escaped copy.
std::string forLog(const QString& text)
{
    // The cut counts UTF-16 units before escaping, so the logged copy can grow past 2048
    // characters once control characters are expanded.
    constexpr int MAX_LOGGED_CHARS = 2048;
    return LogText::escape(text.left(MAX_LOGGED_CHARS)).toStdString();
}
// The write scopes the database layer has reported open on this thread.
thread_local int openWriteScopes = 0;

MessagePresenter::ViolationHandler& violationHandler()
{
    // Built on first use, so it exists for any caller, however early.
    static MessagePresenter::ViolationHandler handler;
    return handler;
}

bool isPlainBox(const MessagePresenter::Request& request)
{
    const bool box = request.kind == MessagePresenter::Kind::Information
                     || request.kind == MessagePresenter::Kind::Warning
                     || request.kind == MessagePresenter::Kind::Critical;
    // Only information, warning or critical boxes that offer exactly Ok, or no button, qualify. An
    // Ok|Cancel box or a question stays blocking.
    return box && (request.buttons == MessagePresenter::Ok || request.buttons == MessagePresenter::NoButton);
}

MessagePresenter::Handler& currentHandler()
{
    static MessagePresenter::Handler handler;
    return handler;
}

// Without a user interface (or before it installs its handler) a box cannot
// be shown: log it and answer with the default, or the first button offered.
MessagePresenter::Answer headlessAnswer(const MessagePresenter::Request& request)
{
    spdlog::warn("message box without a display: [{}] {}", forLog(request.title), forLog(request.text));
    MessagePresenter::Answer answer;
    // The order is the default, then Ok, then Yes, else the whole mask. Yes|No with default No
    // gives No, and Yes|No without a default gives Yes. File dialogs get an empty path, as on
    // cancel.
    if (request.defaultButton != MessagePresenter::NoButton)
        answer.button = request.defaultButton;
    else if (request.buttons & MessagePresenter::Ok)
        answer.button = MessagePresenter::Ok;
    else if (request.buttons & MessagePresenter::Yes)
        answer.button = MessagePresenter::Yes;
    else
        answer.button = request.buttons;
    return answer;
}

int box(MessagePresenter::Kind kind, QObject* parent, const QString& title, const QString& text, int buttons,
        int defaultButton)
{
    MessagePresenter::Request request;
    request.kind = kind;
    request.parent = parent;
    request.title = title;
    request.text = text;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return MessagePresenter::present(request).button;
}

QString file(MessagePresenter::Kind kind, QObject* parent, const QString& caption, const QString& dir,
             const QString& filter)
{
    MessagePresenter::Request request;
    request.kind = kind;
    request.parent = parent;
    request.title = caption;
    request.text = dir;
    request.filter = filter;
    return MessagePresenter::present(request).path;
}
}

MessagePresenter::Handler MessagePresenter::setHandler(Handler handler)
{
    Handler previous = currentHandler();
    currentHandler() = std::move(handler);
    return previous;
}

MessagePresenter::Answer MessagePresenter::present(const Request& given)
{
    Request request = given;
    // Only the copy is changed: the caller's Request stays as it was, and the handler sees the
    // adjusted one.
    if (nonBlockingScopes > 0 && isPlainBox(request))
        request.blocking = false;
    // A non-blocking request starts no nested loop, so it skips the write-scope check.
    if (request.blocking)
        checkNoWriteScope(QStringLiteral("box [%1] %2").arg(request.title, request.text));
    // Copy first: a handler may replace itself while it runs.
    Handler handler = currentHandler();
    Answer answer = handler ? handler(request) : headlessAnswer(request);
    // Whatever the handler or the headless path answered is replaced, and any path is cleared too.
    if (!request.blocking) {
        // Nobody has answered yet; the only button is Ok.
        answer = Answer();
        answer.button = Ok;
    }
    return answer;
}

void MessagePresenter::notify(Kind kind, QObject* parent, const QString& title, const QString& text)
{
    Request request;
    request.kind = kind;
    request.parent = parent;
    request.title = title;
    request.text = text;
    // Marked non-blocking directly, so it returns at once whatever the kind, without needing a
    // NonBlockingScope.
    request.blocking = false;
    present(request);
}

MessagePresenter::NonBlockingScope::NonBlockingScope()
{
    ++nonBlockingScopes;
}

MessagePresenter::NonBlockingScope::~NonBlockingScope()
{
    --nonBlockingScopes;
}

void MessagePresenter::writeScopeOpened()
{
    ++openWriteScopes;
}

void MessagePresenter::writeScopeClosed()
{
    // An unbalanced close is ignored, so the count never drops below zero.
    if (openWriteScopes > 0)
        --openWriteScopes;
}

bool MessagePresenter::writeScopeOpen()
{
    return openWriteScopes > 0;
}

bool MessagePresenter::checkNoWriteScope(const QString& what)
{
    if (openWriteScopes == 0)
        return true;
    spdlog::error("nested event loop while a database write scope is open: {}", forLog(what));
    // Copy first: the handler may replace itself.
    const ViolationHandler handler = violationHandler();
    if (handler)
        handler(what);
    // The caller is told of the violation, but nothing here stops its loop.
    return false;
}

MessagePresenter::ViolationHandler MessagePresenter::setViolationHandler(ViolationHandler handler)
{
    ViolationHandler previous = violationHandler();
    violationHandler() = std::move(handler);
    return previous;
}

int MessagePresenter::information(QObject* parent, const QString& title, const QString& text, int buttons)
{
    // Information, warning and critical never set a default button; only question passes one.
    return box(Kind::Information, parent, title, text, buttons, NoButton);
}

int MessagePresenter::warning(QObject* parent, const QString& title, const QString& text, int buttons)
{
    return box(Kind::Warning, parent, title, text, buttons, NoButton);
}

int MessagePresenter::critical(QObject* parent, const QString& title, const QString& text, int buttons)
{
    return box(Kind::Critical, parent, title, text, buttons, NoButton);
}

int MessagePresenter::question(QObject* parent, const QString& title, const QString& text, int buttons,
                               int defaultButton)
{
    return box(Kind::Question, parent, title, text, buttons, defaultButton);
}

QString MessagePresenter::getOpenFileName(QObject* parent, const QString& caption, const QString& dir,
                                          const QString& filter)
{
    return file(Kind::OpenFile, parent, caption, dir, filter);
}

QString MessagePresenter::getSaveFileName(QObject* parent, const QString& caption, const QString& dir,
                                          const QString& filter)
{
    return file(Kind::SaveFile, parent, caption, dir, filter);
}

QString MessagePresenter::getExistingDirectory(QObject* parent, const QString& caption, const QString& dir)
{
    // A directory dialog gets an empty filter.
    return file(Kind::Directory, parent, caption, dir, QString());
}
