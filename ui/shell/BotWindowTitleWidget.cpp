#include "ui/shell/BotWindowTitleWidget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

BotWindowTitleWidget::BotWindowTitleWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Zorbel办公小助手"), this));
    layout->addStretch();
    pushButtonClose = new QPushButton(QStringLiteral("×"), this);
    pushButtonClose->setObjectName(QStringLiteral("pushButtonClose"));
    layout->addWidget(pushButtonClose);
    connect(pushButtonClose, &QPushButton::clicked, this, &BotWindowTitleWidget::on_pushButtonClose_clicked);
}

void BotWindowTitleWidget::on_pushButtonClose_clicked()
{
    // Ends the event loop; main then runs the shutdown steps.
    QCoreApplication::exit(0);
}
