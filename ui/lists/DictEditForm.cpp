/*
 * Saves one dictionary value from two text fields, both trimmed. In new mode a save adds a fresh
 * Dict under the dictionary given by setDictType; after setDict it rewrites the name and value of
 * that record. A failed write warns and keeps the dialog open, while a successful save or cancel
 * closes it, and it then deletes itself.
 */
#include "ui/lists/DictEditForm.h"
#include "ui_DictEditForm.h"

#include "app/util/MessagePresenter.h"
#include "app/util/StringUtil.h"
#include "model/SQLiteHelper.h"
#include "ui/lists/DictListDates.h"
#include "ui/shell/HintTextColour.h"

#include <spdlog/spdlog.h>

DictEditForm::DictEditForm(QWidget* parent) : QDialog(parent), ui(new Ui::DictEditForm)
{
    ui->setupUi(this);
    HintTextColour::soften(this);
    setAttribute(Qt::WA_DeleteOnClose);
}

DictEditForm::~DictEditForm()
{
    delete ui;
}

void DictEditForm::setDictType(DictType type)
{
    dictType = type;
}

void DictEditForm::setDict(Dict value)
{
    dict = value;
    // From here on a save updates this record, and the dictionary set by setDictType is not used.
    isNew = false;
    ui->lineEdit_name->setText(dict.name);
    ui->lineEdit_code->setText(dict.value);
}

void DictEditForm::on_pushButton_clicked()
{
    spdlog::info("@DictEditForm 保存");
    const QString name = ui->lineEdit_name->text().trimmed();
    const QString code = ui->lineEdit_code->text().trimmed();
    bool written = false;
    if (isNew) {
        Dict d;
        // A new uuid becomes the record's code; the typed code goes into value, which DictForm
        // lists.
        d.code = StringUtil::createUuid();
        d.name = name;
        d.value = code;
        d.create_date = listRecordCreateDate();
        // Stored under dict_type_code, the same id DictForm lists values by.
        d.dict_type_id = dictType.dict_type_code;
        d.description = QStringLiteral("");
        written = SQLiteHelper::add(d);
        spdlog::info("auto res = SQLiteHelper::add(d); res = {}", written);
    } else {
        // Only name and value change; every other field is written back as it was loaded.
        dict.name = name;
        dict.value = code;
        written = SQLiteHelper::update(dict);
        spdlog::info("auto res = SQLiteHelper::update(d); res = {}", written);
    }
    if (!written) {
        // The dialog stays open with what the user typed.
        spdlog::warn("DictEditForm: write failed: {}", orm::lastError().toStdString());
        MessagePresenter::warning(this, QStringLiteral("警告"), QStringLiteral("保存失败"));
        return;
    }
    close();
}

void DictEditForm::on_pushButton_2_clicked()
{
    spdlog::info("@DictEditForm 取消");
    close();
}
