#pragma once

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
}
