#include "bridge/HttpServer.h"

#include "app/util/MessagePresenter.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>

#include <stdexcept>

HttpServer* HttpServer::instance = nullptr;

HttpServer* HttpServer::getInstance()
{
    if (!instance)
        instance = new HttpServer();
    return instance;
}

void HttpServer::start(quint16 port)
{
    tcpServer = new QTcpServer(this);
    if (!tcpServer->listen(QHostAddress::LocalHost, port)) {
        qDebug() << "Http Server could not start!";
        delete tcpServer;
        tcpServer = nullptr;
        MessagePresenter::critical(nullptr, QStringLiteral("错误"), QStringLiteral("http服务启动失败"));
        throw std::runtime_error("http server could not start");
    }
    qDebug() << "Http Server started on port" << port;
}

void HttpServer::stop()
{
    if (tcpServer && tcpServer->isListening()) {
        tcpServer->close();
        delete tcpServer;
        tcpServer = nullptr;
        qDebug() << "http Server stopped.";
    }
}

bool HttpServer::isListening() const
{
    return tcpServer && tcpServer->isListening();
}

quint16 HttpServer::port() const
{
    return tcpServer ? tcpServer->serverPort() : 0;
}
