#include "ui/assistant/AssistantTaskPlan.h"

#include "app/util/LogText.h"
#include "app/util/NJsonUtil.h"

#include <QUrl>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <climits>

using nlohmann::json;

namespace
{
const QString TEXT_TOO_MANY_TASKS = QStringLiteral("任务包含%1个流程，超过上限%2个，未创建任何流程。");
const QString TEXT_TOO_MANY_TASK_STEPS = QStringLiteral("第%1个流程包含%2个步骤，超过上限%3个，未创建任何流程。");
const QString TEXT_TOO_MANY_REPLY_STEPS = QStringLiteral("任务共包含%1个步骤，超过上限%2个，未创建任何流程。");

// Outside text as the log may carry it: cut short, control characters escaped.
std::string logged(const QString& text)
{
    return LogText::clip(text).toStdString();
}

// The list a key holds, read tolerantly: absent or null gives nothing, a list
// its elements, an object its member values in key order, any other value
// itself.
std::vector<const json*> itemsOf(const json& value)
{
    std::vector<const json*> items;
    if (value.is_null() || value.is_discarded())
        return items;
    if (value.is_array()) {
        for (const json& element : value)
            items.push_back(&element);
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            items.push_back(&it.value());
    } else {
        items.push_back(&value);
    }
    return items;
}

// How many items itemsOf() would give, without listing them.
std::size_t countOf(const json& value)
{
    if (value.is_null() || value.is_discarded())
        return 0;
    if (value.is_array() || value.is_object())
        return value.size();
    return 1;
}

const json* member(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

QString text(const json& object, const char* key)
{
    return NJsonUtil::getFieldQString(object, key, QStringLiteral(""));
}

bool flag(const json& object, const char* key)
{
    const json* value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// Only a floating-point number counts; its integer part, truncated toward
// zero and held within int.
int delayCaptureTime(const json& object)
{
    const json* value = member(object, "delayCaptureTime");
    if (!value || !value->is_number_float())
        return 0;
    const double d = value->get<double>();
    if (d >= 2147483648.0)
        return INT_MAX;
    if (!(d > -2147483649.0))
        return INT_MIN;
    return static_cast<int>(d);
}

// The business system's address travels later to a browser's command line:
// only an absolute http or https address with a host is kept.
QString checkedSystemUrl(const QString& raw)
{
    if (raw.isEmpty())
        return raw;
    const QUrl url(raw, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty())
        return raw;
    spdlog::warn("TaskAgentDialog::createFlow() 系统地址不是http/https网址，不保存 [{}]", logged(raw));
    return QStringLiteral("");
}

// The box's text when the tasks must be refused as a whole (logged), empty
// when they may be created. Each task becomes a flow with its own tab and
// each action a step written and shown: a reply naming hundreds of flows, or
// hundreds of thousands of steps (a few MB of empty actions), is no request
// a user made and would hold the window for minutes.
QString refusalOf(const std::vector<const json*>& tasks)
{
    const int maxTasks = AssistantTaskPlan::MAX_TASKS;
    const int maxTaskSteps = AssistantTaskPlan::MAX_STEPS_PER_TASK;
    const int maxReplySteps = AssistantTaskPlan::MAX_STEPS_PER_REPLY;
    if (tasks.size() > static_cast<std::size_t>(maxTasks)) {
        spdlog::warn("TaskAgentDialog::createFlow() 任务数{}超过上限{}，未创建", tasks.size(), maxTasks);
        return TEXT_TOO_MANY_TASKS.arg(tasks.size()).arg(maxTasks);
    }
    std::size_t replySteps = 0;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const json* actions = member(*tasks[i], "actions");
        const std::size_t steps = actions ? countOf(*actions) : 0;
        if (steps > static_cast<std::size_t>(maxTaskSteps)) {
            spdlog::warn("TaskAgentDialog::createFlow() 第{}个流程步骤数{}超过上限{}，未创建", i + 1, steps,
                         maxTaskSteps);
            return TEXT_TOO_MANY_TASK_STEPS.arg(i + 1).arg(steps).arg(maxTaskSteps);
        }
        replySteps += steps;
    }
    if (replySteps > static_cast<std::size_t>(maxReplySteps)) {
        spdlog::warn("TaskAgentDialog::createFlow() 步骤总数{}超过上限{}，未创建", replySteps, maxReplySteps);
        return TEXT_TOO_MANY_REPLY_STEPS.arg(replySteps).arg(maxReplySteps);
    }
    return QString();
}

AssistantTaskPlan::Step stepOf(const json& action)
{
    AssistantTaskPlan::Step step;
    step.name = text(action, "name");
    step.description = text(action, "desc");
    step.opType = text(action, "scriptType");
    step.locatorPath = text(action, "xpath");
    step.objectType = text(action, "objectType");
    step.iframeLocatorPath = text(action, "iframeXpath");
    step.method = text(action, "method");
    step.keyField = flag(action, "keyField");
    step.tableField = flag(action, "tableField");
    step.saveAsScreenshot = flag(action, "saveAsScreenshot");
    step.fileField = flag(action, "fileField");
    step.delayCaptureTime = delayCaptureTime(action);
    return step;
}
}

AssistantTaskPlan AssistantTaskPlan::read(const std::string& body)
{
    AssistantTaskPlan plan;
    json root;
    if (!NJsonUtil::parse(root, body)) {
        spdlog::info("TaskAgentDialog::createCollectFlow() {}", LogText::clipUtf8(body));
        spdlog::error("TaskAgentDialog::createFlow() json parse failed");
        return plan;
    }
    plan.readable = true;
    const json* data = member(root, "data");
    const std::vector<const json*> tasks = data ? itemsOf(*data) : std::vector<const json*>();
    plan.refusal = refusalOf(tasks);
    if (!plan.refusal.isEmpty())
        return plan;
    spdlog::info("TaskAgentDialog::createCollectFlow() {}", LogText::clipUtf8(body));
    plan.tasks.reserve(tasks.size());
    for (const json* task : tasks) {
        Task item;
        item.name = text(*task, "name");
        item.sysName = text(*task, "sysName");
        item.sysUrl = checkedSystemUrl(text(*task, "sysUrl"));
        item.type = text(*task, "type");
        if (const json* actions = member(*task, "actions")) {
            item.hasActions = true;
            const std::vector<const json*> listed = itemsOf(*actions);
            item.steps.reserve(listed.size());
            for (const json* action : listed)
                item.steps.push_back(stepOf(*action));
        }
        plan.tasks.push_back(std::move(item));
    }
    return plan;
}
