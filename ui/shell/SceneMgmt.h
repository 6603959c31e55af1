#pragma once

#include <QObject>
#include <QString>

// The user interface's controller for business scenes: fills the navigation
// tree at start-up, creates scenes with unique names, finds or creates a
// scene by name, and removes the selected scene with its flows. Removal
// writes the database first and changes the tree only when the rows are
// gone. Holds no state.
class SceneMgmt : public QObject
{
    Q_OBJECT
public:
    explicit SceneMgmt(QObject* parent = nullptr);

    // Every scene, then the flows of each scene, into the navigation tree.
    void loadAllScenesAndFlows();

    // Stores a new scene; true with `sceneId` set when stored. False (and
    // `sceneId` unchanged) when a scene has exactly this name or the insert
    // failed. Does not touch the tree.
    bool createScene(QString& sceneId, const QString& name, const QString& description);

    // `sceneId` = the scene of that exact name, creating it when there is
    // none; true only when this call created it. False with `sceneId`
    // unchanged means the insert failed.
    bool getSceneIdAndCreateSceneIfNone(QString& sceneId, const QString& name);

    // Removes the selected scene; a scene with flows only after the user
    // confirmed, and then with its flows, all in one transaction. A failed
    // delete changes nothing and tells the user (result false). False as well
    // when the selection is no scene entry.
    bool removeSelectedScene();
};
