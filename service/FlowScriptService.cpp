#include "service/FlowScriptService.h"

#include "app/util/DateUtil.h"
#include "app/util/LogText.h"
#include "app/util/StringUtil.h"
#include "model/FlowTypeConst.h"
#include "model/Dict.h"
#include "model/SQLiteHelper.h"
#include "model/ScriptParam.h"
#include "model/CollectParam.h"
#include "model/AnalyzableField.h"
#include "model/ScriptVerify.h"
#include "model/VerifyRule.h"
#include "model/VerifyTypeConst.h"
#include "model/json/JsonRead.h"
#include "service/AnalyzableFieldService.h"
#include "service/CollectParamService.h"
#include "service/DictService.h"
#include "service/FlowEvents.h"
#include "service/ScriptParamService.h"
#include "service/ScriptVerifyService.h"

#include <QHash>
#include <QJsonArray>

#include <spdlog/spdlog.h>

namespace
{
// Gap left between appended steps, so that steps can be inserted between them.
constexpr int ORDINAL_STEP = 200;

const QString DIRECTION_UP = QStringLiteral("up");
const QString DIRECTION_DOWN = QStringLiteral("down");
// "insertBeforeId" value that means "append at the end".
const QString INSERT_AT_END = QStringLiteral("-1");
// Ids come from the extension: the log gets at most this many characters of
// one, control characters escaped.
constexpr int MAX_LOGGED_ID = 256;
}

QList<FlowScript> FlowScriptService::listByFlowId(const QString& flowId)
{
    return orm::fetchByQuery<FlowScript>(orm::Query()
                                             .equals(QStringLiteral("flow_code"), flowId)
                                             .orderBy(QStringLiteral("ordinal"))
                                             .orderBy(QStringLiteral("create_date")));
}

QList<FlowScript> FlowScriptService::listKeyFields(const QString& flowId)
{
    QList<FlowScript> keys;
    for (const FlowScript& step : listByFlowId(flowId)) {
        if (step.is_key_field)
            keys.append(step);
    }
    return keys;
}

bool FlowScriptService::isStored(const QString& stepId)
{
    FlowScript step;
    step.code = stepId;
    return !stepId.isEmpty() && SQLiteHelper::get(step) && orm::existById<dao::model::Flow>(step.flow_code);
}

QMap<QString, QVariant> FlowScriptService::keepStored(QMap<QString, QVariant> params)
{
    for (auto it = params.begin(); it != params.end();) {
        if (isStored(it.key())) {
            ++it;
        } else {
            spdlog::info("FlowScriptService::keepStored() 步骤已删除, 不发送其值 {}", it.key().toStdString());
            it = params.erase(it);
        }
    }
    return params;
}

namespace
{
// The rows of T whose `linkColumn` names a step of the flow, in the table's
// natural order (the order a per-step read gives), grouped by that step.
// One statement for the whole flow.
template <class T>
QHash<QString, QList<T>> childrenOfFlowSteps(const QString& flowId, const QString& linkColumn,
                                              QString T::*link)
{
    const auto& t = orm::table<T>();
    const auto& steps = orm::table<FlowScript>();
    const QString sql = t.selectSql
                        + QStringLiteral(" WHERE %1 IN (SELECT %2 FROM %3 WHERE %4 = ?) ORDER BY rowid")
                              .arg(orm::quoteIdentifier(linkColumn), orm::quoteIdentifier(QStringLiteral("code")),
                                   steps.quotedName(), orm::quoteIdentifier(QStringLiteral("flow_code")));
    QList<T> rows;
    orm::ignore(orm::executeQuery(sql, {flowId}, rows), "empty"); // a failed read gives no rows (and is logged)
    QHash<QString, QList<T>> byStep;
    for (const T& row : rows)
        byStep[row.*link].append(row);
    return byStep;
}

// The rows of T whose code is the target of a check of the given kind on a
// step of the flow, in natural order. One statement for the whole flow.
template <class T>
QList<T> checkTargetsOfFlow(const QString& flowId, const QString& targetColumn, const QString& verifyType)
{
    const auto& t = orm::table<T>();
    const QString sql =
        t.selectSql
        + QStringLiteral(" WHERE %1 IN (SELECT v.%2 FROM %3 v WHERE v.%4 = ? AND v.%5 IN "
                         "(SELECT s.%6 FROM %7 s WHERE s.%8 = ?)) ORDER BY rowid")
              .arg(orm::quoteIdentifier(targetColumn), orm::quoteIdentifier(QStringLiteral("verify_id")),
                   orm::table<ScriptVerify>().quotedName(), orm::quoteIdentifier(QStringLiteral("verify_type")),
                   orm::quoteIdentifier(QStringLiteral("script_id")), orm::quoteIdentifier(QStringLiteral("code")),
                   orm::table<FlowScript>().quotedName(), orm::quoteIdentifier(QStringLiteral("flow_code")));
    QList<T> rows;
    orm::ignore(orm::executeQuery(sql, {verifyType, flowId}, rows), "empty");
    return rows;
}
}

