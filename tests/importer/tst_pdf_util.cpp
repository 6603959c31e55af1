// PDF interview records drawn here with Qt's PDF writer and a CJK font, read
// back through the real pdftotext; stand-in tools for the tool's failures.

#include "importer/DevuRezudSysMgmtService.h"
#include "importer/InterviewRecordReader.h"
#include "importer/PdfUtil.h"

#include "FifoTrap.h"
#include "SpdlogCapture.h"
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

#include <thread>

#include <signal.h>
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
    void toolGetsPageLimitAndOperandPaths();
    void textFileIsOwnerOnly();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void fifoSwappedInAfterTheCheckIsNotRead();
    void longRecordIsCut();
    void endlessTextIsCutAndTheToolStopped();
    void leftoversAreRemoved();
    void cancelKillsTheTool();
    void readerWorksOffItsThread();

private:
    QTemporaryDir dir;
    QString recordPath;
    // The text folder of reads that take the default: inside a temporary HOME.
    std::unique_ptr<TestSupport::TempHome> home;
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
    home.reset(new TestSupport::TempHome());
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
                                           textDir.path());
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
                                           textDir.path());
    QVERIFY(text.isEmpty());
    QCOMPARE(entries(textDir.path()), QStringList());
    QVERIFY(DevuRezudSysMgmtService(recordPath).parsePdf().isEmpty());
}

void TestPdfUtil::standInHangsAndIsStopped()
{
    TestSupport::StandInBin bin;
    // Leaves part of a file behind, then never ends.
    bin.add(QStringLiteral("pdftotext"), QStringLiteral("printf '被询问人张三' > \"$4\"\nexec sleep 60"));
    QTemporaryDir textDir;
    QElapsedTimer timer;
    timer.start();
    const QString text =
        PdfUtil::readText(recordPath, QStringLiteral("pdftotext"), 300, textDir.path());
    QVERIFY2(timer.elapsed() < 10000, "the tool was not stopped at its time-out");
    QVERIFY(text.isEmpty());
    QCOMPARE(entries(textDir.path()), QStringList());
}

void TestPdfUtil::standInTextEndsAtNul()
{
    TestSupport::StandInBin bin;
    bin.add(QStringLiteral("pdftotext"), QStringLiteral("printf '被询问人张三\\000性别男' > \"$4\""));
    QTemporaryDir textDir;
    const QString text = PdfUtil::readText(recordPath, QStringLiteral("pdftotext"), PdfUtil::PDFTOTEXT_TIMEOUT_MS,
                                           textDir.path());
    QCOMPARE(text, QStringLiteral("被询问人张三"));
    QCOMPARE(entries(textDir.path()), QStringList());
}

// The tool is asked for one page past the limit, then gets the PDF as the
// descriptor this program opened (an operand that cannot pass for an option,
// whatever the file's name), then a text file of a random name in the user's
// own temporary folder (owner-only), never in the shared /tmp.
void TestPdfUtil::toolGetsPageLimitAndOperandPaths()
{
    TestSupport::StandInBin bin;
    const QString argsFile = dir.filePath(QStringLiteral("args.txt"));
    const QString headFile = dir.filePath(QStringLiteral("head.txt"));
    bin.add(QStringLiteral("pdftotext"),
            QStringLiteral("printf '%s\\n' \"$#\" \"$@\" > '") + argsFile
                + QStringLiteral("'\nhead -c 5 \"$3\" > '") + headFile
                + QStringLiteral("'\nprintf 'text' > \"$4\""));

    const QString odd = QStringLiteral("-a b;'c'.pdf");
    QFile::remove(dir.filePath(odd));
    QVERIFY(QFile::copy(recordPath, dir.filePath(odd)));
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString text = PdfUtil::readText(odd);
    QDir::setCurrent(oldCurrent);
    QCOMPARE(text, QStringLiteral("text"));

    QFile file(argsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(args.mid(0, 3), QStringList({QStringLiteral("4"), QStringLiteral("-l"),
                                          QString::number(PdfUtil::MAX_PAGES + 1)}));
    QVERIFY2(QRegularExpression(QStringLiteral("^/dev/fd/[0-9]+$")).match(args.value(3)).hasMatch(),
             qPrintable(args.value(3)));
    QFile head(headFile);
    QVERIFY(head.open(QIODevice::ReadOnly));
    QCOMPARE(head.readAll(), QByteArray("%PDF-")); // the record, read through the descriptor
    const QString textPath = args.value(4);
    const QString folder = home->path() + QLatin1String(AppPaths::TEMP_DIR);
    QVERIFY2(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(folder)
                                + QStringLiteral("/velmora-pdf-text-[0-9a-f]{32}\\.txt$"))
                 .match(textPath)
                 .hasMatch(),
             qPrintable(textPath));
    QVERIFY(!QFile::exists(textPath));
    // Owner, group and other bits: the owner's only.
    QCOMPARE(int(QFileInfo(folder).permissions()) & 0x7077, 0x7000);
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
            QStringLiteral("{ stat -c %a \"$4\" || echo missing; } >> '%1' 2>/dev/null\n'%2' \"$@\"\n"
                           "stat -c %a \"$4\" >> '%1'")
                .arg(modes, real));
    QTemporaryDir textDir;
    const mode_t previous = ::umask(022);
    const QString text = PdfUtil::readText(recordPath, QStringLiteral("pdftotext"), PdfUtil::PDFTOTEXT_TIMEOUT_MS,
                                           textDir.path());
    ::umask(previous);
    QVERIFY(text.contains(QStringLiteral("被询问人")));
    QFile file(modes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("600\n600\n"));
    QCOMPARE(entries(textDir.path()), QStringList());
}

