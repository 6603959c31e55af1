/*
 * Implements the Flows list helpers as linear scans that compare a code or name with QString
 * equality.
 */
#include "model/Flows.h"

bool Flows::removeById(QList<dao::model::Flow>& list, const QString& code)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).code == code) {
            // Returning right after removeAt ends the scan, so later flows with the same code stay
            // in the list.
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

bool Flows::containId(const QList<dao::model::Flow>& list, const QString& code)
{
    for (const auto& f : list)
        if (f.code == code)
            return true;
    return false;
}

bool Flows::containName(const QList<dao::model::Flow>& list, const QString& name)
{
    for (const auto& f : list)
        if (f.name == name)
            return true;
    return false;
}

bool Flows::merge(QList<dao::model::Flow>& list, const QList<dao::model::Flow>& flows)
{
    for (const auto& f : flows)
        if (!containId(list, f.code))
            list.append(f);
    return true;
}
