// The chat bubbles on their own: text replaced or appended, link buttons in
// an assistant bubble, the welcome bubble, and widths.

#include "TestSupport.h"

#include "ui/assistant/TaskAgentHuanYinWidget.h"
#include "ui/assistant/TaskAgentMessageTextButton.h"
#include "ui/assistant/TaskAgentMessageWidget.h"
#include "ui/assistant/TaskUserMessageWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// QtTest runs these private slots one after another in declaration order; each builds its own
// widgets, so no state carries between them.
class AssistantBubblesTest : public QObject
{
    Q_OBJECT
private slots:
    void textIsReplacedOrAppended();
    void markupStaysText();
    void linkButtonsCallTheirOwnCallbacks();
    void buttonWithoutCallbackDoesNothing();
    void longAnswerWrapsWithinMinimumWidths();
    void longTextIsShownCut_data();
    void longTextIsShownCut();
};

// The second argument of addMessageText chooses: false appends to the stored text, true replaces
// it, and replacing with an empty string clears both the stored and the shown text.
void AssistantBubblesTest::textIsReplacedOrAppended()
{
    TaskAgentMessageWidget agent;
    auto* agentLabel = agent.findChild<QLabel*>(QStringLiteral("labelAgentMessage"));
    QCOMPARE(agentLabel->text(), QString());
    for (const QString& piece : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        agent.addMessageText(piece, false);
    QCOMPARE(agent.getMessageText(), QStringLiteral("abc"));
    QCOMPARE(agentLabel->text(), QStringLiteral("abc"));
    agent.addMessageText(QStringLiteral("x"), true);
    QCOMPARE(agentLabel->text(), QStringLiteral("x"));
    agent.addMessageText(QString(), true);
    QCOMPARE(agent.getMessageText(), QString());
    QCOMPARE(agentLabel->text(), QString());

    TaskUserMessageWidget user;
    auto* userLabel = user.findChild<QLabel*>(QStringLiteral("labelUserMessage"));
    user.addMessageText(QStringLiteral("问"), false);
    user.addMessageText(QStringLiteral("题"), false);
    QCOMPARE(userLabel->text(), QStringLiteral("问题"));
    user.addMessageText(QStringLiteral("新"), true);
    QCOMPARE(user.getMessageText(), QStringLiteral("新"));
    // Unlike the agent's, the user's bubble keeps its text right-aligned.
    QCOMPARE(userLabel->alignment(), Qt::AlignRight | Qt::AlignVCenter);
}

void AssistantBubblesTest::markupStaysText()
{
    // Neither the server's answer nor the user's words are read as markup.
    const QString markup = QStringLiteral("<img src=\"http://127.0.0.1:1/x.png\"><b>粗</b>&amp;");
    TaskAgentMessageWidget agent;
    TaskUserMessageWidget user;
    agent.addMessageText(markup, true);
    user.addMessageText(markup, true);
    for (QLabel* label : {agent.findChild<QLabel*>(QStringLiteral("labelAgentMessage")),
                          user.findChild<QLabel*>(QStringLiteral("labelUserMessage"))}) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // As plain text the label shows the tag, the image reference and the entity character for
        // character, so "&amp;" stays five characters and no image is loaded.
        QCOMPARE(label->text(), markup);
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(label->contextMenuPolicy(), Qt::NoContextMenu);
    }
}

void AssistantBubblesTest::linkButtonsCallTheirOwnCallbacks()
{
    TaskAgentMessageWidget agent;
    agent.addMessageText(QStringLiteral("已创建"), true);
    QStringList calls;
    std::function<void()> first = [&calls] { calls << QStringLiteral("first"); };
    std::function<void()> second = [&calls] { calls << QStringLiteral("second"); };
    agent.addMessageTextButton(QStringLiteral("下一步 >>"), first);
    agent.addMessageTextButton(QStringLiteral("再看看"), second);
    // The bubble took the callbacks over.
    QVERIFY(!first);
    QVERIFY(!second);
    agent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&agent));

    auto* foot = agent.findChild<QFrame*>(QStringLiteral("frameAgentMessageFoot"));
    QLayout* row = foot->layout();
    // Both buttons sit in the foot frame's layout, the first added on the left.
    QCOMPARE(row->count(), 2);
    auto* left = qobject_cast<TaskAgentMessageTextButton*>(row->itemAt(0)->widget());
    auto* right = qobject_cast<TaskAgentMessageTextButton*>(row->itemAt(1)->widget());
    QVERIFY(left && right);
    QCOMPARE(left->parentWidget(), foot);
    QCOMPARE(left->button()->text(), QStringLiteral("下一步 >>"));
    QCOMPARE(right->button()->text(), QStringLiteral("再看看"));
    QVERIFY(left->x() < right->x());

    // Clicking in reverse order, and the left one twice, shows that each button keeps its own
    // callback and that it runs again on every click.
    QTest::mouseClick(right->button(), Qt::LeftButton);
    QTest::mouseClick(left->button(), Qt::LeftButton);
    QTest::mouseClick(left->button(), Qt::LeftButton);
    QCOMPARE(calls, QStringList({"second", "first", "first"}));
}

