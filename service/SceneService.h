#pragma once

#include "model/Scene.h"

#include <QList>
#include <QString>

// The business scenes (table Scene). Holds no state; the application context
// keeps one instance, other callers construct their own.
class SceneService
{
public:
    SceneService() {}

    // Clears `scenes` and fills it with every scene in stored order. Always
    // true; a failed read leaves what was read.
    bool list(QList<Scene>& scenes);

    // True, with `scene` set to the first match, when a scene has exactly
    // this name (case-sensitive); false with `scene` untouched otherwise.
    bool findByName(Scene& scene, const QString& name);

    // Deletes the scene's row and the rows of its flows, as stored at that
    // moment, together or not at all; only those rows, as a flow's own delete
    // does. Once stored, the flows' deletes are told as every delete of a
    // flow is (FlowService::flowsDeleted). False when the database refused it.
    bool deleteWithFlows(const QString& sceneId);
};
