#pragma once

#include <QDialog>

class HelpInfoDialog;
class DialogTitleWidget;

namespace Ui
{
class SceneCreateDialog;
}

// The small dialog that creates a business scene: name, description, a help
// bubble, "取消" and "确定". One instance lives as long as the program; it
// is shown without modality and every hide empties it.
class SceneCreateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SceneCreateDialog(QWidget* parent = nullptr);
    ~SceneCreateDialog() override;

    // Empties the name and the description.
    void clear();

private slots:
    void on_pushButtonConfirm_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonHelpScene_clicked();

protected:
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void closeHelp();

    Ui::SceneCreateDialog* ui = nullptr;
    DialogTitleWidget* titleWidget = nullptr;
    HelpInfoDialog* helpInfoDialog = nullptr;
};
