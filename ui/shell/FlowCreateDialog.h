#pragma once

#include "model/Flow.h"
#include "model/Scene.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class DialogTitleWidget;
class FlowSelectDialog;
class HelpInfoDialog;
class QWidget;

namespace Ui
{
class FlowCreateDialog;
}

// The dialog that creates a collect, enter or verify flow, or changes the
// settings of an existing one. One instance lives as long as the program
// and is shown without modality: showCreate() opens it empty, showUpdate()
// with the selected flow. Writes go through the flow manager, which checks
// the name, stores the row and mirrors the change in the navigation tree.
//
// The constructor does not touch the application context (which is still
// being built when the dialog is made): the collect-flow picker is reached
// on first use.
class FlowCreateDialog : public QDialog
{
    Q_OBJECT
public:
    static const int MODE_CREATE = 1;
    static const int MODE_UPDATE = 2;

    // Output-mode texts, to and from StorageModeConst values.
    static const QString TEXT_NONE;       // "无"
    static const QString TEXT_STORE_TODO; // "输出到待办工作"
    static const QString TEXT_STORE_FILE; // "输出到文件"
    static const QString TEXT_STORE_API;  // "输出到接口"
    static QString storageModeOfText(const QString& text);
    static QString textOfStorageMode(const QString& mode);

    explicit FlowCreateDialog(QWidget* parent = nullptr);
    ~FlowCreateDialog() override;

    // Opens the dialog empty, for a new flow.
    void showCreate();
    // Opens the dialog for the flow of the selected tree entry; does nothing
    // when no flow entry is selected.
    void showUpdate();

    // Shows the bubble of "保存并录制" (no button opens it).
    void showHelpRecord();

    // Declared for compatibility; no widget has these names and they do nothing.
    void on_pushButtonFlowTypeHelp_clicked() {}
    void on_pushButtonSceneHelp_clicked() {}

private slots:
    void on_pushButtonConfirm_clicked();
    void on_pushButtonRecord_clicked();
    void on_pushButtonCancel_clicked();
    void on_radioButtonFlowCollect_toggled(bool checked);
    void on_radioButtonFlowEnter_toggled(bool checked);
    void on_radioButtonFlowVerify_toggled(bool checked);
    void on_radioButtonTypeFlowEnter_toggled(bool checked);
    void on_comboBoxStorageMode_currentTextChanged(const QString& text);
    void on_pushButtonCollectFlowAdd_clicked();
    void on_pushButtonCollectFlowRemove_clicked();
    void on_pushButtonHelpScene_clicked();
    void on_pushButtonHelpFlowType_clicked();
    void on_pushButtonHelpBrowser_clicked();
    // The picker's flows join the source list (each flow once).
    void mergeSelectedFlows(const QList<dao::model::Flow>& flows);

protected:
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void init();
    void initFlow(const dao::model::Flow& flow, const Scene& scene);
    bool save();
    bool update();
    void refreshFlows();
    void setStoreFieldsVisiable(const QString& text);
    void closeHelpAllDialog();
    void setStorageModeText(const QString& text);
    void switchTypePage(const QString& type, int page);
    void setTypeButtonsEnabled(bool enabled);
    QString browserType() const;
    // The flow columns this dialog edits, as the form holds them now.
    dao::model::Flow formFlow() const;
    // The source collect flows' codes, in list order.
    QStringList collectFlowCodes() const;
    // Drops the listed flows from the source list (they are gone).
    void dropCollectFlows(const QList<dao::model::Flow>& gone);
    void warn(const QString& title, const QString& text);
    HelpInfoDialog* openHelp(HelpInfoDialog*& bubble, QWidget* anchor, const QString& title,
                             const QList<QString>& lines);

    Ui::FlowCreateDialog* ui = nullptr;
    DialogTitleWidget* titleWidget = nullptr;
    QPointer<FlowSelectDialog> connectedPicker;

    int mode = 0;
    QString flowId;
    QString sceneCode;
    QString flowType;
    QString enterType;
    QList<dao::model::Flow> collectFlows;
    // Modify mode: what the form showed when it opened. A save writes only
    // the columns (and the source list) that differ from it, so a change the
    // extension made meanwhile to another column is kept.
    dao::model::Flow openedForm;
    QStringList openedCollectFlowCodes;
    dao::model::Flow savedFlow;
    HelpInfoDialog* sceneHelp = nullptr;
    HelpInfoDialog* flowTypeHelp = nullptr;
    HelpInfoDialog* browserHelp = nullptr;
    HelpInfoDialog* recordHelp = nullptr;
};
