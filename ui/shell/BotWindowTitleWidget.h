#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

class QMainWindow;
class QMenu;
class QPushButton;

namespace Ui
{
class BotWindowTitleWidget;
}

// The main window's own title bar: logo, the menus 文件 / 工具 / 帮助 and the
// minimise, maximise and close buttons. Dragging it moves the main window and
// runs the begin / end callbacks, which tell the current content page.
class BotWindowTitleWidget : public QWidget
{
    Q_OBJECT
public:
    // The name of the help document beside the executable.
    static const QString HELP_DOCUMENT_NAME;

    BotWindowTitleWidget(QMainWindow* window, std::function<void()> begin, std::function<void()> end,
                         QWidget* parent = nullptr);
    ~BotWindowTitleWidget() override;

    // The folder of the executable followed by the help document's name.
    static QString helpDocumentPath();
    // Opens the help document (warning when it is missing).
    void openHelpDocument();

    QMenu* fileMenu() const { return menuFile; }
    QMenu* toolMenu() const { return menuTool; }
    QMenu* helpMenu() const { return menuHelp; }

    // The close button (also reachable as ui->pushButtonClose).
    QPushButton* pushButtonClose = nullptr;

public slots:
    void on_pushButtonMin_clicked();
    void on_pushButtonMax_clicked();
    void on_pushButtonClose_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void initMenu();

    Ui::BotWindowTitleWidget* ui;
    QMainWindow* window;
    bool dragging = false;
    QPoint pressGlobalPos;
    QPoint pressWindowPos;
    std::function<void()> beginCallback;
    std::function<void()> endCallback;
    QMenu* menuFile = nullptr;
    QMenu* menuTool = nullptr;
    QMenu* menuHelp = nullptr;
};
