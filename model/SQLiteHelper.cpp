#include "model/SQLiteHelper.h"

#include "app/util/AppPaths.h"
#include "app/util/MessagePresenter.h"
#include "model/AnalyzableField.h"
#include "model/Api.h"
#include "model/CollectParam.h"
#include "model/Dict.h"
#include "model/DictType.h"
#include "model/EnterCollectFlow.h"
#include "model/Flow.h"
#include "model/FlowInst.h"
#include "model/FlowParamMapping.h"
#include "model/FlowScript.h"
#include "model/FlowTag.h"
#include "model/FlowTask.h"
#include "model/Handbook.h"
#include "model/InstallPath.h"
#include "model/ParsingField.h"
#include "model/Project.h"
#include "model/Scene.h"
#include "model/SceneFlow.h"
#include "model/ScriptParam.h"
#include "model/ScriptVerify.h"
#include "model/SubstringConf.h"
#include "model/SystemConfig.h"
#include "model/VerifyRule.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <stdexcept>

void SQLiteHelper::init()
{
    init(AppPaths::dataDir() + QLatin1Char('/') + DB_FILE_NAME);
}

void SQLiteHelper::init(const QString& databasePath)
{
    AppPaths::ensurePrivateDir(QFileInfo(databasePath).absolutePath());
    spdlog::info("SQLiteHelper::init() {}", databasePath.toStdString());

    orm::Database::setDatabasePath(databasePath);
    const QStringList tables = orm::Database::tables();

    createTableIfNotExists<dao::model::Flow>(tables);
    createTableIfNotExists<FlowTask>(tables);
    createTableIfNotExists<FlowScript>(tables);
    createTableIfNotExists<FlowParamMapping>(tables);
    createTableIfNotExists<FlowInst>(tables);
    createTableIfNotExists<FlowTag>(tables);
    createTableIfNotExists<ScriptParam>(tables);
    createTableIfNotExists<CollectParam>(tables);
    createTableIfNotExists<ScriptVerify>(tables);
    createTableIfNotExists<AnalyzableField>(tables);
    createTableIfNotExists<Scene>(tables);
    createTableIfNotExists<EnterCollectFlow>(tables);
    createTableIfNotExists<Project>(tables);
    createTableIfNotExists<Dict>(tables);
    createTableIfNotExists<DictType>(tables);
    createTableIfNotExists<VerifyRule>(tables);
    createTableIfNotExists<SceneFlow>(tables);
    createTableIfNotExists<ParsingField>(tables);
    createTableIfNotExists<SubstringConf>(tables);
    createTableIfNotExists<InstallPath>(tables);
    createTableIfNotExists<Api>(tables);
    createTableIfNotExists<Handbook>(tables);
    createTableIfNotExists<SystemConfig>(tables);
}

QSqlDatabase SQLiteHelper::GetQSqlDatabase()
{
    QSqlDatabase db = orm::Database::connection();
    if (!db.isOpen()) {
        MessagePresenter::critical(nullptr, QStringLiteral("错误"), QStringLiteral("连接书库失败"));
        throw std::runtime_error("Database is not open.");
    }
    return db;
}

bool isTableExists(const QString& tableName)
{
    bool found = false;
    {
        QSqlDatabase db = SQLiteHelper::GetQSqlDatabase();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"));
        q.addBindValue(tableName);
        found = q.exec() && q.next();
    }
    orm::Database::closeConnection();
    return found;
}
