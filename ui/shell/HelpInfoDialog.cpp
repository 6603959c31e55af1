/*
 * Shows a help bubble beside an anchor widget, with an arrow pointing at it. showHelpInfo asks
 * anchorPoint for the anchor centre and gaps, passes them with the bubble's current size and the
 * desktop height to place, then shows the chosen arrow, moves the bubble and shows it. setHelpInfo
 * should run first, because place works from size(), which adjustSize sets there. The next button
 * stays hidden until setNextCallback attaches a step.
 */
#include "ui/shell/HelpInfoDialog.h"

#include "ui_HelpInfoDialog.h"

#include "ui/shell/HelpInfoWidget.h"
#include "ui/shell/ShellResources.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>

// Starts with a do-nothing callback, so the next button never calls an empty function.
HelpInfoDialog::HelpInfoDialog(QWidget* parent) : QDialog(parent), ui(new Ui::HelpInfoDialog), nextCallback([] {})
{
    initVelmoraResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->pushButtonNext->hide();
}

HelpInfoDialog::~HelpInfoDialog()
{
    delete ui;
}

void HelpInfoDialog::setHelpInfo(const QString& title, const QList<QString>& lines)
{
    ui->labelTitle->setText(title);
    // The bubble is a window of its own: the window system lists it by this.
    if (!title.isEmpty())
        setWindowTitle(title);
    // Appends to the lines already present; a second call adds lines and does not replace them.
    for (const QString& line : lines)
        ui->frameText->layout()->addWidget(new HelpInfoWidget(line, ui->frameText));
    // Fits the size to the lines, which is the size showHelpInfo then places.
    adjustSize();
}

QString HelpInfoDialog::title() const
{
    return ui->labelTitle->text();
}

int HelpInfoDialog::lineCount() const
{
    return ui->frameText->layout()->count();
}

HelpInfoDialog::Placement HelpInfoDialog::place(const QPoint& center, int gapX, int gapY, const QSize& bubble,
                                                int desktopHeight, int position)
{
    const int w = bubble.width();
    const int h = bubble.height();
    // Auto puts the bubble above an anchor in the lower half: with desktop height 1080 and centre
    // y 700, 540 < 700 gives above; y 540 gives below.
    if (position == POSITION_AUTO)
        position = desktopHeight / 2 < center.y() ? POSITION_ABOVE : POSITION_BELOW;
    Placement placement;
    switch (position) {
    case POSITION_BELOW:
        // Example: centre (500,300), gapY 20, bubble 200x80 gives top-left (400,320), centred
        // under the anchor.
        placement.topLeft = QPoint(center.x() - w / 2, center.y() + gapY);
        placement.arrow = Arrow::Top;
        break;
    case POSITION_ABOVE:
        // Same example above the anchor: top-left (400, 300-80-20) = (400,200).
        placement.topLeft = QPoint(center.x() - w / 2, center.y() - h - gapY);
        placement.arrow = Arrow::Bottom;
        break;
    case POSITION_RIGHT:
        placement.topLeft = QPoint(center.x() + gapX, center.y() - h / 2);
        placement.arrow = Arrow::Left;
        break;
    case POSITION_LEFT:
        placement.topLeft = QPoint(center.x() - w - gapX, center.y() - h / 2);
        placement.arrow = Arrow::Right;
        break;
    // An unknown position puts the top-left corner on the centre and leaves the arrows as they
    // were.
    default:
        placement.topLeft = center;
        placement.arrow = Arrow::Unchanged;
        break;
    }
    return placement;
}

void HelpInfoDialog::anchorPoint(QWidget* anchor, QPoint& center, int& gapX, int& gapY)
{
    if (anchor) {
        const int w = anchor->width();
        const int h = anchor->height();
        center = anchor->mapToGlobal(QPoint(w / 2, h / 2));
        // Half the anchor's size plus 4 pixels, so the bubble clears the anchor's edge by 4.
        gapX = w / 2 + 4;
        gapY = h / 2 + 4;
    } else {
        center = QCursor::pos();
        gapX = 4;
        gapY = 4;
    }
}

void HelpInfoDialog::showHelpInfo(QWidget* anchor, int position)
{
    QPoint center;
    int gapX = 0;
    int gapY = 0;
    anchorPoint(anchor, center, gapX, gapY);
    const Placement placement =
        place(center, gapX, gapY, size(), QApplication::desktop()->geometry().height(), position);
    showArrow(placement.arrow);
    move(placement.topLeft);
    show();
}

void HelpInfoDialog::showArrow(Arrow arrow)
{
    // Unchanged keeps the current arrow visibility.
    if (arrow == Arrow::Unchanged)
        return;
    ui->labelTopArrow->setVisible(arrow == Arrow::Top);
    ui->labelBottomArrow->setVisible(arrow == Arrow::Bottom);
    ui->labelLeftArrow->setVisible(arrow == Arrow::Left);
    ui->labelRightArrow->setVisible(arrow == Arrow::Right);
}

void HelpInfoDialog::setNextCallback(std::function<void()> callback)
{
    // A null callback becomes a no-op; the button is shown either way.
    nextCallback = callback ? std::move(callback) : std::function<void()>([] {});
    ui->pushButtonNext->show();
}

void HelpInfoDialog::on_pushButtonClose_clicked()
{
    hide();
}

void HelpInfoDialog::on_pushButtonNext_clicked()
{
    // Hides before the callback, so the next step's bubble is not covered by this one.
    hide();
    // A copy: the callback may delete this bubble.
    const std::function<void()> next = nextCallback;
    next();
}
