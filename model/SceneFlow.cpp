/*
 * Maps SceneFlow's two codes to text columns and ordinal to an integer column, with camel-case
 * column names.
 */
#include "model/SceneFlow.h"

SceneFlow::SceneFlow() = default;

SceneFlow::~SceneFlow() = default;

void SceneFlow::ormRegister(orm::Table<SceneFlow>& t)
{
    t.text(QStringLiteral("sceneCode"), &SceneFlow::sceneCode);
    t.text(QStringLiteral("flowCode"), &SceneFlow::flowCode);
    t.integer(QStringLiteral("ordinal"), &SceneFlow::ordinal);
}
