#pragma once

#include "service/FlowScriptVo.h"

#include <QDialog>

namespace Ui { class ScriptDetailForm; }

// The editor of one recorded step of a verify flow: name, flags, wait time,
// locator, default value and the check the step's value must pass (a
// verification rule or a dictionary). "保存" writes only what the user changed
// since the step was shown, onto the row as stored then.
class ScriptDetailForm : public QDialog
{
    Q_OBJECT
public:
    // The first entry of the target list: no check.
    static const QString CHOOSE;

    explicit ScriptDetailForm(QWidget* parent = nullptr);
    ~ScriptDetailForm() override;

    void SetScript(FlowScriptVo& script);
    void ShowScript();

private slots:
    void on_pushButton_save_clicked();
    void on_pushButton_clicked();
    void on_comboBox_verifyType_currentTextChanged(const QString& text);

private:
    void fillTargets(const QString& verifyTypeText);
    // The kept step with the form's fields read into it.
    FlowScript typedStep() const;

    Ui::ScriptDetailForm* ui = nullptr;
    FlowScriptVo script;
    // The step as the form showed it; a save writes the columns that differ.
    FlowScript shown;
    // The check as shown; a save changes the check only when the user picked
    // another kind or target.
    int shownTypeIndex = 0;
    QString shownTargetId;
    // The user picked an entry of either list (also the one shown).
    bool checkTouched = false;
};