QList<FlowScriptVo> FlowScriptService::listByFlow(const dao::model::Flow& flow)
{
    QList<FlowScriptVo> result;
    const QList<FlowScript> steps = listByFlowId(flow.code);
    if (steps.isEmpty())
        return result;

    // Each kind of child row is read once for the whole flow and handed out
    // by step, in the order a read per step would give.
    const auto params = childrenOfFlowSteps<ScriptParam>(flow.code, QStringLiteral("script_code"),
                                                         &ScriptParam::script_code);
    const auto collectParams = childrenOfFlowSteps<CollectParam>(flow.code, QStringLiteral("script_code"),
                                                                 &CollectParam::script_code);
    const auto analysable = childrenOfFlowSteps<AnalyzableField>(flow.code, QStringLiteral("script_code"),
                                                                 &AnalyzableField::script_code);
    const auto verifies = childrenOfFlowSteps<ScriptVerify>(flow.code, QStringLiteral("script_id"),
                                                            &ScriptVerify::script_id);

    // Values of the dictionaries and expressions of the rules that the
    // steps' checks name, read only when some check names one.
    bool anyDict = false;
    bool anyRule = false;
    for (const QList<ScriptVerify>& rows : verifies) {
        anyDict = anyDict || rows.first().verify_type == VerifyTypeConst::DICT;
        anyRule = anyRule || rows.first().verify_type == VerifyTypeConst::RULE;
    }
    QHash<QString, QList<QString>> dictValues;
    if (anyDict) {
        for (const Dict& dict : checkTargetsOfFlow<Dict>(flow.code, QStringLiteral("dict_type_id"), VerifyTypeConst::DICT))
            dictValues[dict.dict_type_id].append(dict.value);
    }
    QHash<QString, QString> ruleExpressions;
    if (anyRule) {
        for (const VerifyRule& rule : checkTargetsOfFlow<VerifyRule>(flow.code, QStringLiteral("code"), VerifyTypeConst::RULE))
            ruleExpressions.insert(rule.code, rule.expression);
    }

    AnalyzableFieldService fields;
    for (const FlowScript& step : steps) {
        FlowScriptVo vo(step);
        vo.tableHeads = params.value(step.code);
        vo.collectParams = collectParams.value(step.code);
        vo.type = flow.type;

        const QList<AnalyzableField> stepFields = analysable.value(step.code);
        if (!stepFields.isEmpty()) {
            // An enter step maps onto one field; other steps list them all.
            if (flow.type == FlowTypeConst::ENTER)
                vo.mappingAnalyField = stepFields.first().field_Code;
            else
                vo.analysisFields = fields.convert(stepFields);
        }

        // A step's check is the first one stored for it.
        const auto verify = verifies.constFind(step.code);
        if (verify != verifies.constEnd()) {
            const ScriptVerify& check = verify.value().first();
            vo.verifyId = check.verify_id;
            vo.verifyMode = check.verify_type;
            vo.verifyName = check.name;
            if (check.verify_type == VerifyTypeConst::DICT) {
                vo.dictId = check.verify_id;
                vo.dictValues = dictValues.value(check.verify_id);
            } else if (check.verify_type == VerifyTypeConst::RULE) {
                const auto rule = ruleExpressions.constFind(check.verify_id);
                if (rule != ruleExpressions.constEnd())
                    vo.verifyRule = rule.value();
            }
        }
        result.append(vo);
    }
    return result;
}

