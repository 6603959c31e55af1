#pragma once

#include <QObject>
#include <QString>

// Tells open pages about changes to flows that they show but did not make
// themselves: a flow deleted from the tree or by the extension may still be
// listed as a member of a combined flow, or have its steps in an open run
// dialog. Deleting a flow removes only its row; the links that name it stay
// and are read as absent, so the pages drop the flow at once.
//
// One instance for the program; GUI thread only.
class FlowEvents : public QObject
{
    Q_OBJECT
public:
    static FlowEvents* instance();

    // The flow's row was deleted.
    void tellDeleted(const QString& flowId);
    // The step's row was deleted (`flowId` is the flow it belonged to).
    void tellStepDeleted(const QString& flowId, const QString& stepId);

signals:
    void flowDeleted(const QString& flowId);
    void stepDeleted(const QString& flowId, const QString& stepId);

private:
    explicit FlowEvents(QObject* parent = nullptr);
};