// A FIFO (or a folder) chosen as the record is refused without being opened:
// the tool never runs, so nothing waits on a writer that may never come.
void TestPdfUtil::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("fifo") << true;
    QTest::newRow("folder") << false;
}

void TestPdfUtil::onlyRegularFilesAreRead()
{
    QFETCH(bool, fifo);
    TestSupport::StandInBin bin;
    const QString ran = dir.filePath(QStringLiteral("ran.txt"));
    QFile::remove(ran);
    bin.add(QStringLiteral("pdftotext"), QStringLiteral("touch '%1'\ncat \"$3\" > \"$4\"").arg(ran));
    TestSupport::FifoTrap trap(QStringLiteral("record.pdf"));
    QVERIFY(trap.isReady());
    QTemporaryDir folder;
    const QString path = fifo ? trap.path() : folder.path();

    const PdfUtil::Text text = PdfUtil::read(path);
    QCOMPARE(int(text.status), int(PdfUtil::Status::NotRegularFile));
    QVERIFY(text.text.isEmpty());
    QVERIFY(!trap.wasOpened());
    QVERIFY(!QFile::exists(ran));
}

// The record is swapped for a FIFO after it was checked, as the tool starts
// (the stand-in does the swap, then runs the real tool): the tool still
// reads the regular file that was checked and opened, never the FIFO, so
// nothing waits for a writer and the fields are read.
void TestPdfUtil::fifoSwappedInAfterTheCheckIsNotRead()
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("swapped.pdf"));
    QVERIFY(QFile::copy(recordPath, path));
    TestSupport::StandInBin bin;
    bin.add(QStringLiteral("pdftotext"),
            QStringLiteral("rm -f '%1'\nmkfifo '%1'\nexec '%2' \"$@\"").arg(path, real));

    const PdfUtil::Text text = PdfUtil::read(path);
    QCOMPARE(int(text.status), int(PdfUtil::Status::Read));
    QVERIFY(text.text.contains(QStringLiteral("被询问人")));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode)); // the swap did happen
}

// A record longer than the page limit: the tool is asked for one page more,
// the text ends with the last page allowed, and the cut is said (in the
// result and in the log). The fields of its first page are still there.
void TestPdfUtil::longRecordIsCut()
{
    QList<QStringList> pages{RECORD.first()};
    for (int page = 2; page <= PdfUtil::MAX_PAGES + 30; ++page)
        pages.append(QStringList{QStringLiteral("第%1页").arg(page)});
    const QString longPath = dir.filePath(QStringLiteral("long.pdf"));
    QVERIFY(writePdf(longPath, pages));

    TestSupport::SpdlogCapture log;
    const PdfUtil::Text text = PdfUtil::read(longPath);
    QCOMPARE(int(text.status), int(PdfUtil::Status::Read));
    QVERIFY(text.cut);
    QCOMPARE(text.text.count(QLatin1Char('\f')), PdfUtil::MAX_PAGES);
    QVERIFY(text.text.contains(QStringLiteral("第%1页").arg(PdfUtil::MAX_PAGES)));
    QVERIFY(!text.text.contains(QStringLiteral("第%1页").arg(PdfUtil::MAX_PAGES + 1)));
    QVERIFY(log.lines().filter(QStringLiteral("only its start is read")).size() == 1);
    const QMap<QString, QVariant> fields = DevuRezudSysMgmtService(longPath).parsePdf();
    QCOMPARE(fields.value(QStringLiteral("被询问人")).toString(), QStringLiteral("张三"));

    // Exactly at the limit nothing is cut.
    pages = pages.mid(0, PdfUtil::MAX_PAGES);
    QVERIFY(writePdf(longPath, pages));
    const PdfUtil::Text whole = PdfUtil::read(longPath);
    QVERIFY(!whole.cut);
    QCOMPARE(whole.text.count(QLatin1Char('\f')), PdfUtil::MAX_PAGES);
}

