/*
 * Gives each new Entity the shared no-id code and answers exist() from that field alone.
 */
#include "model/Entity.h"

#include "app/util/StringUtil.h"

Entity::Entity() : code(noId()) {}

Entity::~Entity() = default;

const QString& Entity::noId()
{
    static const QString id(QChar(0x0001));
    return id;
}

bool Entity::exist() const
{
    return !StringUtil::isEmpty(code);
}
