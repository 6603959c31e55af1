#pragma once

#include "model/Entity.h"

// The page marker by which the extension recognises a flow's page.
class FlowTag : public Entity
{
public:
    static constexpr const char* ORM_NAME = "FlowTag";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<FlowTag>& t);

    FlowTag();
    FlowTag(const FlowTag&) = default;
    FlowTag& operator=(const FlowTag&) = default;
    ~FlowTag() override;

    // JSON form exchanged with the browser extension.
    QJsonObject toJson() const;
    void fromJson(const QJsonObject& json);

    QString flow_code;
    QString iframe_xpath;
    QString locator_path;
    QString expectation;
};