// A tool that writes without end is stopped once its file passes the text
// limit (long before its time-out); the start of its text is read.
void TestPdfUtil::endlessTextIsCutAndTheToolStopped()
{
    TestSupport::StandInBin bin;
    bin.add(QStringLiteral("pdftotext"), QStringLiteral("exec yes '被询问人张三' > \"$4\""));
    QTemporaryDir textDir;
    const int longTimeOut = 600000;
    const PdfUtil::Text text = PdfUtil::read(recordPath, nullptr, QStringLiteral("pdftotext"), longTimeOut,
                                             textDir.path());
    QCOMPARE(int(text.status), int(PdfUtil::Status::Read));
    QVERIFY(text.cut);
    QVERIFY(text.text.startsWith(QStringLiteral("被询问人张三\n")));
    QVERIFY(text.text.toUtf8().size() <= PdfUtil::MAX_TEXT_BYTES);
    QVERIFY(text.text.toUtf8().size() > PdfUtil::MAX_TEXT_BYTES - 100);
    QVERIFY(!text.text.contains(QChar::ReplacementCharacter)); // cut on a character boundary
    QCOMPARE(entries(textDir.path()), QStringList());
}

// Text files left by a program that was killed are deleted by the next
// read; other files in the folder stay.
void TestPdfUtil::leftoversAreRemoved()
{
    TestSupport::StandInBin bin;
    bin.add(QStringLiteral("pdftotext"), QStringLiteral("printf 'text' > \"$4\""));
    QTemporaryDir textDir;
    for (const QString& name : {QStringLiteral("velmora-pdf-text-0123456789abcdef0123456789abcdef.txt"),
                                QStringLiteral("notes.txt")}) {
        QFile file(textDir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("被询问人");
    }
    QCOMPARE(PdfUtil::readText(recordPath, QStringLiteral("pdftotext"), PdfUtil::PDFTOTEXT_TIMEOUT_MS, textDir.path()),
             QStringLiteral("text"));
    QCOMPARE(entries(textDir.path()), QStringList{QStringLiteral("notes.txt")});
}

// Setting the cancel flag kills the running tool at once and deletes its file.
void TestPdfUtil::cancelKillsTheTool()
{
    TestSupport::StandInBin bin;
    const QString pidFile = dir.filePath(QStringLiteral("tool.pid"));
    QFile::remove(pidFile);
    bin.add(QStringLiteral("pdftotext"),
            QStringLiteral("printf 'part' > \"$4\"\necho $$ > '%1.tmp'\nmv '%1.tmp' '%1'\nexec sleep 60").arg(pidFile));
    QTemporaryDir textDir;
    std::atomic_bool cancel{false};
    PdfUtil::Text text;
    std::thread reader([&] {
        text = PdfUtil::read(recordPath, &cancel, QStringLiteral("pdftotext"), PdfUtil::PDFTOTEXT_TIMEOUT_MS,
                             textDir.path());
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 20000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
    QVERIFY(pid > 0);
    cancel = true;
    reader.join();
    QCOMPARE(int(text.status), int(PdfUtil::Status::Cancelled));
    QVERIFY(text.text.isEmpty());
    QCOMPARE(::kill(pid, 0), -1); // gone (and reaped)
    QCOMPARE(entries(textDir.path()), QStringList());
}

// The reader returns at once and hands the fields back on its own thread;
// the end of the program stops a read still running (killing the tool), and
// no result comes from it.
void TestPdfUtil::readerWorksOffItsThread()
{
    qRegisterMetaType<InterviewRecordReader::Result>();
    const QString pidFile = dir.filePath(QStringLiteral("reader.pid"));
    QFile::remove(pidFile);
    QTemporaryDir textDir;
    TestSupport::StandInBin bin;
    const QString hanging =
        bin.add(QStringLiteral("hanging-tool"),
                QStringLiteral("echo $$ > '%1.tmp'\nmv '%1.tmp' '%1'\nexec sleep 60").arg(pidFile));

    InterviewRecordReader stuck(nullptr, hanging, textDir.path());
    QSignalSpy stuckDone(&stuck, &InterviewRecordReader::finished);
    stuck.read(recordPath);
    QVERIFY(stuck.isReading());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 20000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
    QVERIFY(pid > 0);
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    QVERIFY(!stuck.isReading());
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(entries(textDir.path()), QStringList());

    InterviewRecordReader reader(nullptr, QStringLiteral("pdftotext"), textDir.path());
    QSignalSpy done(&reader, &InterviewRecordReader::finished);
    reader.read(recordPath);
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 30000);
    const auto result = done.first().first().value<InterviewRecordReader::Result>();
    QCOMPARE(int(result.status), int(PdfUtil::Status::Read));
    QVERIFY(!result.cut);
    QCOMPARE(result.fields.value(QStringLiteral("被询问人")).toString(), QStringLiteral("张三"));
    QVERIFY(!reader.isReading());
    QCOMPARE(stuckDone.size(), 0);
}

QTEST_MAIN(TestPdfUtil)
#include "tst_pdf_util.moc"
