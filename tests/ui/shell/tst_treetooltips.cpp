// Scene and flow names reach the navigation tree from requests and servers
// (an assistant task names its flows). The tooltip of a tree row, and of a
// flow's tab, shows such a name as it is: tags stay text, and an <img> of a
// local file is never read (a FIFO would hang the window for good).

#include "FifoTrap.h"
#include "TestSupport.h"
#include "WindowTestHome.h"

#include "ui/assistant/TaskAgentDialog.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindow.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

namespace
{
// The tooltip label Qt shows right now, or null.
QLabel* shownToolTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    return nullptr;
}

// What the user reads in a label: its text, or the text of its document when
// the label draws it as rich text.
QString readableText(const QLabel* label)
{
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Asks the tree for the tooltip of `row`, as hovering the mouse does.
QLabel* hover(QTreeWidget* tree, QTreeWidgetItem* row)
{
    tree->scrollToItem(row);
    const QPoint local = tree->visualItemRect(row).center();
    QHelpEvent event(QEvent::ToolTip, local, tree->viewport()->mapToGlobal(local));
    QApplication::sendEvent(tree->viewport(), &event);
    return shownToolTip();
}

// Asks the tab bar for the tooltip of tab `index`, as hovering the mouse does.
QLabel* hoverTab(QTabBar* bar, int index)
{
    const QPoint local = bar->tabRect(index).center();
    QHelpEvent event(QEvent::ToolTip, local, bar->mapToGlobal(local));
    QApplication::sendEvent(bar, &event);
    return shownToolTip();
}
}

class TestTreeToolTips : public QObject, private TestSupport::WindowTestHome
{
    Q_OBJECT

private slots:
    void initTestCase() { TaskAgentDialog::setServerCandidates({}); }
    void init() { setUpHome(); }
    void cleanup()
    {
        QToolTip::hideText();
        tearDownHome();
    }

    void namesShowLiterally_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("keptAsIs");
        QTest::newRow("image of a FIFO") << QStringLiteral("流程<img src=\"%1\">") << false;
        QTest::newRow("image first") << QStringLiteral("<img src=\"%1\"> 采集") << false;
        QTest::newRow("bold and two spaces") << QStringLiteral("<b>粗体</b>  名称") << false;
        QTest::newRow("entity") << QStringLiteral("&lt;名称&gt;") << false;
        QTest::newRow("plain with ampersand") << QStringLiteral("A & B < C") << true;
        QTest::newRow("plain") << QStringLiteral("户籍业务") << true;
    }

    // Created, renamed: the row's text is the name, and the tooltip that
    // opens over it reads the same, without any file being read.
    void namesShowLiterally()
    {
        QFETCH(QString, name);
        QFETCH(bool, keptAsIs);
        TestSupport::FifoTrap trap;
        QVERIFY(trap.isReady());
        if (name.contains(QLatin1String("%1")))
            name = name.arg(trap.path());

        BotWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTreeWidget* tree = window.navigationTree();
        window.createScene(QStringLiteral("s1"), name);
        window.createFlow(QStringLiteral("f1"), QStringLiteral("s1"), QStringLiteral("初名"), QStringLiteral("collect"));
        window.updateFlow(QStringLiteral("f1"), name, QStringLiteral("collect"));
        QTreeWidgetItem* scene = tree->topLevelItem(1)->child(0);
        QTreeWidgetItem* flow = scene->child(0);

        for (QTreeWidgetItem* row : {scene, flow}) {
            QCOMPARE(row->text(0), name);
            QCOMPARE(row->toolTip(0) == name, keptAsIs);
            QLabel* tip = hover(tree, row);
            QVERIFY(tip);
            tip->grab();
            QCOMPARE(readableText(tip), name);
            QToolTip::hideText();
        }
        // Its tab: the text may be cut short, the tooltip reads the whole name.
        window.openFlow(QStringLiteral("f1"));
        QTabBar* bar = window.contentTabs()->tabBar();
        const int index = window.contentTabs()->currentIndex();
        QCOMPARE(bar->tabText(index), name);
        QLabel* tip = hoverTab(bar, index);
        QVERIFY(tip);
        tip->grab();
        QCOMPARE(readableText(tip), name);
        QVERIFY(!trap.wasOpened());
    }
};

QTEST_MAIN(TestTreeToolTips)
#include "tst_treetooltips.moc"
