#pragma once

#include "service/FlowScriptVo.h"

#include <QDialog>

namespace Ui { class BaseScriptDetailForm; }

// The editor of one recorded step of a collect flow: name, flags, wait time,
// locator, default value, the dictionary that checks the step's value, date
// format and entry mode. "保存" writes only what the user changed since the
// step was shown, onto the row as stored then; the other columns keep what is
// stored (the extension may change the step while the editor is open).
class BaseScriptDetailForm : public QDialog
{
    Q_OBJECT
public:
    explicit BaseScriptDetailForm(QWidget* parent = nullptr);
    ~BaseScriptDetailForm() override;

    // Keeps its own copy of the step and shows it.
    void SetScript(FlowScriptVo& script);
    void ShowScript();

private slots:
    void on_pushButton_save_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonClose_clicked();

private:
    // The kept step with the form's fields read into it.
    FlowScript typedStep() const;

    Ui::BaseScriptDetailForm* ui = nullptr;
    FlowScriptVo script;
    // The step as the form showed it; a save writes the columns that differ.
    FlowScript shown;
    // The dictionary entry shown for the stored check; a save changes the
    // check only when the user picked another entry.
    int shownDictIndex = 0;
    // The user picked an entry of the dictionary list (also the one shown).
    bool checkTouched = false;
};
