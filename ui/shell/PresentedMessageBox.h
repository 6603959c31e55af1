#pragma once

#include <QMessageBox>
#include <QPointer>

// The message box WidgetMessagePresenter shows. It is a window of its own,
// without a parent widget, because style sheets cascade along the parent
// chain: a box made a child of a window that paints its dialogs transparent,
// or its text white, would be drawn so too. It still behaves as the box of
// the window it was asked over: it opens centred on that window (within the
// screen), the window system keeps it above that window, and it goes when
// that window goes.
class PresentedMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    // `over` is the widget the box was asked for (its window is used), or null.
    PresentedMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                        QWidget* over);

    // The window the box is shown over; null when none was given or it is gone.
    QWidget* overWindow() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> over_;
};
