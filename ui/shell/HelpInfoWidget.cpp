/*
 * Shows one help line: sets the label's text, fits the label and then the widget to it; text()
 * reads it back.
 */
#include "ui/shell/HelpInfoWidget.h"

#include "ui_HelpInfoWidget.h"

HelpInfoWidget::HelpInfoWidget(const QString& text, QWidget* parent) : QWidget(parent), ui(new Ui::HelpInfoWidget)
{
    ui->setupUi(this);
    ui->labelText->setText(text);
    ui->labelText->adjustSize();
    adjustSize();
}

HelpInfoWidget::~HelpInfoWidget()
{
    delete ui;
}

QString HelpInfoWidget::text() const
{
    return ui->labelText->text();
}