int FlowScriptService::GetMaxOrdinal(const QString& flowId)
{
    // The last step in canonical order has the greatest ordinal.
    const auto& t = orm::table<FlowScript>();
    const QString sql = QStringLiteral("SELECT MAX(%1) AS %1 FROM %2 WHERE %3 = ?")
                            .arg(orm::quoteIdentifier(QStringLiteral("ordinal")), t.quotedName(),
                                 orm::quoteIdentifier(QStringLiteral("flow_code")));
    QList<FlowScript> rows;
    if (!orm::executeQuery(sql, {flowId}, rows) || rows.isEmpty())
        return 0; // a failed read counts as an empty flow (and is logged)
    return rows.first().ordinal; // NULL (no step) reads as 0
}

FlowScript FlowScriptService::GetNext(const FlowScript& step)
{
    const QList<FlowScript> steps = orm::fetchByQuery<FlowScript>(
        orm::Query().equals(QStringLiteral("flow_code"), step.flow_code).orderBy(QStringLiteral("ordinal")));
    for (const FlowScript& s : steps) {
        if (s.ordinal > step.ordinal)
            return s;
    }
    return FlowScript();
}

FlowScript FlowScriptService::GetPre(const FlowScript& step)
{
    const QList<FlowScript> steps = orm::fetchByQuery<FlowScript>(
        orm::Query().equals(QStringLiteral("flow_code"), step.flow_code).orderBy(QStringLiteral("ordinal"), false));
    for (const FlowScript& s : steps) {
        if (s.ordinal < step.ordinal)
            return s;
    }
    return FlowScript();
}

void FlowScriptService::updateFlowScript(const QJsonObject& body)
{
    using namespace JsonRead;
    const QString id = string(body, QStringLiteral("id"));
    // The check is saved whether or not the step exists.
    ScriptVerifyService().save(id, string(body, QStringLiteral("verifyMode")), string(body, QStringLiteral("verifyId")));

    FlowScript step;
    step.code = id;
    if (!SQLiteHelper::get(step))
        return;

    // Texts change only when the body carries a non-empty one.
    auto setText = [&](const char* key, QString& member) {
        const QString v = string(body, QLatin1String(key));
        if (!StringUtil::isEmpty(v))
            member = v;
    };
    setText("name", step.name);
    setText("objectType", step.object_type);
    setText("scriptType", step.op_type);
    setText("xpath", step.locator_path);
    setText("extension", step.extension);

    // Flags and numbers change whenever the key holds a non-null value.
    auto setFlag = [&](const char* key, bool& member) {
        if (present(body, QLatin1String(key)))
            member = boolean(body, QLatin1String(key));
    };
    setFlag("keyField", step.is_key_field);
    setFlag("tableField", step.is_table_field);
    setFlag("fileField", step.is_file_field);
    setFlag("needDelayCapture", step.need_delay_capture);
    setFlag("saveAsScreenshot", step.is_save_as_screenshot);
    if (present(body, QStringLiteral("delayCaptureTime")))
        step.delay_capture_time = integer(body, QStringLiteral("delayCaptureTime"));

    const QJsonValue heads = body.value(QStringLiteral("tableHeads"));
    if (heads.isArray()) {
        // Old heads go only when the new ones are all stored.
        orm::Transaction tx;
        ScriptParamService params;
        params.delByScriptId(step.code);
        params.batchAdd(step.flow_code, step.code, heads.toArray());
        if (!tx.commit())
            spdlog::error("FlowScriptService::updateFlowScript() 表头替换失败, 保留原表头 {}", step.code.toStdString());
    }

    orm::ignore(SQLiteHelper::update(step), "logged"); // the reply is success either way
}

