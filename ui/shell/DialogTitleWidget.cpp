/*
 * Title bar placed inside the frameless dialogs. It sets and reads the label text and can switch
 * to a white style. Its close button hides the dialog. A press records the cursor and dialog
 * positions, and each following move shifts the dialog by the cursor's offset since that press.
 */
#include "ui/shell/DialogTitleWidget.h"

#include "ui_DialogTitleWidget.h"

#include <QDialog>
#include <QMouseEvent>

DialogTitleWidget::DialogTitleWidget(QDialog* dialog, QWidget* parent)
    : QWidget(parent), ui(new Ui::DialogTitleWidget), dialog(dialog)
{
    ui->setupUi(this);
    dragging = false;
}

DialogTitleWidget::~DialogTitleWidget()
{
    delete ui;
}

void DialogTitleWidget::setTitleText(const QString& text)
{
    ui->labelTitle->setText(text);
}

QString DialogTitleWidget::titleText() const
{
    return ui->labelTitle->text();
}

void DialogTitleWidget::setTitleWhite()
{
    ui->frameTitle->setStyleSheet(QStringLiteral(
        "#frameTitle { background-color: white; border: 1px solid #ebebeb; border-top-left-radius: 8px; "
        "border-top-right-radius: 8px; }"));
}

void DialogTitleWidget::on_pushButtonClose_clicked()
{
    // Only hidden: the dialog's owner shows it again.
    if (dialog)
        dialog->hide();
}

void DialogTitleWidget::mousePressEvent(QMouseEvent* event)
{
    // A maximised dialog is not dragged.
    if (dialog && !dialog->isMaximized()) {
        dragging = true;
        pressGlobalPos = event->globalPos();
        pressWindowPos = dialog->pos();
    }
    QWidget::mousePressEvent(event);
}

void DialogTitleWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The dialog moves by the cursor's offset since the press, for example by (+20, +10) when the
    // cursor has moved that far.
    if (dragging && dialog)
        dialog->move(pressWindowPos + event->globalPos() - pressGlobalPos);
    QWidget::mouseMoveEvent(event);
}

void DialogTitleWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Every release clears the flag, so moves after it no longer shift the dialog.
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}
