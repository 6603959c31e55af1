#include "ui/shell/SceneMgmt.h"

SceneMgmt::SceneMgmt(QObject* parent) : QObject(parent)
{
}

void SceneMgmt::loadAllScenesAndFlows()
{
}
