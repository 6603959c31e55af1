#include "service/ProjectService.h"

#include "app/util/DateUtil.h"
#include "app/util/MessagePresenter.h"
#include "app/util/StringUtil.h"
#include "model/ProjectStatusConst.h"
#include "model/SQLiteHelper.h"
#include "model/ScriptParam.h"
#include "service/CellDataVo.h"
#include "service/FlowService.h"
#include "service/OutsideChannel.h"
#include "service/ScriptParamService.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>
#include <QTemporaryFile>

#include <spdlog/spdlog.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The step-parameter type that marks a task-name column.
const QString TASK_NAME_TYPE = QStringLiteral("taskName");
const QString WARNING_TITLE = QStringLiteral("警告");
const QString PATH_MISSING = QStringLiteral("存储路径不存在：");
const QString FILE_SUFFIX = QStringLiteral(".json");

// Highest counter tried for a result file name before giving up.
constexpr int MAX_NAME_COUNTER = 100000;

QString likePattern(const QString& part)
{
    return QLatin1Char('%') + part + QLatin1Char('%');
}

// A delivery never waits for someone to close a box: the warning is shown
// and the work goes on (an identical warning still open is not repeated).
void warnLater(const QString& text)
{
    MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, WARNING_TITLE, text);
}

// The permissions a newly created file gets from the process's umask.
QFileDevice::Permissions defaultFilePermissions()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    if (mode & S_IRUSR) permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR) permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP) permissions |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP) permissions |= QFileDevice::WriteGroup;
    if (mode & S_IROTH) permissions |= QFileDevice::ReadOther;
    if (mode & S_IWOTH) permissions |= QFileDevice::WriteOther;
    return permissions;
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
    orm::ignore(orm::fetchByQuery(query, rows), "empty");
    return rows;
}

Project ProjectService::getToDoProjectByNameAndFlowId(const QString& name, const QString& flowId)
{
    QList<Project> rows;
    orm::ignore(orm::fetchByQuery(orm::Query().equals(QStringLiteral("flow_id"), flowId).equals(QStringLiteral("name"), name), rows), "empty");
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
    if (!SQLiteHelper::add(project))
        spdlog::error("ProjectService::saveToDo() task of flow {} not stored", flow.code.toStdString());
    return project;
}

QList<Project> ProjectService::saveTodoList(const QString& flowId, const QJsonArray& rows)
{
    QList<Project> created;
    if (rows.isEmpty())
        return created;

    dao::model::Flow flow;
    flow.code = flowId;
    orm::ignore(SQLiteHelper::get(flow), "optional"); // without a row the flow keeps only its code

    const QList<ScriptParam> params = ScriptParamService().listByFlowAndType(flowId, TASK_NAME_TYPE);
    if (params.isEmpty()) {
        warnLater(QStringLiteral("流程'") + flow.name + QStringLiteral("'未设置任务名称"));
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
    return saveToFile(flowId, storagePath, rows, DateUtil::now());
}

QString ProjectService::saveToFile(const QString& flowId, const QString& storagePath, const QJsonArray& rows,
                                   const QString& timestamp)
{
    // The folder comes from the extension's request: only an existing folder
    // named by an absolute path is written to (an empty or relative text
    // would land in whatever the working folder is).
    const QFileInfo folder(storagePath);
    if (storagePath.isEmpty() || !folder.isAbsolute() || !folder.isDir()) {
        warnLater(PATH_MISSING + storagePath);
        return QString();
    }

    const dao::model::Flow flow = FlowService().get(flowId);
    const QString base = QDir::cleanPath(storagePath) + QLatin1Char('/') + safeFileNamePart(flow.name)
                         + QLatin1Char('_') + timestamp;
    const QString firstPath = base + FILE_SUFFIX;

    // Written whole to a temporary file first, so a reader never sees half a
    // file; then given its name, which never replaces an existing file.
    QTemporaryFile file(QDir::cleanPath(storagePath) + QStringLiteral("/.velmora-result-XXXXXX"));
    const QByteArray content = QJsonDocument(rows).toJson(QJsonDocument::Indented);
    if (!file.open() || file.write(content) != content.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        qWarning() << "无法打开文件进行写入" << file.errorString();
        warnLater(PATH_MISSING + firstPath);
        return QString();
    }
    file.setPermissions(defaultFilePermissions());
    file.close();
    for (int counter = 1; counter <= MAX_NAME_COUNTER; ++counter) {
        // A second delivery within the same millisecond gets "_2", and so on.
        const QString path = counter == 1 ? firstPath : base + QLatin1Char('_') + QString::number(counter) + FILE_SUFFIX;
        if (QFile::exists(path))
            continue;
        // Refuses (rather than replaces) a file that appeared meanwhile.
        if (QFile::rename(file.fileName(), path)) {
            file.setAutoRemove(false);
            if (counter > 1)
                spdlog::info("ProjectService::saveToFile() {} existed; rows written to {}", firstPath.toStdString(),
                             path.toStdString());
            return path;
        }
        if (!QFile::exists(path))
            break; // not a name clash: the folder refuses the rename
    }
    qWarning() << "无法打开文件进行写入" << firstPath;
    warnLater(PATH_MISSING + firstPath);
    return QString();
}

QString ProjectService::sendToApi(QString& address, QJsonArray& rows)
{
    // Posted in the background: the caller (a request of the extension) is
    // answered at once, and the outcome is logged.
    const QString text = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    OutsideChannel::current().postDelivery(address, text);
    return text;
}
