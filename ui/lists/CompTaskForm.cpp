#include "ui/lists/CompTaskForm.h"

CompTaskForm::CompTaskForm(QWidget* parent) : TabContentDialog(parent) {}
