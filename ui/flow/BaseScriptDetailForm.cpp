#include "ui/flow/BaseScriptDetailForm.h"
#include "ui_BaseScriptDetailForm.h"

#include "app/util/MessagePresenter.h"
#include "model/DictType.h"
#include "model/FlowScript.h"
#include "model/SQLiteHelper.h"
#include "model/ScriptVerify.h"
#include "model/VerifyTypeConst.h"
#include "service/DictTypeService.h"
#include "service/DictTypeVo.h"
#include "service/ScriptVerifyService.h"

#include <QDebug>

#include <spdlog/spdlog.h>

namespace
{
const QString YES = QStringLiteral("是");
const QString NO = QStringLiteral("否");
const QString CHOOSE = QStringLiteral("请选择");
const QString ELEMENT = QStringLiteral("element");
const QString OPERATION = QStringLiteral("operation");
const QString ELEMENT_TEXT = QStringLiteral("元素");
const QString OPERATION_TEXT = QStringLiteral("操作");
}

BaseScriptDetailForm::BaseScriptDetailForm(QWidget* parent) : QDialog(parent), ui(new Ui::BaseScriptDetailForm)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // An editor is made per edit click and never shown again once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    connect(ui->comboBox_dic, QOverload<int>::of(&QComboBox::activated), this, [this] { checkTouched = true; });
    connect(ui->comboBox_isDelay, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index == 0) {
            ui->lineEdit_delayTime->setEnabled(true);
        } else {
            ui->lineEdit_delayTime->setText(QStringLiteral("0"));
            ui->lineEdit_delayTime->setEnabled(false);
        }
    });
}

BaseScriptDetailForm::~BaseScriptDetailForm()
{
    delete ui;
}

void BaseScriptDetailForm::SetScript(FlowScriptVo& s)
{
    script = s;
    ShowScript();
}

void BaseScriptDetailForm::ShowScript()
{
    ui->lineEdit_id->setText(script.code);
    ui->lineEdit_name->setText(script.name);
    ui->comboBox_isKeyWord->setCurrentText(script.is_key_field ? YES : NO);
    ui->comboBox_isAttachment->setCurrentText(script.is_file_field ? YES : NO);
    ui->comboBox_isDelay->setCurrentText(script.need_delay_capture ? YES : NO);
    ui->lineEdit_delayTime->setEnabled(script.need_delay_capture);
    ui->lineEdit_delayTime->setText(QString::number(script.delay_capture_time));
    ui->plainTextEdit_xPath->setPlainText(script.locator_path);
    ui->lineEdit_elementType->setText(script.object_type);
    ui->lineEdit_opType->setText(script.op_type == ELEMENT ? ELEMENT_TEXT : OPERATION_TEXT);
    ui->lineEdit_createTime->setText(script.create_date);
    ui->lineEdit_defaultValue->setText(script.default_value);

    ui->comboBox_dic->clear();
    ui->comboBox_dic->addItem(CHOOSE);
    for (const DictTypeVo& dict : DictTypeService().list())
        ui->comboBox_dic->addItem(dict.name, dict.code);

    // The check names its dictionary by code; two dictionaries may share a name.
    const ScriptVerify check = ScriptVerifyService().getByScriptId(script.code);
    if (check.exist()) {
        DictType dict;
        dict.code = check.verify_id;
        if (SQLiteHelper::get(dict)) {
            const int index = ui->comboBox_dic->findData(dict.code, Qt::UserRole);
            if (index >= 0)
                ui->comboBox_dic->setCurrentIndex(index);
        }
    }
    shownDictIndex = ui->comboBox_dic->currentIndex();
    checkTouched = false;
    qDebug() << "ui->comboBox_dic count " << ui->comboBox_dic->count();

    ui->lineEdit_dateTimeFormat->setText(script.date_format);
    ui->comboBox_enterType->setCurrentIndex(script.enter_type);
}

void BaseScriptDetailForm::on_pushButton_save_clicked()
{
    const QString id = ui->lineEdit_id->text();
    FlowScript step;
    step.code = id;
    if (!SQLiteHelper::get(step)) {
        // The step was deleted while the editor was open: nothing to write to.
        MessagePresenter::warning(this, QStringLiteral("警告"), QStringLiteral("该步骤已被删除，无法保存"));
        close();
        return;
    }

    step.name = ui->lineEdit_name->text();
    step.is_key_field = ui->comboBox_isKeyWord->currentText() == YES;
    step.is_file_field = ui->comboBox_isAttachment->currentText() == YES;
    step.need_delay_capture = ui->comboBox_isDelay->currentText() == YES;
    bool isNumber = false;
    const int delay = ui->lineEdit_delayTime->text().toInt(&isNumber, 10);
    step.delay_capture_time = isNumber ? delay : 0;
    step.locator_path = ui->plainTextEdit_xPath->toPlainText();
    step.object_type = ui->lineEdit_elementType->text();
    step.op_type = ui->lineEdit_opType->text() == ELEMENT_TEXT ? ELEMENT : OPERATION;
    step.default_value = ui->lineEdit_defaultValue->text();
    step.date_format = ui->lineEdit_dateTimeFormat->text();
    // A stored entry mode the list does not offer stays as it is.
    if (ui->comboBox_enterType->currentIndex() >= 0)
        step.enter_type = ui->comboBox_enterType->currentIndex();

    // The step and its check change together.
    orm::Transaction transaction;
    if (checkTouched || ui->comboBox_dic->currentIndex() != shownDictIndex) {
        const QString dictId = ui->comboBox_dic->currentData(Qt::UserRole).toString();
        ScriptVerifyService verifyService;
        if (!dictId.isEmpty()) {
            verifyService.save(id, VerifyTypeConst::DICT, dictId);
        } else {
            ScriptVerify check = verifyService.getByScriptId(id);
            if (check.exist())
                orm::ignore(SQLiteHelper::del(check), "scoped"); // the commit reports it
        }
    }
    orm::ignore(SQLiteHelper::update(step), "scoped");
    if (!transaction.commit())
        spdlog::error("BaseScriptDetailForm::on_pushButton_save_clicked() 保存失败 {}", id.toStdString());
    close();
}

void BaseScriptDetailForm::on_pushButtonCancel_clicked()
{
    close();
}

void BaseScriptDetailForm::on_pushButtonClose_clicked()
{
    close();
}
