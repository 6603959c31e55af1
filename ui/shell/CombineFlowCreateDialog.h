#pragma once

#include "ui/shell/TabContentDialog.h"

class QShowEvent;
class DialogTitleWidget;

namespace Ui
{
class CombineFlowCreateDialog;
}

// The small dialog that creates a combined flow: its scene, name and
// description. Confirming hands the new flow to the flow manager, which
// stores it, adds its tree entry and opens its tab; the members are chosen on
// that tab. One instance lives as long as the program and is shown without
// modality; every showing refills the scene list.
class CombineFlowCreateDialog : public TabContentDialog
{
    Q_OBJECT
public:
    explicit CombineFlowCreateDialog(QWidget* parent = nullptr);
    ~CombineFlowCreateDialog() override;

    // Refills the scene list (the first scene becomes current).
    void reset();
    void refreshTabContent() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pushButtonConfirm_clicked();
    void on_pushButtonCancel_clicked();

private:
    Ui::CombineFlowCreateDialog* ui = nullptr;
    DialogTitleWidget* titleWidget = nullptr;
};
