#pragma once

#include "model/Flow.h"
#include "model/Project.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// To-do tasks (table Project) and the delivery of collected rows: as to-do
// tasks, as a JSON file in a folder, or as a post to an address. Also serves
// the task lists' search. Holds no state; construct one for each use. GUI
// thread only. Nothing here waits on a person or another server: warnings
// are shown without waiting, posts go out in the background.
class ProjectService
{
public:
    ProjectService() {}

    // Tasks of the status whose name / flow name contain the parts (SQL LIKE
    // on bound values; an empty part is no condition; "%" and "_" act as
    // wildcards). In the order the database gives them.
    QList<Project> searchByTypeAndNameAndFlowName(const QString& type, const QString& name, const QString& flowName);

    // The first task (of any status) with exactly this name for the flow, or
    // a default Project (exist() false).
    Project getToDoProjectByNameAndFlowId(const QString& name, const QString& flowId);

    // Inserts a "todo" task for the flow; its flow_name is the flow's name,
    // "_" and the suffix. Returns the record as built, whether or not the
    // insert succeeded.
    Project saveToDo(const QString& name, const dao::model::Flow& flow, const QString& suffix);

    // One task per row whose task-name cells give a name that the flow does
    // not have yet; the rows' task-name columns are the flow's "taskName"
    // table heads. Warns (and makes nothing) when the flow has none. Returns
    // the records made, in row order.
    QList<Project> saveTodoList(const QString& flowId, const QJsonArray& rows);

    // Writes the rows as indented JSON into the folder, as
    // "<flow name>_<yyyy-MM-dd HH:mm:ss.zzz>.json" (the flow name made safe as
    // a file name). An existing file is never replaced: the name then gets a
    // counter, "…_2.json", "…_3.json" and so on. The folder must be an
    // absolute path to an existing directory. Returns the file's path, or ""
    // after a warning (shown without waiting).
    QString saveToFile(QString& flowId, QString& storagePath, QJsonArray& rows);
    // The same at the given time text (in the form of DateUtil::now()).
    QString saveToFile(const QString& flowId, const QString& storagePath, const QJsonArray& rows,
                       const QString& timestamp);

    // Hands the rows as compact JSON to be posted to the address in the
    // background (OutsideChannel::postDelivery) and returns at once with the
    // text handed over; the outcome of the post is logged.
    QString sendToApi(QString& address, QJsonArray& rows);

    // The flow name as it appears in a result file's name: "/", "\" and NUL
    // become "_", as do leading dots, so the name stays inside its folder.
    static QString safeFileNamePart(const QString& flowName);
};
