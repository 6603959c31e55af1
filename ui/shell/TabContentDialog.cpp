/*
 * Empty defaults, so each tab page overrides only the hooks it needs.
 */
#include "ui/shell/TabContentDialog.h"

TabContentDialog::TabContentDialog(QWidget* parent) : QDialog(parent) {}

void TabContentDialog::refreshTabContent() {}

void TabContentDialog::onParentMoveBegin() {}

void TabContentDialog::onParentMoveEnd() {}
