#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The one seam through which every message box and file dialog of the program
// goes. The user interface installs a handler that shows real widgets; tests
// install one that answers in advance, so no test ever blocks on a modal box.
// Code below the user interface (services, bridge) can ask without including
// a widget.
class MessagePresenter
{
public:
    enum class Kind { Information, Warning, Critical, Question, OpenFile, SaveFile, Directory };

    // Button values equal QMessageBox::StandardButton, so the widget handler
    // can pass them straight through.
    enum Button : int {
        NoButton = 0x00000000,
        Ok = 0x00000400,
        Save = 0x00000800,
        Yes = 0x00004000,
        No = 0x00010000,
        Cancel = 0x00400000,
    };

    struct Request
    {
        Kind kind = Kind::Information;
        QObject* parent = nullptr; // a QWidget when shown by the user interface
        QString title;
        QString text;              // message text, or the dialog's start folder/file
        QString filter;            // file dialogs only
        int buttons = Ok;
        int defaultButton = NoButton;
        // false: the box is shown and the call returns at once (answer Ok);
        // an identical box that is still open takes its place.
        bool blocking = true;
    };

    // A box answers with the pressed button in `button`; a file dialog with
    // the chosen path in `path` (empty when cancelled).
    struct Answer
    {
        int button = NoButton;
        QString path;
    };

    using Handler = std::function<Answer(const Request&)>;

    // Installs the handler; returns the one it replaced.
    static Handler setHandler(Handler handler);

    static int information(QObject* parent, const QString& title, const QString& text, int buttons = Ok);
    static int warning(QObject* parent, const QString& title, const QString& text, int buttons = Ok);
    static int critical(QObject* parent, const QString& title, const QString& text, int buttons = Ok);
    static int question(QObject* parent, const QString& title, const QString& text,
                        int buttons = Yes | No, int defaultButton = NoButton);

    static QString getOpenFileName(QObject* parent, const QString& caption, const QString& dir, const QString& filter);
    static QString getSaveFileName(QObject* parent, const QString& caption, const QString& dir, const QString& filter);
    static QString getExistingDirectory(QObject* parent, const QString& caption, const QString& dir);

    static Answer present(const Request& request);

    // Shows an information, warning or critical box without waiting for it:
    // returns at once. While an identical box (same kind, title and text) is
    // still open, no second one appears.
    static void notify(Kind kind, QObject* parent, const QString& title, const QString& text);

    // While one lives on the calling thread, every information, warning or
    // critical box that offers only Ok is shown as by notify(). Code that
    // serves a request of another program holds one, so that no request
    // waits on a person. Scopes nest.
    class NonBlockingScope
    {
    public:
        NonBlockingScope();
        ~NonBlockingScope();
        NonBlockingScope(const NonBlockingScope&) = delete;
        NonBlockingScope& operator=(const NonBlockingScope&) = delete;
    };

    // ---- no nested event loop inside a write scope ------------------------
    //
    // A blocking box, a dialog's exec() or a file dialog runs a nested event
    // loop. Every write served during it (a command of the extension, a
    // timer) runs on this thread and would join a database write scope that
    // is open here, and share its fate: a scope that then rolls back drops
    // those writes while their senders were told they were stored. Starting
    // such a loop while a scope is open is a programming error. The database
    // layer itself refuses every write made inside a loop that started after
    // its open scope (whichever loop: a box, a dialog or menu exec(), any
    // QEventLoop), so such a write fails and is reported, never joined.
    //
    // The database layer reports its write scopes here (this layer cannot
    // ask it); the count is per thread.
    static void writeScopeOpened();
    static void writeScopeClosed();
    static bool writeScopeOpen();

    // Called before every nested event loop, naming it in `what`. While a
    // write scope is open on this thread it logs an error, calls the
    // violation handler and returns false; the loop still runs, so the user
    // still sees the box. present() calls it for every blocking request.
    static bool checkNoWriteScope(const QString& what);

    // Tests install a handler that fails the test; returns the one replaced.
    using ViolationHandler = std::function<void(const QString& what)>;
    static ViolationHandler setViolationHandler(ViolationHandler handler);
};
