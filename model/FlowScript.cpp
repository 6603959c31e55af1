/*
 * Registers FlowScript's twenty-three own fields as columns, typed by the field: fourteen QString
 * fields as text, the six bool flags as boolean, and delay_capture_time, ordinal and enter_type as
 * integer.
 */
#include "model/FlowScript.h"

FlowScript::FlowScript() = default;

FlowScript::~FlowScript() = default;

void FlowScript::ormRegister(orm::Table<FlowScript>& t)
{
    // Entity's stream operators write and read columns by index and store no names, so the order
    // of these calls is part of the streamed layout.
    t.text(QStringLiteral("flow_code"), &FlowScript::flow_code);
    t.text(QStringLiteral("source_script_code"), &FlowScript::source_script_code);
    t.text(QStringLiteral("source_script_name"), &FlowScript::source_script_name);
    t.text(QStringLiteral("locator_path"), &FlowScript::locator_path);
    t.text(QStringLiteral("iframe_locator_path"), &FlowScript::iframe_locator_path);
    t.text(QStringLiteral("object_type"), &FlowScript::object_type);
    t.text(QStringLiteral("op_type"), &FlowScript::op_type);
    t.text(QStringLiteral("method"), &FlowScript::method);
    t.text(QStringLiteral("plain_script"), &FlowScript::plain_script);
    t.boolean(QStringLiteral("is_key_field"), &FlowScript::is_key_field);
    t.boolean(QStringLiteral("is_show_field"), &FlowScript::is_show_field);
    t.boolean(QStringLiteral("is_table_field"), &FlowScript::is_table_field);
    t.boolean(QStringLiteral("is_file_field"), &FlowScript::is_file_field);
    t.boolean(QStringLiteral("need_delay_capture"), &FlowScript::need_delay_capture);
    // delay_capture_time is an integer column, while delay_time_after_table_operation below is
    // text, so the two delays are stored in different types.
    t.integer(QStringLiteral("delay_capture_time"), &FlowScript::delay_capture_time);
    t.text(QStringLiteral("extension"), &FlowScript::extension);
    t.boolean(QStringLiteral("is_save_as_screenshot"), &FlowScript::is_save_as_screenshot);
    t.text(QStringLiteral("start_row"), &FlowScript::start_row);
    t.integer(QStringLiteral("ordinal"), &FlowScript::ordinal);
    t.text(QStringLiteral("delay_time_after_table_operation"), &FlowScript::delay_time_after_table_operation);
    t.text(QStringLiteral("default_value"), &FlowScript::default_value);
    t.text(QStringLiteral("date_format"), &FlowScript::date_format);
    // This enter_type is an integer column, unlike Flow's text enter_type that holds
    // EnterTypeConst strings, so values cannot be copied between the two as they are.
    t.integer(QStringLiteral("enter_type"), &FlowScript::enter_type);
}
