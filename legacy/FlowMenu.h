#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;

// The context menu of the flow lists, with its five entries; reports the
// chosen entry by its text. One menu may serve several lists.
class FlowMenu : public QObject
{
    Q_OBJECT
public:
    explicit FlowMenu(QObject* parent = nullptr);
    ~FlowMenu() override;

    QMenu* getMenu() const;

signals:
    void menuActionTriggered(const QString& actionName);

private:
    QMenu* contextMenu;
    QAction* detailAction;
    QAction* shareAction;
    QAction* deleteAction;
    QAction* startAction;
    QAction* copyAction;
};
