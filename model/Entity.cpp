#include "model/Entity.h"

#include "app/util/StringUtil.h"

Entity::Entity() : code(noId()) {}

Entity::~Entity() = default;

QString Entity::noId()
{
    return QString(QChar(0x0001));
}

bool Entity::exist() const
{
    return !StringUtil::isEmpty(code);
}
