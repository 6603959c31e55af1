#pragma once

#include "TestSupport.h"

#include "app/AppContext.h"
#include "model/SQLiteHelper.h"
#include "model/orm/Orm.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace TestSupport
{
// Runs the deletions that windows scheduled with deleteLater().
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What a window test runs in: a temporary HOME with its database and message
// boxes answered in advance. The teardown ends an application context that a
// test built, and the deletions it scheduled, before the folder goes.
class WindowTestHome
{
protected:
    std::unique_ptr<TempHome> home;
    std::unique_ptr<MessageAnswerer> answerer;

    void setUpHome()
    {
        home = std::make_unique<TempHome>();
        answerer = std::make_unique<MessageAnswerer>();
        SQLiteHelper::init();
    }

    void tearDownHome()
    {
        if (theAppContext) {
            delete theAppContext;
            theAppContext = nullptr;
        }
        flushDeletes();
        orm::Database::closeConnection();
        answerer.reset();
        home.reset();
    }
};
}
