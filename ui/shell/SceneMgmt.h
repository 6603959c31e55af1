#pragma once

#include <QObject>

// Creates, modifies and removes scenes and mirrors them in the navigation tree.
class SceneMgmt : public QObject
{
    Q_OBJECT
public:
    explicit SceneMgmt(QObject* parent = nullptr);

    // Every scene, then every flow of each scene, into the navigation tree.
    void loadAllScenesAndFlows();
};
