// PDF interview records drawn here with Qt's PDF writer and a CJK font, read
// back through the real pdftotext; stand-in tools for the tool's failures.

#include "importer/DevuRezudSysMgmtService.h"
#include "importer/PdfUtil.h"

#include "TestSupport.h"
#include "tst_interview_parser_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestPdfUtil : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordParses_data();
    void recordParses();
    void blankAndMissingPdfGiveEmptyMap();
    void realToolLeavesNoTextFile();
    void standInWritesNothing();
    void standInHangsAndIsStopped();
    void standInTextEndsAtNul();
    void toolGetsTwoArgumentsAndAnOperandPath();
    void textFileIsOwnerOnly();

private:
    QTemporaryDir dir;
    QString recordPath;
};

namespace
{
const QString CJK_FONT = QStringLiteral("WenQuanYi Zen Hei");

// Writes one PDF page per entry, one drawn line of text per string.
bool writePdf(const QString& path, const QList<QStringList>& pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("velmora tests"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    painter.setFont(QFont(CJK_FONT, 11));
    for (int page = 0; page < pages.size(); ++page) {
        if (page > 0)
            writer.newPage();
        int y = 60;
        for (const QString& line : pages.at(page)) {
            painter.drawText(50, y, line);
            y += 22;
        }
    }
    return painter.end();
}

// A record whose page 1 ends with a question and whose page 2 begins with its
// answer, and whose head breaks the label "户籍所在地" across two lines.
const QList<QStringList> RECORD = {
    {
        QStringLiteral("询问笔录"),
        QStringLiteral("时间 2024年5月6日9时30分至2024年5月6日10时40分"),
        QStringLiteral("被询问人 张三 性别 男 年龄 35 岁"),
        QStringLiteral("出生日期 1989年3月2日 身份证件种类及号码 居民身份证 330102198903021234"),
        QStringLiteral("联系方式 13812345678 民族 汉族 政治面貌 群众 是否人大代表 否"),
        QStringLiteral("文化程度 大学 工作单位 杭州某某科技有限公司"),
        QStringLiteral("现住址 浙江省温州市瑞安市安阳街道1号 户籍所"),
        QStringLiteral("在地 浙江省杭州市富阳区银湖街道2号（户籍地址）"),
        QStringLiteral("根据《中华人民共和国刑事诉讼法》第一百二十条的规定，现依法对你进行询问。"),
        QStringLiteral("问：你的具体信息？"),
        QStringLiteral("答：手机号码13912345678、支付宝账号zs2024。"),
        QStringLiteral("问：对方的相关信息？"),
        QStringLiteral("答：对方QQ 87654321，诈骗网站 http://fraud.example.com"),
        QStringLiteral("问：对方的具体信息?"),
        QStringLiteral("答：对方手机号码13712345678、银行卡6222021234567890、微信号wx_fraud88"),
        QStringLiteral("问：你一共被骗了多少钱？"),
    },
    {
        QStringLiteral("答：一共被骗5,000元。"),
        QStringLiteral("问：事情发生的时间和地点？"),
        QStringLiteral("答：2024年5月1日14时30分至2024年5月1日16时，我在温州市鹿城区家里。"),
        QStringLiteral("问：以上笔录是否属实？"),
        QStringLiteral("答：属实。"),
    },
};

const char* const RECORD_FIELDS = R"J({
    "被询问人":"张三","性别":"男","年龄":"35","出生日期":"1989年3月2日",
    "身份证件种类":"居民身份证","居民身份证号码":"330102198903021234","联系方式":"13812345678",
    "民族":"汉族","政治面貌":"群众","是否是人大代表":"否","文化程度":"大学","工作单位":"杭州某某科技有限公司",
    "现住址":"浙江省温州市瑞安市安阳街道1号","现住址行政区划":"浙江瑞安市",
    "户籍所在行政区划":"浙江富阳市","户籍所在地":"银湖街道2号",
    "受害人账号类型(手机号)":"手机号","受害人账号(手机号)":"13912345678",
    "嫌疑人账号类型(QQ)":"QQ","嫌疑人账号(QQ)":"87654321","诈骗网站":"http://fraud.example.com",
    "嫌疑人账号类型(银行卡)":"银行卡","嫌疑人账号(银行卡)":"6222021234567890",
    "嫌疑人账号类型(手机号)":"手机号","嫌疑人账号(手机号)":"13712345678","嫌疑人账号类型(微信)":"微信",
    "案发开始时间":"2024年5月1日14时30分","案发结束时间":"2024年5月1日16时","报案时间":"2024年5月1日16时",
    "案发时间":"2024年5月1日14时30分~2024年5月1日16时","案发地点":"温州市鹿城区",
    "法律依据":"中华人民共和国刑事诉讼法","涉案金额":"5000",
    "通讯流":[
        {"clueType":"嫌疑人","accountNumber":"13712345678","accountType":"手机号码"},
        {"clueType":"受害人","accountNumber":"13912345678","accountType":"手机号码"}],
    "资金流":[
        {"clueType":"嫌疑人","accountNumber":"6222021234567890","accountType":"银行卡"},
        {"clueType":"嫌疑人","accountNumber":"wx_fraud88","accountType":"QQ/微信/财付通"},
        {"clueType":"受害人","accountNumber":"zs2024","accountType":"支付宝"}],
    "网络流":[
        {"clueType":"嫌疑人","accountNumber":"13712345678","accountType":"微信"},
        {"clueType":"嫌疑人","accountNumber":"6222021234567890","accountType":"微信"},
        {"clueType":"嫌疑人","accountNumber":"wx_fraud88","accountType":"微信"}]
})J";

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}
}


