#include "ui/shell/PresentedMessageBox.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

PresentedMessageBox::PresentedMessageBox(Icon icon, const QString& title, const QString& text,
                                         StandardButtons buttons, QWidget* over)
    : QMessageBox(icon, title, text, buttons, nullptr), over_(over ? over->window() : nullptr)
{
    if (over_) {
        // As a child box would: it does not outlive its window. The box's own
        // nested loop (exec) holds it by QPointer and sees it gone.
        connect(over_.data(), &QObject::destroyed, this, [this] { delete this; });
    }
}

QWidget* PresentedMessageBox::overWindow() const
{
    return over_.data();
}

void PresentedMessageBox::showEvent(QShowEvent* event)
{
    // The box takes its final size here; the window is mapped only after this.
    QMessageBox::showEvent(event);
    if (event->spontaneous() || !over_ || !over_->isVisible())
        return;
    if (QWindow* own = windowHandle())
        own->setTransientParent(over_->windowHandle());
    const QRect target = over_->frameGeometry();
    QRect box(QPoint(0, 0), frameGeometry().size());
    box.moveCenter(target.center());
    QScreen* screen = over_->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        box.moveRight(std::min(box.right(), area.right()));
        box.moveBottom(std::min(box.bottom(), area.bottom()));
        box.moveLeft(std::max(box.left(), area.left()));
        box.moveTop(std::max(box.top(), area.top()));
    }
    move(box.topLeft());
}
