#include "ui/shell/FlowMgmt.h"

FlowMgmt::FlowMgmt(QObject* parent) : QObject(parent)
{
}