bool FlowScriptService::move(const QString& flowId, const QString& scriptId, const QString& direction,
                             QStringList* order)
{
    Q_UNUSED(flowId) // the step's own flow decides its neighbours
    if (order)
        order->clear();
    FlowScript step;
    step.code = scriptId;
    if (!SQLiteHelper::get(step))
        return false;

    // The neighbour is the step next to it in the canonical order.
    QList<FlowScript> steps = listByFlowId(step.flow_code);
    const auto storedOrder = [&steps, order] {
        if (!order)
            return;
        order->clear();
        order->reserve(steps.size());
        for (const FlowScript& s : steps)
            order->append(s.code);
    };
    const QString dir = direction.toLower();
    int index = -1;
    for (int i = 0; i < steps.size() && index < 0; ++i) {
        if (steps.at(i).code == step.code)
            index = i;
    }
    const int other = dir == DIRECTION_UP ? index - 1 : index + 1;
    if ((dir != DIRECTION_UP && dir != DIRECTION_DOWN) || index < 0 || other < 0 || other >= steps.size()) {
        storedOrder(); // the first step up or the last step down: nothing moves
        return true;
    }

    // Exchanging two ordinals swaps the two steps only when no other step
    // shares either ordinal (two inserts before one step give equal ones).
    // Otherwise the flow's steps first get distinct ordinals in their
    // canonical order. Everything below is one change: all of it or nothing.
    orm::Transaction tx;
    QHash<int, int> uses;
    for (const FlowScript& s : steps)
        ++uses[s.ordinal];
    if (uses.value(steps.at(index).ordinal) > 1 || uses.value(steps.at(other).ordinal) > 1) {
        for (int i = 0; i < steps.size(); ++i) {
            const int ordinal = (i + 1) * ORDINAL_STEP;
            if (steps.at(i).ordinal == ordinal)
                continue;
            steps[i].ordinal = ordinal;
            orm::ignore(orm::update(steps.at(i), {QStringLiteral("ordinal")}), "scoped"); // commit reports it
        }
    }
    std::swap(steps[index].ordinal, steps[other].ordinal);
    orm::ignore(SQLiteHelper::update(steps[index]), "scoped"); // commit reports it
    orm::ignore(SQLiteHelper::update(steps[other]), "scoped");
    if (!tx.commit()) {
        spdlog::error("FlowScriptService::move() 步骤未移动, 顺序不变 {}", scriptId.toStdString());
        storedOrder(); // the order read before: the failed write changed nothing
        return false;
    }
    steps.swapItemsAt(index, other);
    storedOrder();
    return true;
}

namespace
{
// Inside an open write scope: whether the flow is stored and the step is
// one of its steps.
FlowScriptService::Outcome checkStepOfFlow(const QString& flowId, const QString& stepId, FlowScript& step)
{
    if (!flowId.isEmpty() && !orm::existById<dao::model::Flow>(flowId))
        return FlowScriptService::Outcome::FlowGone;
    step.code = stepId;
    if (stepId.isEmpty() || !SQLiteHelper::get(step) || (!flowId.isEmpty() && step.flow_code != flowId))
        return FlowScriptService::Outcome::StepGone;
    return FlowScriptService::Outcome::Done;
}
}

FlowScriptService::Outcome FlowScriptService::moveInFlow(const QString& flowId, const QString& scriptId,
                                                         const QString& direction, QStringList* order)
{
    if (order)
        order->clear();
    orm::Transaction tx;
    FlowScript step;
    const Outcome checked = checkStepOfFlow(flowId, scriptId, step);
    if (checked != Outcome::Done) {
        spdlog::warn("FlowScriptService::moveInFlow() 流程或步骤已不存在, 不移动 {} {}", flowId.toStdString(),
                     scriptId.toStdString());
        return checked; // nothing written; the scope rolls back
    }
    // The move's own scope joins this one.
    if (!move(flowId, scriptId, direction, order) || !tx.commit()) {
        if (order) {
            order->clear();
            for (const FlowScript& s : listByFlowId(step.flow_code))
                order->append(s.code);
        }
        return Outcome::Refused;
    }
    return Outcome::Done;
}

