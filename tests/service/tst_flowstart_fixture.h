#pragma once

// Shared fixture of the flow-start and run-record tests: a real SQLite file in
// a temporary HOME and a recording stand-in for the world outside, which
// keeps the messages for the extension and the browser launches.

#include "FlowLinks.h"
#include "RecordingOutsideChannel.h"
#include "TestSupport.h"

#include "app/util/VelmoraContextMgr.h"
#include "model/Flow.h"
#include "model/FlowInst.h"
#include "model/FlowScript.h"
#include "model/SQLiteHelper.h"
#include "service/FlowRunState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

class FlowStartFixture
{
public:
    static inline const QString BROWSER = QStringLiteral("qax");

    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::MessageAnswerer> answerer;
    TestSupport::RecordingOutsideChannel outside;
    QStringList& received = outside.messages; // messages the extension got
    int dbCount = 0;

    // Nothing to connect: the services talk to the recording channel.
    void startChannel() {}
    void stopChannel() {}

    // Per test: a fresh database.
    void setUp()
    {
        home.reset(new TestSupport::TempHome());
        answerer.reset(new TestSupport::MessageAnswerer());
        SQLiteHelper::init(home->path() + QStringLiteral("/db%1/VelmoraDB.db").arg(++dbCount));
        outside.clear();
    }

    void tearDown()
    {
        // Starts of this test count no more: the next test has a new database.
        FlowRunState::instance()->forgetAll();
        answerer.reset();
        home.reset();
    }

    // Lets queued work run (nothing here waits on a peer).
    void settle() { QCoreApplication::processEvents(); }

    dao::model::Flow addFlow(const QString& code, const QString& type, const QString& url = QString(),
                             const QString& frenquency = QString())
    {
        dao::model::Flow flow;
        flow.code = code;
        flow.name = QStringLiteral("流程") + code;
        flow.type = type;
        flow.system_url = url;
        flow.system_title = QStringLiteral("系统") + code;
        flow.browser_type = BROWSER;
        flow.frenquency = frenquency;
        if (!SQLiteHelper::add(flow))
            qWarning() << "fixture flow not stored" << code;
        return flow;
    }

    // A key step of the flow: run values are sent only for steps stored when
    // the run starts.
    void addStep(const QString& flowCode, const QString& code = QStringLiteral("s1"))
    {
        FlowScript step;
        step.code = code;
        step.flow_code = flowCode;
        step.name = QStringLiteral("步骤") + code;
        step.is_key_field = true;
        if (!SQLiteHelper::add(step))
            qWarning() << "fixture step not stored" << code;
    }

    void link(const QString& parent, const QStringList& children)
    {
        TestSupport::storeFlowLinks(parent, children);
    }

    // The addresses browsers were opened at, sorted.
    QStringList browserAddresses() const { return outside.openedAddresses(); }

    QJsonObject parse(const QString& frame) { return QJsonDocument::fromJson(frame.toUtf8()).object(); }

    static QVariantMap row(const QString& value) { return {{QStringLiteral("s1"), value}}; }
};
