#pragma once

#include "service/FlowScriptVo.h"

#include <QDialog>

namespace Ui { class EnterScriptDetailForm; }

// The editor of one recorded step of an enter flow: the fields of the
// collect-step editor, plus the collect step (of a collect flow linked to the
// enter flow) whose value the step enters. "保存" writes only what the user
// changed since the step was shown, onto the row as stored then.
class EnterScriptDetailForm : public QDialog
{
    Q_OBJECT
public:
    explicit EnterScriptDetailForm(QWidget* parent = nullptr);
    ~EnterScriptDetailForm() override;

    void SetScript(FlowScriptVo& script);
    void ShowScript();
    // Refills the step list with the steps of the linked collect flow whose
    // code is `flowCode` (empty: no flow, an empty list).
    void updateComboBoxCollectScript(const QString& flowCode);

public slots:
    void onCurrentFlowChanged(int index);

private slots:
    void on_pushButton_save_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonClose_clicked();

private:
    // The kept step with the form's fields (and the chosen source) read into it.
    FlowScript typedStep() const;

    Ui::EnterScriptDetailForm* ui = nullptr;
    FlowScriptVo script;
    // The step as the form showed it; a save writes the columns that differ.
    FlowScript shown;
    int shownDictIndex = 0;
    // The user picked an entry of the dictionary list (also the one shown).
    bool checkTouched = false;
};