void AssistantBubblesTest::buttonWithoutCallbackDoesNothing()
{
    TaskAgentMessageTextButton fresh;
    QCOMPARE(fresh.objectName(), QStringLiteral("TaskAgentMessageTextButton"));
    QCOMPARE(fresh.button()->text(), QString());
    // A button never given a text has a fixed 171 by 20 geometry, 5 pixels down.
    QCOMPARE(fresh.button()->geometry(), QRect(0, 5, 171, 20));
    // A click without any callback must return without calling anything.
    QTest::mouseClick(fresh.button(), Qt::LeftButton);

    TaskAgentMessageTextButton emptied;
    // An empty std::function is accepted too; the click after it must likewise do nothing.
    std::function<void()> none;
    emptied.setButton(QStringLiteral("空"), none);
    QTest::mouseClick(emptied.button(), Qt::LeftButton);
    QCOMPARE(emptied.button()->text(), QStringLiteral("空"));
}

void AssistantBubblesTest::longAnswerWrapsWithinMinimumWidths()
{
    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    layout->setContentsMargins(0, 0, 0, 0);
    // The welcome bubble starts without a parent; addWidget below puts it into list, which then
    // owns and deletes it.
    auto* welcome = new TaskAgentHuanYinWidget(nullptr);
    auto* agent = new TaskAgentMessageWidget(&list);
    auto* user = new TaskUserMessageWidget(&list);
    layout->addWidget(welcome);
    layout->addWidget(agent);
    layout->addWidget(user);
    // Four hundred copies of one CJK character with no spaces, so wrapping has to break inside a
    // single run.
    agent->addMessageText(QString(400, QChar(0x6587)), false);
    user->addMessageText(QStringLiteral("短"), false);
    list.resize(600, 800);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    auto* bubble = agent->findChild<QFrame*>(QStringLiteral("frameAgentMessage"));
    auto* label = agent->findChild<QLabel*>(QStringLiteral("labelAgentMessage"));
    QVERIFY(label->wordWrap());
    // The agent bubble stays at least 470 wide and its frame at least 300, while the frame's right
    // edge remains inside the agent widget.
    QVERIFY(agent->width() >= 470);
    QVERIFY(bubble->width() >= 300);
    QVERIFY(bubble->geometry().right() <= agent->width());
    // More than three lines high means the 400 characters were wrapped rather than cut off at the
    // edge.
    QVERIFY2(label->height() > 3 * label->fontMetrics().height(), "the long answer does not wrap");
    QVERIFY(user->findChild<QFrame*>(QStringLiteral("frame"))->width() >= 260);
    // The welcome text label keeps its fixed 377 by 162 size whatever the other bubbles hold.
    QCOMPARE(welcome->findChild<QLabel*>(QStringLiteral("labelMessage"))->size(), QSize(377, 162));
}

void AssistantBubblesTest::longTextIsShownCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("shownAfterMore"); // once more text was appended

    const int max = TaskAgentMessageWidget::MAX_SHOWN_CHARS;
    const QString cut = TaskAgentMessageWidget::CUT_NOTE;
    const QString full(max, QLatin1Char('a'));
    // With exactly max characters the text is shown whole; appending "更多" makes it longer than
    // max, so only then does the cut note appear.
    QTest::newRow("as long as shown") << full << full << full + cut;
    // Max + 1 characters shows the first max and the note, and more text afterwards leaves that
    // unchanged.
    QTest::newRow("one character more") << full + QLatin1Char('b') << full + cut << full + cut;
    QTest::newRow("megabytes") << full + QString(2 * 1024 * 1024, QLatin1Char('c')) << full + cut << full + cut;
    // A character outside the basic plane across the cut is not split.
    const QString head(max - 1, QLatin1Char('a'));
    // The emoji takes two UTF-16 units at positions max - 1 and max, so a cut at max would split
    // it; the expected head of max - 1 characters shows the whole pair is dropped.
    const QString text = head + QString::fromUcs4(U"\U0001F600") + QLatin1Char('z');
    QTest::newRow("no half character") << text << head + cut << head + cut;
}

// A long text is stored whole but shown cut, saying so, so that laying it out
// stays cheap; once cut, more text changes nothing shown.
void AssistantBubblesTest::longTextIsShownCut()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, shownAfterMore);
    TaskAgentMessageWidget agent;
    auto* label = agent.findChild<QLabel*>(QStringLiteral("labelAgentMessage"));
    agent.addMessageText(text, true);
    QCOMPARE(agent.getMessageText(), text);
    QCOMPARE(label->text(), shown);
    QCOMPARE(agent.shownMessageText(), shown);
    agent.addMessageText(QStringLiteral("更多"), false);
    QCOMPARE(agent.getMessageText(), text + QStringLiteral("更多"));
    QCOMPARE(label->text(), shownAfterMore);
    // Replacing with a short text brings the label back to it, without the note.
    agent.addMessageText(QStringLiteral("短"), true);
    QCOMPARE(label->text(), QStringLiteral("短"));
}

QTEST_MAIN(AssistantBubblesTest)
#include "tst_assistantbubbles.moc"
