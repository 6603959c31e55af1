#pragma once

#include "ui/shell/HelpInfoDialog.h"
#include "ui/shell/TabContentDialog.h"

#include <QPointer>

namespace Ui
{
class HomeDialog;
}

// The home page: one picture with the handbook-upload and assistant buttons,
// and a two-step guided tour of help bubbles.
class HomeDialog : public TabContentDialog
{
    Q_OBJECT
public:
    explicit HomeDialog(QWidget* parent = nullptr);
    ~HomeDialog() override;

    // Runs the guided tour once (again only after a drag removed a visible bubble).
    void showHelp();

    void onParentMoveBegin() override;
    void onParentMoveEnd() override;

    HelpInfoDialog* uploadHelp() const { return uploadHelpDialog; }
    HelpInfoDialog* agentHelp() const { return agentHelpDialog; }
    bool helpShowed() const { return isHelpShowed; }

public slots:
    void on_pushButtonHandbookUpload_clicked();
    void on_pushButtonTaskAgent_clicked();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Ui::HomeDialog* ui;
    QPointer<HelpInfoDialog> uploadHelpDialog;
    QPointer<HelpInfoDialog> agentHelpDialog;
    bool isHelpShowed = false;
};
