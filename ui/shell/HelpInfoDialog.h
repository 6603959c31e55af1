#pragma once

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>

namespace Ui
{
class HelpInfoDialog;
}

// The guided-help bubble: a dark, rounded, frameless window that stays on top
// beside its anchor widget, with an arrow facing the anchor, a title, lines
// of text, a close button and, once a next step is attached, "下一步".
class HelpInfoDialog : public QDialog
{
    Q_OBJECT
public:
    // Values of showHelpInfo's position.
    static const int POSITION_AUTO = 0;
    static const int POSITION_BELOW = 1;
    static const int POSITION_ABOVE = 2;
    static const int POSITION_RIGHT = 3;
    static const int POSITION_LEFT = 4;

    // Which arrow a placement shows (the other three are hidden).
    enum class Arrow { Unchanged, Top, Bottom, Left, Right };

    struct Placement
    {
        QPoint topLeft;
        Arrow arrow = Arrow::Unchanged;
    };

    // The placement rule, free of widgets: `center` is the anchor point in
    // global coordinates, `gapX`/`gapY` the gaps from it, `bubble` the
    // bubble's size, `desktopHeight` the height of the whole desktop.
    static Placement place(const QPoint& center, int gapX, int gapY, const QSize& bubble, int desktopHeight,
                           int position);
    // The anchor point and gaps for an anchor widget (null: mouse position, gaps 4).
    static void anchorPoint(QWidget* anchor, QPoint& center, int& gapX, int& gapY);

    explicit HelpInfoDialog(QWidget* parent = nullptr);
    ~HelpInfoDialog() override;

    // Sets the title and appends one line widget per line; then fits the size.
    void setHelpInfo(const QString& title, const QList<QString>& lines);
    // Places the bubble beside the anchor and shows it.
    void showHelpInfo(QWidget* anchor, int position);
    // Runs after "下一步" hid the bubble; shows "下一步".
    void setNextCallback(std::function<void()> callback);

    QString title() const;
    int lineCount() const;

public slots:
    void on_pushButtonClose_clicked();
    void on_pushButtonNext_clicked();

private:
    void showArrow(Arrow arrow);

    Ui::HelpInfoDialog* ui;
    std::function<void()> nextCallback;
};
