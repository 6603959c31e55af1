#pragma once

#include "model/Flow.h"

#include <QDialog>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

namespace Ui { class StartCollectFlowForm; }

// The direct-run dialog of a collect flow: the user types a query value for
// each key step; "确定" starts one run and stores the values for next time.
class StartCollectFlowForm : public QDialog
{
    Q_OBJECT
public:
    explicit StartCollectFlowForm(QWidget* parent = nullptr);
    ~StartCollectFlowForm() override;

    void setTips(const QString& title, const QString& text);
    void SetFlow(dao::model::Flow flow);
    void ShowData();
    void buildScriptMapFromTable();
    QMap<QString, QVariant> getScriptValueMapFromTable();

signals:
    void startFlow(const QString& flowId);

private slots:
    void on_pushButton_start_clicked();
    void on_pushButton_cancel_clicked();

private:
    Ui::StartCollectFlowForm* ui = nullptr;
    dao::model::Flow flow;
    QJsonObject scriptMap;
    QString sheetName;
};
