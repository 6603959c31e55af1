#pragma once

#include <QString>

#include <string>
#include <vector>

// A task body from the assistant server, read into plain values: the flows
// it names, each with its steps, in the body's order. Reading up to a few MB
// of JSON takes a noticeable time, so the worker that fetched the body reads
// it and the window only stores and shows what it holds. Runs on any thread.
class AssistantTaskPlan
{
public:
    // A reply naming more flows than this is refused as a whole.
    static constexpr int MAX_TASKS = 50;
    // A reply with a flow of more steps than MAX_STEPS_PER_TASK, or more
    // steps in all than MAX_STEPS_PER_REPLY, is refused as a whole too.
    static constexpr int MAX_STEPS_PER_TASK = 2000;
    static constexpr int MAX_STEPS_PER_REPLY = 5000;

    struct Step
    {
        QString name;
        QString description;
        QString opType;
        QString locatorPath;
        QString objectType;
        QString iframeLocatorPath;
        QString method;
        bool keyField = false;
        bool tableField = false;
        bool saveAsScreenshot = false;
        bool fileField = false;
        int delayCaptureTime = 0;
    };

    struct Task
    {
        QString name;
        QString sysName;
        QString sysUrl; // an http or https address, else empty
        QString type;   // the raw "type" text
        bool hasActions = false; // the task names its actions (possibly none)
        std::vector<Step> steps;
    };

    // The body was JSON (an unreadable one is logged and yields no task).
    bool readable = false;
    // The box's text when the reply must be refused as a whole (logged);
    // the tasks are then not read.
    QString refusal;
    std::vector<Task> tasks;

    // Reads a task body exactly as received (UTF-8 JSON). Logs as the flow
    // creation always has: the body, then a parse failure or a refusal.
    static AssistantTaskPlan read(const std::string& body);
};
