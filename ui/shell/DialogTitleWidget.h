#pragma once

#include <QPoint>
#include <QWidget>

class QDialog;

namespace Ui
{
class DialogTitleWidget;
}

// The title bar of the frameless dialogs: icon, title text and a close
// button that hides the dialog. Dragging the bar moves the dialog.
class DialogTitleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DialogTitleWidget(QDialog* dialog, QWidget* parent = nullptr);
    ~DialogTitleWidget() override;

    void setTitleText(const QString& text);
    QString titleText() const;
    // A white variant of the bar.
    void setTitleWhite();

public slots:
    void on_pushButtonClose_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Ui::DialogTitleWidget* ui;
    QDialog* dialog;
    bool dragging = false;
    QPoint pressGlobalPos;
    QPoint pressWindowPos;
};
