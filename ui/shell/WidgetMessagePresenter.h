#pragma once

#include <QList>
#include <QPointer>

class QMessageBox;

// Shows the requests of MessagePresenter as real message boxes and file
// dialogs. A box that does not block is shown non-modal and deletes itself
// when closed; while it is open, an identical one (same kind, title, text)
// raises it instead of opening another.
class WidgetMessagePresenter
{
public:
    static void install();

    // The non-blocking boxes open right now (tests look at them).
    static QList<QPointer<QMessageBox>> openNotices();
};
