#pragma once

#include <QWidget>

class QPushButton;

// The main window's own title bar.
class BotWindowTitleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BotWindowTitleWidget(QWidget* parent = nullptr);

    QPushButton* pushButtonClose = nullptr;

public slots:
    void on_pushButtonClose_clicked();
};
