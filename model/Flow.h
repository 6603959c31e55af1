#pragma once

#include "model/Entity.h"

namespace dao::model
{
// One automation task (a flow); `name` is the flow's name.
class Flow : public Entity
{
public:
    static constexpr const char* ORM_NAME = "Flow";
    static constexpr int ORM_VERSION = 1;
    static void ormRegister(orm::Table<Flow>& t);

    Flow();
    Flow(const Flow&) = default;
    Flow& operator=(const Flow&) = default;
    ~Flow() override;

    // JSON form exchanged with the browser extension.
    QJsonObject toJson() const;
    void fromJson(const QJsonObject& json);

    QString system_title;
    QString system_url;
    QString system_icon;
    QString type;
    QString source_flow_code;
    QString browser_type;
    QString scene_code;
    QString execution_cycle;
    QString ip;
    bool is_open_browser = false;
    QString storage_mode;
    QString storage_path;
    QString frenquency;
    QString enter_type;
    bool is_reversion = false;
};
}
