#include "ui/flow/CombineFlowForm.h"

CombineFlowForm::CombineFlowForm(const QString&, QWidget* parent) : TabContentDialog(parent) {}
