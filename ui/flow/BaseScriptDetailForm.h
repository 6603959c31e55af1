#pragma once

#include "service/FlowScriptVo.h"

#include <QDialog>

namespace Ui { class BaseScriptDetailForm; }

// The editor of one recorded step of a collect flow: name, flags, wait time,
// locator, default value, the dictionary that checks the step's value, date
// format and entry mode. "保存" re-reads the stored step and writes back only
// the columns it shows, so the others keep their stored values.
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
    Ui::BaseScriptDetailForm* ui = nullptr;
    FlowScriptVo script;
    // The dictionary entry shown for the stored check; a save changes the
    // check only when the user picked another entry.
    int shownDictIndex = 0;
    // The user picked an entry of the dictionary list (also the one shown).
    bool checkTouched = false;
};
