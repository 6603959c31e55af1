#include "ui/assistant/HandbookDialog.h"
#include "ui_HandbookDialog.h"

#include "app/util/LogText.h"
#include "app/util/NJsonUtil.h"
#include "ui/assistant/HandbookUploadDialog.h"

#include <QHeaderView>
#include <QTableWidgetItem>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

HandbookDialog::HandbookDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::HandbookDialog), serverAddress(HandbookUploadDialog::DEFAULT_SERVER_ADDRESS)
{
    ui->setupUi(this);
    ui->tableWidget->setHorizontalHeaderLabels(QStringList(QStringLiteral("功能清单")));
    ui->tableWidget->horizontalHeader()->setStretchLastSection(true);
    ui->tableWidget->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui->tableWidget->setColumnWidth(0, 400);
    ui->tableWidget->setRowCount(0);
}

HandbookDialog::~HandbookDialog()
{
    delete ui;
}

void HandbookDialog::openHandbook(const Handbook& handbook)
{
    ui->lineEditName->setText(handbook.name);
    ui->lineEditSystemUrl->setText(handbook.system_url);
    ui->lineEditSystemName->setText(handbook.system_title);

    bool ok = false;
    int id = handbook.code.toInt(&ok, 10);
    if (!ok)
        id = 0;
    const std::string body = nlohmann::json{{"id", id}}.dump();

    httplib::Client client(serverAddress.toStdString());
    auto result = client.Post("/system/findFunctionBySystem", httplib::Headers{{"Content-Type", "application/json"}},
                              body, "application/json");
    if (!result || result->status != 200) {
        spdlog::warn("HandbookDialog::openHandbook() 获取系统功能列表网络失败");
        return;
    }
    spdlog::warn("{}", LogText::clipUtf8(result->body));
    nlohmann::json reply;
    if (!NJsonUtil::parse(reply, result->body) || !reply.is_object()) {
        spdlog::warn("获取系统功能列表失败");
        return;
    }
    const auto code = reply.find("code");
    if (code == reply.end() || !code->is_number() || *code != nlohmann::json(200)) {
        spdlog::warn("获取系统功能列表失败");
        return;
    }
    const auto data = reply.find("data");
    if (data == reply.end() || data->is_null() || (data->is_object() && data->empty())) {
        ui->tableWidget->setRowCount(0);
        return;
    }
    if (!data->is_array()) {
        spdlog::warn("获取系统功能列表失败");
        return;
    }
    ui->tableWidget->setRowCount(static_cast<int>(data->size()));
    for (int i = 0; i < static_cast<int>(data->size()); ++i) {
        const QString name = NJsonUtil::getFieldQString((*data)[static_cast<size_t>(i)], "name", QString());
        ui->tableWidget->setItem(i, 0, new QTableWidgetItem(name));
    }
}
