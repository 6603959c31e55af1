#include "ui/shell/HomeDialog.h"

HomeDialog::HomeDialog(QWidget* parent) : TabContentDialog(parent) {}
