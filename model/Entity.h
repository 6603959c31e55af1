#pragma once

#include "model/orm/Table.h"

#include <QDataStream>
#include <QJsonObject>
#include <QString>

#include <type_traits>

// Base of every stored record. `code` is the text primary key; a new entity
// holds the one-character code U+0001, which marks "no id yet", and a lookup
// that finds nothing hands back such an entity.
class Entity
{
public:
    Entity();
    Entity(const Entity&) = default;
    Entity& operator=(const Entity&) = default;
    virtual ~Entity();

    // Registration key of the base; it has no table of its own.
    static constexpr const char* ORM_NAME = "Entity";
    static constexpr int ORM_VERSION = 0;

    // The "no id" code U+0001 of a new entity.
    static const QString& noId();

    // True when `code` holds an id (not null, not empty, not U+0001). Looks at
    // the field only, never at the database.
    bool exist() const;

    // The four base keys of every JSON form: "id", "name", "description",
    // "createDate". The reader assigns all four, whatever the object holds.
    QJsonObject toJson() const;
    void fromJson(const QJsonObject& json);

    QString code;
    QString name;
    QString description;
    QString create_date;
};

// Writes an entity's registered columns (class version first) to a stream.
template <class T, std::enable_if_t<std::is_base_of<Entity, T>::value, int> = 0>
QDataStream& operator<<(QDataStream& out, const T& entity)
{
    const auto& t = orm::table<T>();
    out << qint32(T::ORM_VERSION);
    for (int i = 0; i < int(t.columns().size()); ++i)
        out << t.read(entity, i);
    return out;
}

// Reads an entity written by operator<<.
template <class T, std::enable_if_t<std::is_base_of<Entity, T>::value, int> = 0>
QDataStream& operator>>(QDataStream& in, T& entity)
{
    const auto& t = orm::table<T>();
    qint32 version = 0;
    in >> version;
    for (int i = 0; i < int(t.columns().size()); ++i) {
        QVariant v;
        in >> v;
        t.write(entity, i, v);
    }
    return in;
}
