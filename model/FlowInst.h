#pragma once

#include "model/Entity.h"

// One run of a flow (a run record).
class FlowInst : public Entity
{
public:
    static constexpr const char* ORM_NAME = "FlowInst";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<FlowInst>& t);

    FlowInst();
    FlowInst(const FlowInst&) = default;
    FlowInst& operator=(const FlowInst&) = default;
    ~FlowInst() override;

    // JSON form served to the browser extension.
    QJsonObject toJson() const;

    QString flow_code;
    QString flow_name;
    QString status;
    QString flow_type;
    QString start_page_id;
    QString end_date;
    QString browser_type;
    QString system_url;
    QString system_title;
};
