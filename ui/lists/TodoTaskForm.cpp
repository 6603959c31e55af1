#include "ui/lists/TodoTaskForm.h"

TodoTaskForm::TodoTaskForm(QWidget* parent) : TabContentDialog(parent) {}