void TestPdfUtil::initTestCase()
{
    QVERIFY(dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QFAIL("pdftotext (poppler-utils) is not installed");
    QVERIFY(QFontInfo(QFont(CJK_FONT)).family() == CJK_FONT);
    recordPath = dir.filePath(QStringLiteral("record.pdf"));
    QVERIFY(writePdf(recordPath, RECORD));
}

void TestPdfUtil::recordParses_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << QString();
    QTest::newRow("blanks, quotes and semicolons") << QStringLiteral("record 'a' \"b\"; rm -f x $(id).pdf");
    // Relative to the current folder, so the argument itself begins with "-"
    // and spells one of the tool's options.
    QTest::newRow("leading hyphen") << QStringLiteral("-raw");
}

void TestPdfUtil::recordParses()
{
    QFETCH(QString, name);
    QString path = recordPath;
    if (!name.isEmpty()) {
        path = dir.filePath(name);
        QFile::remove(path);
        QVERIFY(QFile::copy(recordPath, path));
    }
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(dir.path());
    if (name.startsWith(QLatin1Char('-')))
        path = name;

    DevuRezudSysMgmtService service(path);
    const QMap<QString, QVariant> fields = service.parsePdf();
    QDir::setCurrent(oldCurrent);
    COMPARE_FIELDS(fields, QString::fromUtf8(RECORD_FIELDS));
}

void TestPdfUtil::blankAndMissingPdfGiveEmptyMap()
{
    const QString blank = dir.filePath(QStringLiteral("blank.pdf"));
    QVERIFY(writePdf(blank, {QStringList{}}));
    QVERIFY(DevuRezudSysMgmtService(blank).parsePdf().isEmpty());
    QVERIFY(DevuRezudSysMgmtService(dir.filePath(QStringLiteral("missing.pdf"))).parsePdf().isEmpty());
    QVERIFY(PdfUtil::readText(recordPath, dir.filePath(QStringLiteral("no-such-tool"))).isEmpty());
}

void TestPdfUtil::realToolLeavesNoTextFile()
{
    QTemporaryDir textDir;
    const QString text = PdfUtil::readText(recordPath, QStringLiteral("pdftotext"), PdfUtil::PDFTOTEXT_TIMEOUT_MS,
                                           textDir.filePath(QStringLiteral("velmora-pdf-text-")));
    QVERIFY(text.contains(QStringLiteral("被询问人")));
    QVERIFY(text.contains(QStringLiteral("答：一共被骗5,000元。")));
    QCOMPARE(entries(textDir.path()), QStringList());
}

