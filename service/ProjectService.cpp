#include "service/ProjectService.h"

#include "app/util/DateUtil.h"
#include "app/util/MessagePresenter.h"
#include "app/util/StringUtil.h"
#include "bridge/HttpUtil.h"
#include "model/ProjectStatusConst.h"
#include "model/SQLiteHelper.h"
#include "model/ScriptParam.h"
#include "service/CellDataVo.h"
#include "service/FlowService.h"
#include "service/ScriptParamService.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringList>

namespace
{
// The step-parameter type that marks a task-name column.
const QString TASK_NAME_TYPE = QStringLiteral("taskName");
const QString WARNING_TITLE = QStringLiteral("警告");
const QString PATH_MISSING = QStringLiteral("存储路径不存在：");
const QString FILE_SUFFIX = QStringLiteral(".json");

QString likePattern(const QString& part)
{
    return QLatin1Char('%') + part + QLatin1Char('%');
}
}

QList<Project> ProjectService::searchByTypeAndNameAndFlowName(const QString& type, const QString& name,
                                                              const QString& flowName)
{
    orm::Query query;
    query.equals(QStringLiteral("type"), type);
    if (!name.isEmpty())
        query.like(QStringLiteral("name"), likePattern(name));
    if (!flowName.isEmpty())
        query.like(QStringLiteral("flow_name"), likePattern(flowName));
    QList<Project> rows;
    orm::fetchByQuery(query, rows);
    return rows;
}

Project ProjectService::getToDoProjectByNameAndFlowId(const QString& name, const QString& flowId)
{
    QList<Project> rows;
    orm::fetchByQuery(orm::Query().equals(QStringLiteral("flow_id"), flowId).equals(QStringLiteral("name"), name), rows);
    return rows.isEmpty() ? Project() : rows.first();
}

Project ProjectService::saveToDo(const QString& name, const dao::model::Flow& flow, const QString& suffix)
{
    Project project;
    project.code = StringUtil::createUuid();
    project.name = name;
    project.description = QString();
    project.create_date = DateUtil::now();
    project.url = flow.system_url;
    project.system_title = flow.system_title;
    project.type = ProjectStatusConst::TODO;
    project.browser_type = flow.browser_type;
    project.flow_id = flow.code;
    project.flow_name = flow.name + QLatin1Char('_') + suffix;
    SQLiteHelper::add(project);
    return project;
}

QList<Project> ProjectService::saveTodoList(const QString& flowId, const QJsonArray& rows)
{
    QList<Project> created;
    if (rows.isEmpty())
        return created;

    dao::model::Flow flow;
    flow.code = flowId;
    SQLiteHelper::get(flow); // without a row the flow keeps only its code

    const QList<ScriptParam> params = ScriptParamService().listByFlowAndType(flowId, TASK_NAME_TYPE);
    if (params.isEmpty()) {
        MessagePresenter::warning(nullptr, WARNING_TITLE,
                                  QStringLiteral("流程'") + flow.name + QStringLiteral("'未设置任务名称"));
        return created;
    }

    QStringList taskNameColumns;
    for (const ScriptParam& col : params) {
        const bool empty = StringUtil::isEmpty(col.col_index);
        qDebug() << "col.colIndex:" << col.col_index;
        qDebug() << "StringUtil::isEmpty(col.colIndex):" << (empty ? "true" : "false");
        if (!empty)
            taskNameColumns.append(col.col_index);
    }

    for (const QJsonValue& rowValue : rows) {
        QString taskName;
        QString suffix;
        const QJsonArray cells = rowValue.toArray(); // a row that is no array has no cells
        for (const QJsonValue& cellValue : cells) {
            CellDataVo cell;
            cell.fromJson(cellValue.toObject());
            qDebug() << "-------cell.colIndex" << cell.colIndex;
            if (!taskNameColumns.contains(QString::number(cell.colIndex)))
                continue;
            taskName = StringUtil::isEmpty(taskName) ? cell.value : taskName + QLatin1Char('|') + cell.value;
            suffix = cell.scriptName;
        }
        if (StringUtil::isEmpty(taskName))
            continue;
        if (getToDoProjectByNameAndFlowId(taskName, flowId).exist())
            continue;
        created.append(saveToDo(taskName, flow, suffix));
    }
    return created;
}

QString ProjectService::safeFileNamePart(const QString& flowName)
{
    QString part = flowName;
    part.replace(QLatin1Char('/'), QLatin1Char('_'));
    part.replace(QLatin1Char('\\'), QLatin1Char('_'));
    part.replace(QChar(0), QLatin1Char('_'));
    for (int i = 0; i < part.size() && part.at(i) == QLatin1Char('.'); ++i)
        part[i] = QLatin1Char('_');
    return part;
}

QString ProjectService::saveToFile(QString& flowId, QString& storagePath, QJsonArray& rows)
{
    // The folder comes from the extension's request: only an existing folder
    // named by an absolute path is written to (an empty or relative text
    // would land in whatever the working folder is).
    const QFileInfo folder(storagePath);
    if (storagePath.isEmpty() || !folder.isAbsolute() || !folder.isDir()) {
        MessagePresenter::warning(nullptr, WARNING_TITLE, PATH_MISSING + storagePath);
        return QString();
    }

    const dao::model::Flow flow = FlowService().get(flowId);
    const QString fileName = safeFileNamePart(flow.name) + QLatin1Char('_') + DateUtil::now() + FILE_SUFFIX;
    const QString path = QDir::cleanPath(storagePath) + QLatin1Char('/') + fileName;

    // Written to a temporary file and renamed, so a reader never sees half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "无法打开文件进行写入";
        MessagePresenter::warning(nullptr, WARNING_TITLE, PATH_MISSING + path);
        return QString();
    }
    file.write(QJsonDocument(rows).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qWarning() << "无法打开文件进行写入" << file.errorString();
        MessagePresenter::warning(nullptr, WARNING_TITLE, PATH_MISSING + path);
        return QString();
    }
    return path;
}

QString ProjectService::sendToApi(QString& address, QJsonArray& rows)
{
    const QString text = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    return HttpUtil::post(address, text);
}
