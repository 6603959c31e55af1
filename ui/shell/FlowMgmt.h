#pragma once

#include <QObject>

// Creates, modifies, removes, starts and records flows.
class FlowMgmt : public QObject
{
    Q_OBJECT
public:
    explicit FlowMgmt(QObject* parent = nullptr);
};
