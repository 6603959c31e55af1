#pragma once

#include <QWidget>

namespace Ui
{
class HelpInfoWidget;
}

// One line of a help bubble: a blue dot and word-wrapped white text.
class HelpInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HelpInfoWidget(const QString& text, QWidget* parent = nullptr);
    ~HelpInfoWidget() override;

    QString text() const;

private:
    Ui::HelpInfoWidget* ui;
};