void TestPdfUtil::standInWritesNothing()
{
    TestSupport::StandInBin bin;
    bin.add(QStringLiteral("pdftotext"), QStringLiteral("exit 0"));
    QTemporaryDir textDir;
    const QString text = PdfUtil::readText(recordPath, QStringLiteral("pdftotext"), PdfUtil::PDFTOTEXT_TIMEOUT_MS,
                                           textDir.filePath(QStringLiteral("velmora-pdf-text-")));
    QVERIFY(text.isEmpty());
    QCOMPARE(entries(textDir.path()), QStringList());
    QVERIFY(DevuRezudSysMgmtService(recordPath).parsePdf().isEmpty());
}

void TestPdfUtil::standInHangsAndIsStopped()
{
    TestSupport::StandInBin bin;
    // Leaves part of a file behind, then never ends.
    bin.add(QStringLiteral("pdftotext"), QStringLiteral("printf '被询问人张三' > \"$2\"\nexec sleep 60"));
    QTemporaryDir textDir;
    QElapsedTimer timer;
    timer.start();
    const QString text =
        PdfUtil::readText(recordPath, QStringLiteral("pdftotext"), 300, textDir.filePath(QStringLiteral("t-")));
    QVERIFY2(timer.elapsed() < 10000, "the tool was not stopped at its time-out");
    QVERIFY(text.isEmpty());
    QCOMPARE(entries(textDir.path()), QStringList());
}

void TestPdfUtil::standInTextEndsAtNul()
{
    TestSupport::StandInBin bin;
    bin.add(QStringLiteral("pdftotext"), QStringLiteral("printf '被询问人张三\\000性别男' > \"$2\""));
    QTemporaryDir textDir;
    const QString text = PdfUtil::readText(recordPath, QStringLiteral("pdftotext"), PdfUtil::PDFTOTEXT_TIMEOUT_MS,
                                           textDir.filePath(QStringLiteral("t-")));
    QCOMPARE(text, QStringLiteral("被询问人张三"));
    QCOMPARE(entries(textDir.path()), QStringList());
}

void TestPdfUtil::toolGetsTwoArgumentsAndAnOperandPath()
{
    TestSupport::StandInBin bin;
    const QString argsFile = dir.filePath(QStringLiteral("args.txt"));
    bin.add(QStringLiteral("pdftotext"),
            QStringLiteral("printf '%s\\n' \"$#\" \"$1\" \"$2\" > '") + argsFile
                + QStringLiteral("'\nprintf 'text' > \"$2\""));

    const QString odd = QStringLiteral("-a b;'c'.pdf");
    QCOMPARE(PdfUtil::readText(odd), QStringLiteral("text"));

    QFile file(argsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(args.value(0), QStringLiteral("2"));
    QCOMPARE(args.value(1), QStringLiteral("./") + odd);
    const QString textPath = args.value(2);
    QVERIFY2(QRegularExpression(QStringLiteral("^/tmp/velmora-pdf-text-[0-9a-f]{32}\\.txt$")).match(textPath).hasMatch(),
             qPrintable(textPath));
    QVERIFY(!QFile::exists(textPath));
}

// The text file is there, readable by its owner only, before the tool
// writes into it, and the real tool keeps those rights (whatever the umask);
// it is deleted afterwards.
void TestPdfUtil::textFileIsOwnerOnly()
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    TestSupport::StandInBin bin;
    const QString modes = dir.filePath(QStringLiteral("modes.txt"));
    QFile::remove(modes);
    bin.add(QStringLiteral("pdftotext"),
            QStringLiteral("{ stat -c %a \"$2\" || echo missing; } >> '%1' 2>/dev/null\n'%2' \"$1\" \"$2\"\n"
                           "stat -c %a \"$2\" >> '%1'")
                .arg(modes, real));
    QTemporaryDir textDir;
    const mode_t previous = ::umask(022);
    const QString text = PdfUtil::readText(recordPath, QStringLiteral("pdftotext"), PdfUtil::PDFTOTEXT_TIMEOUT_MS,
                                           textDir.filePath(QStringLiteral("velmora-pdf-text-")));
    ::umask(previous);
    QVERIFY(text.contains(QStringLiteral("被询问人")));
    QFile file(modes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("600\n600\n"));
    QCOMPARE(entries(textDir.path()), QStringList());
}

QTEST_MAIN(TestPdfUtil)
#include "tst_pdf_util.moc"
