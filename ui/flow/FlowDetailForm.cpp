#include "ui/flow/FlowDetailForm.h"

FlowDetailForm::FlowDetailForm(QWidget* parent) : TabContentDialog(parent) {}

void FlowDetailForm::SetFlow(const dao::model::Flow&) {}
