#include "ui/flow/StepEditorSupport.h"

#include "app/util/MessagePresenter.h"
#include "model/DictType.h"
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

bool loadStep(QWidget* parent, const QString& id, FlowScript& step)
{
    step.code = id;
    if (SQLiteHelper::get(step))
        return true;
    MessagePresenter::warning(parent, QStringLiteral("警告"), QStringLiteral("该步骤已被删除，无法保存"));
    return false;
}

void saveCheck(const QString& id, const QString& type, const QString& targetId)
{
    ScriptVerifyService verifyService;
    if (!targetId.isEmpty()) {
        verifyService.save(id, type, targetId);
    } else {
        ScriptVerify check = verifyService.getByScriptId(id);
        if (check.exist())
            orm::ignore(SQLiteHelper::del(check), "scoped"); // the commit reports it
    }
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

bool saveWithDictCheck(QWidget* parent, FlowScript& step, const QString& id, bool checkChanged,
                       const QString& dictId, const char* editor)
{
    // The step and its check change together.
    orm::Transaction transaction;
    if (checkChanged)
        saveCheck(id, VerifyTypeConst::DICT, dictId);
    orm::ignore(SQLiteHelper::update(step), "scoped"); // the commit reports it
    return commitSave(transaction, parent, editor, id);
}
} // namespace StepEditor