FlowScriptService::Outcome FlowScriptService::deleteStep(const QString& stepId, const QString& flowId)
{
    FlowScript step;
    bool deleted = false;
    {
        orm::Transaction tx;
        const Outcome checked = checkStepOfFlow(flowId, stepId, step);
        if (checked == Outcome::FlowGone || (checked == Outcome::StepGone && !flowId.isEmpty())) {
            spdlog::warn("FlowScriptService::deleteStep() 流程或步骤已不存在, 不删除 {} {}", flowId.toStdString(),
                         stepId.toStdString());
            return checked;
        }
        if (checked == Outcome::StepGone) {
            // Nothing to delete; the delete still runs, so that a refusal
            // of the database is told as before.
            FlowScript missing;
            missing.code = stepId;
            orm::ignore(SQLiteHelper::del(missing), "scoped"); // the commit reports it
            return tx.commit() ? Outcome::StepGone : Outcome::Refused;
        }
        orm::ignore(SQLiteHelper::del(step), "scoped"); // the commit reports it
        deleted = tx.commit();
    }
    if (!deleted) {
        spdlog::error("FlowScriptService::deleteStep() 删除失败 {}", stepId.toStdString());
        return Outcome::Refused;
    }
    FlowEvents::instance()->tellStepDeleted(step.flow_code, step.code);
    return Outcome::Done;
}

bool FlowScriptService::insertBefore(const QString& beforeId, FlowScript& step)
{
    FlowScript before;
    before.code = beforeId;
    if (!SQLiteHelper::get(before))
        return false;
    step.ordinal = before.ordinal - 1;
    return orm::insert(step);
}

FlowScript FlowScriptService::addScript(const QJsonObject& body)
{
    using namespace JsonRead;
    FlowScript step;
    step.fromJson(body);
    step.code = StringUtil::createUuid();
    step.create_date = DateUtil::now();

    const QString beforeId = string(body, QStringLiteral("insertBeforeId"));
    bool stored = false;
    bool appendIt = beforeId.isEmpty() || beforeId == INSERT_AT_END;
    if (!appendIt) {
        FlowScript before;
        before.code = beforeId;
        if (!SQLiteHelper::get(before)) {
            // A recorded step must not be lost because its neighbour is gone.
            spdlog::warn("FlowScriptService::addScript() 插入位置步骤不存在, 追加到末尾 {}",
                         LogText::escape(beforeId.left(MAX_LOGGED_ID)).toStdString());
            appendIt = true;
        } else if (before.flow_code != step.flow_code) {
            // A step of another flow gives no position in this one.
            spdlog::warn("FlowScriptService::addScript() 插入位置步骤 {} 属于流程 {}, 不属于 {}, 追加到末尾",
                         LogText::escape(beforeId.left(MAX_LOGGED_ID)).toStdString(),
                         LogText::escape(before.flow_code.left(MAX_LOGGED_ID)).toStdString(),
                         LogText::escape(step.flow_code.left(MAX_LOGGED_ID)).toStdString());
            appendIt = true;
        } else {
            stored = insertBefore(beforeId, step);
        }
    }
    if (appendIt) {
        step.ordinal = GetMaxOrdinal(step.flow_code) + ORDINAL_STEP;
        stored = orm::insert(step);
    }
    if (!stored) {
        // No child rows under the id of a step that is not there.
        spdlog::error("FlowScriptService::addScript() 步骤保存失败 {}", step.code.toStdString());
        return step;
    }

    const QJsonValue heads = body.value(QStringLiteral("tableHeads"));
    if (heads.isArray())
        ScriptParamService().batchAdd(step.flow_code, step.code, heads.toArray());
    const QJsonValue collect = body.value(QStringLiteral("collectParams"));
    if (collect.isArray())
        CollectParamService().batchAdd(step.flow_code, step.code, collect.toArray());
    const QJsonValue fields = body.value(QStringLiteral("analysisFields"));
    if (fields.isArray())
        AnalyzableFieldService().batchAdd(step.code, fields.toArray());

    QString verifyMode = string(body, QStringLiteral("verifyMode"));
    QString verifyId = string(body, QStringLiteral("verifyId"));
    const QString dictId = string(body, QStringLiteral("dictId"));
    if (!StringUtil::isEmpty(dictId)) {
        verifyId = dictId;
        verifyMode = VerifyTypeConst::DICT;
    }
    ScriptVerifyService().save(step.code, verifyMode, verifyId);
    return step;
}
