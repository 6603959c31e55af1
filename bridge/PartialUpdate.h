#pragma once

#include "model/SQLiteHelper.h"

#include <QJsonObject>
#include <QString>

#include <initializer_list>

// Updates from the extension that carry only some members of a record: the
// members whose JSON key the body holds are taken from the body, all others
// keep their stored values.
namespace PartialUpdate
{
// One member of a record and its JSON key: a text or a flag.
template <class T>
struct Member
{
    const char* key;
    QString T::*text;
    bool T::*flag;
};

// Copies into `stored` every listed member whose key `body` holds, taking the
// value from `sent` (the body as read by the record's fromJson).
template <class T>
void apply(T& stored, const T& sent, const QJsonObject& body, std::initializer_list<Member<T>> members)
{
    for (const Member<T>& member : members) {
        if (!body.contains(QLatin1String(member.key)))
            continue;
        if (member.text)
            stored.*(member.text) = sent.*(member.text);
        else if (member.flag)
            stored.*(member.flag) = sent.*(member.flag);
    }
}

// The stored record with `sent`'s code, overlaid with the members the body
// carries. Without a stored row, the record as sent (an update of it then
// changes nothing).
template <class T>
T mergeWithStored(const T& sent, const QJsonObject& body, std::initializer_list<Member<T>> members)
{
    T stored;
    stored.code = sent.code;
    if (!SQLiteHelper::get(stored))
        return sent;
    apply(stored, sent, body, members);
    return stored;
}
}
