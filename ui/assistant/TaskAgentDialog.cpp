#include "ui/assistant/TaskAgentDialog.h"

#include "app/util/QtUtil.h"
#include "app/util/StringUtil.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <httplib.h>
#include <spdlog/spdlog.h>

const QStringList TaskAgentDialog::DEFAULT_SERVER_CANDIDATES = {QStringLiteral("http://127.0.0.1:8000"),
                                                                QStringLiteral("http://localhost:8000")};
QStringList TaskAgentDialog::s_candidates = TaskAgentDialog::DEFAULT_SERVER_CANDIDATES;
QString TaskAgentDialog::s_serverBaseUrl;

TaskAgentDialog::TaskAgentDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    m_sessionId = StringUtil::createUuid();
    m_messageId = StringUtil::createUuid();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("您好，我是Zorbel办公小助手，请告诉我您要办理的业务。"), this));
    layout->addWidget(new QTextEdit(this));
    pushButtonSend = new QPushButton(QStringLiteral("发送"), this);
    pushButtonSend->setObjectName(QStringLiteral("pushButtonSend"));
    layout->addWidget(pushButtonSend);
    resize(800, 600);
    QtUtil::moveToDesktopCenter(this);
}

bool TaskAgentDialog::requestServerSelect()
{
    for (const QString& candidate : s_candidates) {
        const std::string base = candidate.toStdString();
        httplib::Client client(base);
        client.set_connection_timeout(3, 0);
        client.set_read_timeout(1, 0);
        auto result = client.Get("/ai/healthCkeck");
        if (result && result->status == 200) {
            s_serverBaseUrl = candidate;
            spdlog::info("HttpCliet::requestServerSelect() 服务连接成功 {}", base);
            return true;
        }
        spdlog::warn("HttpCliet::requestServerSelect() 服务连接失败 {}", base);
    }
    spdlog::error("HttpCliet::requestServerSelect() 服务连接失败");
    return false;
}

QString TaskAgentDialog::serverBaseUrl()
{
    return s_serverBaseUrl;
}

void TaskAgentDialog::setServerCandidates(const QStringList& candidates)
{
    s_candidates = candidates;
}
