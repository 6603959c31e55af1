#pragma once

#include <QList>
#include <QPointer>

class QMessageBox;

// Shows the requests of MessagePresenter as real message boxes and file
// dialogs. A box that does not block is shown non-modal and deletes itself
// when closed; while it is open, an identical one (same kind, title, text)
// raises it instead of opening another. At most MAX_OPEN_NOTICES of them are
// open at once; any further one is written to the log instead. Box texts are
// always shown as plain text. A box is a PresentedMessageBox: centred over the
// window it was asked for, but not its child, so that window's style sheet
// never reaches it. A box asked for without a window stands over the main
// window while that is shown.
class WidgetMessagePresenter
{
public:
    static const int MAX_OPEN_NOTICES = 20;

    static void install();

    // The non-blocking boxes open right now (tests look at them).
    static QList<QPointer<QMessageBox>> openNotices();
};
