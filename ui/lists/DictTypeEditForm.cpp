/*
 * Adds a dictionary or renames one and changes its remark, from a name field (trimmed) and a
 * remark field (taken as typed). An empty name is refused before anything is written. New mode
 * makes a record whose code and dict_type_code are one fresh uuid, and edit mode keeps both codes.
 * A failed write warns and stays open; success or cancel closes the dialog, which then deletes
 * itself.
 */
#include "ui/lists/DictTypeEditForm.h"
#include "ui_DictTypeEditForm.h"

#include "app/util/MessagePresenter.h"
#include "app/util/StringUtil.h"
#include "model/SQLiteHelper.h"
#include "ui/lists/DictListDates.h"

#include <spdlog/spdlog.h>

DictTypeEditForm::DictTypeEditForm(QWidget* parent) : QDialog(parent), ui(new Ui::DictTypeEditForm)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
}

DictTypeEditForm::~DictTypeEditForm()
{
    delete ui;
}

void DictTypeEditForm::SetDictType(DictType type)
{
    dictType = type;
    isNew = false;
    ui->lineEdit_name->setText(dictType.name);
    ui->lineEdit_comment->setText(dictType.description);
}

void DictTypeEditForm::on_pushButton_clicked()
{
    spdlog::info("@DictTypeEditForm::on_pushButton_clicked() 保存");
    const QString name = ui->lineEdit_name->text().trimmed();
    if (name.isEmpty()) {
        MessagePresenter::warning(nullptr, QStringLiteral("警告"), QStringLiteral("字典集名称不能为空"));
        return; // the dialog stays open in the same mode
    }
    const QString comment = ui->lineEdit_comment->text();

    bool written = false;
    if (isNew) {
        DictType type;
        type.code = StringUtil::createUuid();
        // Both ids are the same for a new dictionary, so its values, which are stored and listed
        // under dict_type_code, belong to it.
        type.dict_type_code = type.code;
        type.name = name;
        type.description = comment;
        type.create_date = listRecordCreateDate();
        written = SQLiteHelper::add(type);
    } else {
        // Only name and description change; both codes keep their stored values.
        dictType.name = name;
        dictType.description = comment;
        written = SQLiteHelper::update(dictType);
    }
    if (!written) {
        // The dialog stays open with what the user typed.
        spdlog::warn("DictTypeEditForm: write failed: {}", orm::lastError().toStdString());
        MessagePresenter::warning(this, QStringLiteral("警告"), QStringLiteral("保存失败"));
        return;
    }
    close();
}

void DictTypeEditForm::on_pushButton_2_clicked()
{
    close();
}
