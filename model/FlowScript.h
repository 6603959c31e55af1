/*
 * Declares FlowScript, the Entity for one recorded step. Its own fields are registered as columns
 * in FlowScript.cpp, and toJson and fromJson convert it to and from the form exchanged with the
 * extension. The member defaults make a new step start with every flag false and every integer 0,
 * ordinal and enter_type included.
 */
#pragma once

#include "model/Entity.h"

// One recorded step of a flow; `name` is the step's field name.
class FlowScript : public Entity
{
public:
    static constexpr const char* ORM_NAME = "FlowScript";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<FlowScript>& t);

    FlowScript();
    FlowScript(const FlowScript&) = default;
    FlowScript& operator=(const FlowScript&) = default;
    ~FlowScript() override;

    // JSON form exchanged with the browser extension.
    QJsonObject toJson() const;
    void fromJson(const QJsonObject& json);

    QString flow_code;
    QString source_script_code;
    QString source_script_name;
    QString locator_path;
    QString iframe_locator_path;
    QString object_type;
    QString op_type;
    QString method;
    QString plain_script;
    bool is_key_field = false;
    bool is_show_field = false;
    bool is_table_field = false;
    bool is_file_field = false;
    bool need_delay_capture = false;
    int delay_capture_time = 0;
    QString extension;
    bool is_save_as_screenshot = false;
    QString start_row;
    int ordinal = 0;
    QString delay_time_after_table_operation;
    QString default_value;
    QString date_format;
    // An int here, unlike the QString enter_type of dao::model::Flow.
    int enter_type = 0;
};
