#include "ui/flow/StepEditorSupport.h"

#include "app/util/MessagePresenter.h"
#include "model/DictType.h"
#include "model/Flow.h"
#include "model/SQLiteHelper.h"
#include "model/ScriptVerify.h"
#include "model/VerifyTypeConst.h"
#include "service/DictTypeService.h"
#include "service/DictTypeVo.h"
#include "service/ScriptVerifyService.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <spdlog/spdlog.h>

namespace StepEditor
{
const QString YES = QStringLiteral("是");
const QString NO = QStringLiteral("否");
const QString CHOOSE = QStringLiteral("请选择");
const QString ELEMENT = QStringLiteral("element");
const QString OPERATION = QStringLiteral("operation");
const QString SAVE_FAILED = QStringLiteral("保存失败");
const QString STEP_GONE = QStringLiteral("该步骤已被删除，无法保存");
const QString FLOW_GONE = QStringLiteral("流程不存在，可能已被删除。");
const QString SOURCE_GONE = QStringLiteral("采集任务字段不存在，可能已被删除。");
const QString DICT_GONE = QStringLiteral("字典不存在，可能已被删除。");
const QString RULE_GONE = QStringLiteral("校验规则不存在，可能已被删除。");

void makeFrameless(QDialog* dialog)
{
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
}

void followDelayChoice(QComboBox* isDelay, QLineEdit* delayTime)
{
    QObject::connect(isDelay, QOverload<int>::of(&QComboBox::currentIndexChanged), delayTime, [delayTime](int index) {
        if (index == 0) {
            delayTime->setEnabled(true);
        } else {
            delayTime->setText(QStringLiteral("0"));
            delayTime->setEnabled(false);
        }
    });
}

int showDictChoice(QComboBox* dictList, const QString& scriptCode)
{
    dictList->clear();
    dictList->addItem(CHOOSE);
    for (const DictTypeVo& dict : DictTypeService().list())
        dictList->addItem(dict.name, dict.code);

    // The check names its dictionary by code; two dictionaries may share a name.
    const ScriptVerify check = ScriptVerifyService().getByScriptId(scriptCode);
    if (check.exist()) {
        DictType dict;
        dict.code = check.verify_id;
        if (SQLiteHelper::get(dict)) {
            const int index = dictList->findData(dict.code, Qt::UserRole);
            if (index >= 0)
                dictList->setCurrentIndex(index);
        }
    }
    return dictList->currentIndex();
}

bool saveCheck(const QString& id, const QString& type, const QString& targetId)
{
    ScriptVerifyService verifyService;
    if (!targetId.isEmpty()) {
        // The service stores nothing, and returns a row that does not exist,
        // when the dictionary or rule is not stored.
        return verifyService.save(id, type, targetId).exist();
    }
    ScriptVerify check = verifyService.getByScriptId(id);
    if (check.exist())
        orm::ignore(SQLiteHelper::del(check), "scoped"); // the commit reports it
    return true;
}

bool commitSave(orm::Transaction& transaction, QWidget* parent, const char* editor, const QString& id)
{
    // commit() ends the scope whatever its result, so the box below opens
    // outside it.
    if (transaction.commit())
        return true;
    spdlog::error("{}::on_pushButton_save_clicked() 保存失败 {} {}", editor, id.toStdString(),
                  orm::lastError().toStdString());
    MessagePresenter::warning(parent, QStringLiteral("警告"), SAVE_FAILED);
    return false;
}

QStringList changedColumns(const FlowScript& shown, const FlowScript& typed)
{
    const auto& table = orm::table<FlowScript>();
    QStringList columns;
    // Column 0 is the code, by which the row is found.
    for (int i = 1; i < int(table.columns().size()); ++i) {
        if (table.read(shown, i) != table.read(typed, i))
            columns << table.columns()[i].name;
    }
    return columns;
}

namespace
{
const QString SOURCE_CODE_COLUMN = QStringLiteral("source_script_code");

// Why a save of `typed` must not be written ("" when it may): read inside the
// save's transaction, so that what it points at is checked where it is written.
QString goneTarget(const FlowScript& typed, const QStringList& columns)
{
    FlowScript stored;
    stored.code = typed.code;
    if (!SQLiteHelper::get(stored))
        return STEP_GONE;
    if (!orm::existById<dao::model::Flow>(stored.flow_code))
        return FLOW_GONE;
    // Only a source the user chose now is checked: a stored one left alone
    // stays as it is.
    if (columns.contains(SOURCE_CODE_COLUMN)) {
        FlowScript source;
        source.code = typed.source_script_code;
        if (!SQLiteHelper::get(source))
            return SOURCE_GONE;
        if (!orm::existById<dao::model::Flow>(source.flow_code))
            return FLOW_GONE;
    }
    return QString();
}
} // namespace

bool saveChanges(QWidget* parent, const char* editor, const FlowScript& typed, const QStringList& columns,
                 const CheckChange& check)
{
    QString refusal;
    {
        // The step and its check change together, or not at all.
        orm::Transaction transaction;
        refusal = goneTarget(typed, columns);
        // Only a check the user changed now is looked at: a stored one whose
        // dictionary or rule went away stays as it is.
        if (refusal.isEmpty() && check.changed && !saveCheck(typed.code, check.type, check.targetId))
            refusal = check.type == VerifyTypeConst::RULE ? RULE_GONE : DICT_GONE;
        if (refusal.isEmpty()) {
            orm::ignore(orm::update(typed, columns), "scoped"); // the commit reports it
            return commitSave(transaction, parent, editor, typed.code);
        }
        transaction.rollback();
    }
    // The box opens once the scope has ended.
    spdlog::warn("{}::on_pushButton_save_clicked() 未保存 {} {}", editor, typed.code.toStdString(),
                 refusal.toStdString());
    MessagePresenter::warning(parent, QStringLiteral("警告"), refusal);
    return false;
}
} // namespace StepEditor
