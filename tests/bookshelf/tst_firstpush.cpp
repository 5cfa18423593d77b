// A new book's first push against the service double, where this computer cannot keep what
// the push made: the answer's details refused at their COMMIT, a real full disk (a small
// file system mounted over the user's book folder), the program killed (kill -9) after the
// answer came and before the details were stored, and the push's mark refused. Whatever
// happens, the book becomes one cloud book: after a restart and 云端同步 the service holds
// one cloud book with the book's texts and the user's folder one book file. A push whose
// mark cannot be stored is not sent and says why.
//
// The executable runs in a mount namespace of its own (entered at its start, with a user
// namespace of its own when not run as root), so it can mount the small file systems. The
// killed program is this executable started with GV_FIRSTPUSH_CHILD set.
#include "books/onesubsection.h"
#include "bookshelf/booklistwidget.h"
#include "catalogue/cataloguewidget.h"
#include "service/cloudmanager.h"
#include "store/transutil.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/catalogue/cataloguetest.h"
#include "tests/service/servicetest.h"

#include <QApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QTest>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ShelfTest;

namespace {

const QString NAME = QStringLiteral("初次上传之书");
// The text of the book's chapter number index (from 0).
QString textOf(int index)
{
    return QStringLiteral("第%1章的正文").arg(index + 1);
}
const QString DISK_FULL = QStringLiteral("database or disk is full");

// Why this process cannot mount file systems; empty when it can.
QString g_noMounts;

// The fullDisk rows: the book's chapters, and the kilobytes left free on the disk. The larger
// the book, the larger its push's mark and the answer's: each size meets the full disk at
// another write over these steps.
const QList<std::pair<int, QList<int>>> FULL_DISK_ROWS{
    {2, {0, 4, 8, 12}},
    {40, {0, 8, 12, 16, 20}},
    {120, {8, 16, 20, 28, 32, 36, 40}},
};

// The fullDisk rows passed, and the failures their first pushes met (each line's text up to
// its comma; empty for none).
int g_fullDiskRows = 0;
QSet<QString> g_fullDiskFailures;

bool writeFile(const char* path, const QByteArray& bytes)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

// Enters a mount namespace of this process's own, where mounts are private; as another user
// than root, with a user namespace in which this user is root. Called before any thread.
void enterOwnMounts()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        g_noMounts = QStringLiteral("unshare: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (uid != 0
        && (!writeFile("/proc/self/setgroups", "deny")
            || !writeFile("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1")
            || !writeFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))) {
        g_noMounts = QStringLiteral("the user namespace's maps could not be written");
        return;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_noMounts = QStringLiteral("mount --make-rprivate /: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

// Bytes free for files on the file system of path.
qint64 freeBytes(const QString& path)
{
    struct statvfs figures {};
    return ::statvfs(QFile::encodeName(path).constData(), &figures) == 0
               ? qint64(figures.f_bavail) * qint64(figures.f_frsize)
               : -1;
}

// While alive, the transaction that stores a cloud id above 0 as the book's "yunId" fails at
// its COMMIT with every statement done, as on a full disk: the row breaks a deferred foreign
// key, which only the commit checks. Only the calling thread's connection checks foreign
// keys: the GUI thread's, where the push's answer is stored. Made and dropped outside a
// transaction.
class DetailsCommitFault
{
public:
    explicit DetailsCommitFault(const QString& file)
        : file(file)
    {
        foreignKeys(true);
        rawSql(file, {QStringLiteral("create table commitFaultKey(id integer primary key)"),
                      QStringLiteral("create table commitFaultRef(key integer references commitFaultKey(id) "
                                     "deferrable initially deferred)"),
                      QStringLiteral("create trigger failingDetails after update on GvBookMsg when new.name = 'yunId' "
                                     "and cast(new.value as integer) > 0 begin insert into commitFaultRef values (1); end")});
    }
    ~DetailsCommitFault()
    {
        rawSql(file, {QStringLiteral("drop trigger failingDetails"), QStringLiteral("drop table commitFaultRef"),
                      QStringLiteral("drop table commitFaultKey")});
        foreignKeys(false);
    }
    Q_DISABLE_COPY_MOVE(DetailsCommitFault)

private:
    void foreignKeys(bool on) const
    {
        QSqlQuery(DBUtil::getDatabase(file)).exec(QStringLiteral("PRAGMA foreign_keys=%1").arg(on ? 1 : 0));
    }

    const QString file;
};

// While alive, every write of the push's mark (book message "unansweredPush") is refused.
class MarkWriteFault
{
public:
    explicit MarkWriteFault(const QString& file)
        : file(file)
    {
        for (const char* kind : {"insert", "update"}) {
            rawSql(file, QStringLiteral("create trigger failingMark%1 before %1 on GvBookMsg when new.name = "
                                        "'unansweredPush' begin select raise(abort, 'injected failure'); end")
                             .arg(QLatin1String(kind)));
        }
    }
    ~MarkWriteFault()
    {
        rawSql(file, {QStringLiteral("drop trigger failingMarkinsert"), QStringLiteral("drop trigger failingMarkupdate")});
    }
    Q_DISABLE_COPY_MOVE(MarkWriteFault)

private:
    const QString file;
};

int requestsTo(const ServiceDouble& service, const QString& path)
{
    return int(std::count_if(service.requests.cbegin(), service.requests.cend(),
                             [&path](const DoubleRequest& request) { return request.path.endsWith(path); }));
}

// Whether the main thread of the process waits in the kernel for a lock (a mutex another
// thread holds), rather than for events.
bool waitsForALock(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    bool number = false;
    const long call = QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).toLong(&number);
    return number && call == SYS_futex;
}

// Whether the file remembers a push (its mark holds records).
bool remembered(const QString& file)
{
    return QJsonDocument::fromJson(fileMsg(file, QStringLiteral("unansweredPush")).toUtf8()).isObject();
}

// The program's side of kill -9 (GV_FIRSTPUSH_CHILD is "file|user|token"): pushes the
// book, and once the push's mark is in the file another thread of it takes the file's
// writer lock and keeps it, so the answer's details wait for it until the test kills this.
int runPushChild()
{
    const QStringList args = qEnvironmentVariable("GV_FIRSTPUSH_CHILD").split(QLatin1Char('|'));
    const QString file = args.value(0);
    CloudUtil::initDefault(QCoreApplication::instance());
    PanelTest::signIn(args.value(1).toLongLong(), true, args.value(2));
    const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(file));
    if (!book) {
        return 3;
    }
    CloudManager::syncCloudBook(book, false, true, false, CloudManager::SyncCompletion());
    // The mark is in the file before the push goes out; the answer comes once the test lets
    // the service give it.
    if (!QTest::qWaitFor([&file] { return remembered(file); }, 20000)) {
        return 4;
    }
    QThread* holder = QThread::create([&book] {
        TransUtil::writerLock(book->getMaster().file).lock();
        std::printf("holding\n");
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    });
    holder->start();
    return QCoreApplication::exec();
}

} // namespace

class TestFirstPush : public QObject
{
    Q_OBJECT

private:
    ServiceDouble service;
    qint64 user = 0;
    QString token;
    QWidget* host = nullptr;
    // The small file system over the user's book folder, when one is mounted.
    bool mounted = false;

    QString folder() const { return QFileInfo(BookManager::getCanNewBookPath(user)).absolutePath(); }

    // The book files of the user's folder (not those in the recycle bin).
    QStringList bookFiles() const
    {
        return QDir(folder()).entryList({QStringLiteral("*.gvb")}, QDir::Files);
    }

    // Chapters of the book made last.
    int chapterCount = 0;

    // The book with that many chapters in its first volume, each holding its text (textOf);
    // closed again, so the shelf opens the only copy; its file's path.
    QString makeBook(int chapters = 2)
    {
        chapterCount = chapters;
        QSharedPointer<OneBook> book =
            BookManager::createOneBook(NAME, user, QImage(), QString(), true, 0, QString(), QString());
        if (!book || !book->setPullUnfinished(false)) {
            return QString();
        }
        const QSharedPointer<OneSubsection> volume =
            book->insertSubsectionToNext(0, QStringLiteral("第一卷"), 0, QDateTime());
        for (int i = 0; i < chapters; ++i) {
            const QSharedPointer<OneChapter> chapter = volume->insertChapterToNext(
                i - 1, QStringLiteral("第%1章").arg(i + 1), 0, QString(), QDateTime(), QDateTime());
            if (!chapter || !chapter->setText(textOf(i), QVariant(), QDateTime::currentDateTime())) {
                return QString();
            }
        }
        const QString path = book->getFile()->fileName();
        BookManager::closeBook(book);
        return path;
    }

    // The shown bookshelf of a new start of the program: nothing of the books kept in memory.
    // Each file closes once the work the old shelf and its panels started on it is done.
    BookListWidget* restart()
    {
        delete host;
        for (const QString& name : QDir(folder()).entryList(QDir::Files)) {
            if (!BookWork::closeWhenIdle(QDir(folder()).filePath(name))) {
                return nullptr;
            }
        }
        host = PanelTest::newHost(QSize(900, 700));
        return newShelf(host);
    }

    static QSharedPointer<OneBook> shelfBook(BookListWidget* page) { return ShelfTest::shelfBook(page, NAME); }

    // "上传至云端" from the book's menu on the shelf; returns once the push ended.
    static bool pushFromMenu(BookListWidget* page)
    {
        const QSharedPointer<OneBook> book = shelfBook(page);
        if (!book) {
            return false;
        }
        select(page, int(shownNames(*page).indexOf(NAME)));
        page->onUploadBookMenu();
        return QTest::qWaitFor([&book] { return !book->getItemData().busy; }, 20000);
    }

    // "上传" of the book's catalogue panel (in a writing page); returns once the push ended.
    bool pushFromCatalogue(BookListWidget* page)
    {
        const QSharedPointer<OneBook> book = shelfBook(page);
        if (!book) {
            return false;
        }
        auto* panelHost = PanelTest::newHost(QSize(300, 640));
        new QVBoxLayout(panelHost);
        auto* panel = new CatalogueWidget(panelHost, book);
        panelHost->layout()->addWidget(panel);
        panel->show();
        const bool pushed = PanelTest::loaded(panel) && (panel->uploadBook(), true)
                            && QTest::qWaitFor([&book] { return !book->getItemData().busy; }, 20000);
        delete panelHost;
        return pushed;
    }

    // The service's texts of the cloud book, as "chapter=md5" lines of its normal volumes.
    QStringList cloudTexts(qint64 cloudId)
    {
        QStringList lines;
        for (const CloudVolumeCopy& volume : service.state().cloud.books.value(cloudId).volumes) {
            if (volume.id > 0) {
                for (const CloudChapterCopy& chapter : volume.chapters) {
                    lines << chapter.name + QLatin1Char('=') + chapter.md5;
                }
            }
        }
        return lines;
    }

    // The book after a restart and 云端同步 (then pushed again): one cloud book, the book's
    // own, holding its texts; one book file; nothing failed.
    void oneCloudBookAfterRestart()
    {
        BookListWidget* page = restart();
        QVERIFY(page);
        QVERIFY(runSync(page));
        QCOMPARE(service.state().cloud.books.size(), 1);
        QCOMPARE(bookFiles().size(), 1);
        QCOMPARE(shownNames(*page), QStringList{NAME});
        const QSharedPointer<OneBook> book = shelfBook(page);
        QVERIFY(book);
        QVERIFY2(book->getItemData().errorText.isEmpty(), qPrintable(book->getItemData().errorText));
        const qint64 cloudId = service.state().cloud.books.firstKey();
        QCOMPARE(book->getYunId(), cloudId);
        QCOMPARE(fileMsg(book->getFile()->fileName(), QStringLiteral("yunId")).toLongLong(), cloudId);
        QStringList texts;
        for (int i = 0; i < chapterCount; ++i) {
            texts << QStringLiteral("第%1章=%2").arg(i + 1).arg(md5Of(textOf(i)));
        }
        QCOMPARE(cloudTexts(cloudId), texts);
        // And once more: nothing new goes up, nothing is made twice.
        QVERIFY(pushFromMenu(page));
        QVERIFY(book->getItemData().errorText.isEmpty());
        QCOMPARE(service.state().cloud.books.size(), 1);
        QCOMPARE(bookFiles().size(), 1);
    }

    // Mounts a file system of that size over the user's empty book folder.
    bool mountSmallDisk(int kilobytes)
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        if (!QDir().mkpath(folder())
            || ::mount("tmpfs", QFile::encodeName(folder()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.constData())
                   != 0) {
            qWarning("mount: %s", std::strerror(errno));
            return false;
        }
        mounted = true;
        return true;
    }

    // Fills the folder's file system until kilobytes are left free.
    bool fillUpTo(int kilobytes)
    {
        const qint64 fill = freeBytes(folder()) - qint64(kilobytes) * 1024;
        QFile filler(QDir(folder()).filePath(QStringLiteral("filler")));
        if (fill < 0 || !filler.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return false;
        }
        const QByteArray block(4096, 'x');
        for (qint64 left = fill; left > 0; left -= block.size()) {
            if (filler.write(block.constData(), qMin<qint64>(left, block.size())) < 0) {
                return false;
            }
        }
        filler.close();
        return freeBytes(folder()) == qint64(kilobytes) * 1024;
    }

    // The rows of the fullDisk test functions for a book of that many chapters.
    static void fullDiskRows(int chapters)
    {
        QTest::addColumn<int>("chapters");
        QTest::addColumn<int>("free"); // kilobytes left free
        for (const auto& [rowChapters, frees] : FULL_DISK_ROWS) {
            if (rowChapters == chapters) {
                for (const int free : frees) {
                    QTest::addRow("%d chapters, %d KB free", chapters, free) << chapters << free;
                }
            }
        }
    }

    // A row of the fullDisk test functions.
    void fullDisk()
    {
        QFETCH(int, chapters);
        QFETCH(int, free);
        QVERIFY2(g_noMounts.isEmpty(), qPrintable(g_noMounts));
        QVERIFY(mountSmallDisk(4096));
        const QString path = makeBook(chapters);
        QVERIFY(!path.isEmpty());
        BookListWidget* page = newShelf(host);
        QVERIFY(page);
        QCOMPARE(shelfBook(page)->getFile()->fileName(), path);
        QVERIFY(fillUpTo(free));

        // After each step: no second cloud book, no second book file, the book's cloud id in
        // memory as in the file; where it has none, the push failed and said the disk was
        // full; a push refused for its mark sent nothing.
        int sent = 0;
        const auto pushedOnce = [&](const char* step) {
            const QSharedPointer<OneBook> book = shelfBook(page);
            QVERIFY2(book, step);
            QVERIFY2(service.state().cloud.books.size() <= 1, step);
            QVERIFY2(bookFiles().size() == 1, qPrintable(QStringLiteral("%1: %2").arg(step, bookFiles().join(' '))));
            const QString errorText = book->getItemData().errorText;
            const qint64 stored = fileMsg(path, QStringLiteral("yunId")).toLongLong();
            QCOMPARE(book->getYunId(), stored);
            if (stored <= 0) {
                QVERIFY2(errorText.contains(DISK_FULL), qPrintable(QStringLiteral("%1: %2").arg(step, errorText)));
            }
            const int sentNow = requestsTo(service, QStringLiteral("uploadMsg"));
            if (errorText.startsWith(QStringLiteral("● 保存上传记录失败，"))) {
                QVERIFY2(errorText.contains(DISK_FULL), qPrintable(errorText));
                QVERIFY2(sentNow == sent, step);
            }
            sent = sentNow;
        };
        QVERIFY(pushFromMenu(page));
        pushedOnce("the first push");
        if (QTest::currentTestFailed()) {
            return;
        }
        g_fullDiskFailures.insert(shelfBook(page)->getItemData().errorText.section(QChar(0xff0c), 0, 0));
        QVERIFY(pushFromMenu(page));
        pushedOnce("the next push");
        if (QTest::currentTestFailed()) {
            return;
        }
        page = restart();
        QVERIFY(page);
        QVERIFY(runSync(page));
        pushedOnce("云端同步 after a restart");
        if (QTest::currentTestFailed()) {
            return;
        }

        QVERIFY(QFile::remove(QDir(folder()).filePath(QStringLiteral("filler"))));
        oneCloudBookAfterRestart();
        ++g_fullDiskRows;
    }

private slots:
    void initTestCase()
    {
        useTestKey();
        qputenv("GAVRO_SYNC_PAUSE_MS", "0");
        qputenv("GAVRO_SERVICE_TIMEOUT_MS", "5000");
        QVERIFY(startService(service));
        user = service.state().addUser(QStringLiteral("firstpush@gavro.test"), QStringLiteral("pw"));
        service.state().setMembership(user, 3600000);
    }
    void init()
    {
        token = service.state().issueToken(user);
        PanelTest::signIn(user, true, token);
        host = PanelTest::newHost(QSize(900, 700));
        service.requests.clear();
    }
    // Together the fullDisk rows meet a full disk at each write of the push: its mark, its
    // details and the cloud ids of its volumes and chapters.
    void cleanupTestCase()
    {
        int allRows = 0;
        for (const auto& [chapters, frees] : FULL_DISK_ROWS) {
            allRows += int(frees.size());
        }
        if (g_fullDiskRows == allRows) {
            QCOMPARE(g_fullDiskFailures, (QSet<QString>{QStringLiteral("● 保存上传记录失败"),
                                                         QStringLiteral("● 保存云端书籍信息失败"),
                                                         QStringLiteral("● 保存同步信息失败")}));
        }
    }
    void cleanup()
    {
        delete host;
        host = nullptr;
        emptyBookFolder(folder());
        if (mounted) {
            QCOMPARE(::umount2(QFile::encodeName(folder()).constData(), MNT_DETACH), 0);
            mounted = false;
        }
        service.state().cloud.books.clear();
        service.clearFaults();
        CloudUtil::logout();
    }

    // The answer's details (the cloud id first) refused at their COMMIT: the push fails and
    // says so, with the reason; the book, in memory as in its file, has no cloud id, and
    // its push stays remembered. After a restart 云端同步 takes the cloud book over instead
    // of pulling it back as a second book and pushing the book as a second cloud book.
    void detailsCommitRefused_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("上传至云端 on the shelf") << QStringLiteral("menu");
        QTest::newRow("上传 of the catalogue") << QStringLiteral("catalogue");
        QTest::newRow("云端同步") << QStringLiteral("sync");
    }
    void detailsCommitRefused()
    {
        QFETCH(QString, from);
        const QString path = makeBook();
        QVERIFY(!path.isEmpty());
        BookListWidget* page = newShelf(host);
        QVERIFY(page);
        const QSharedPointer<OneBook> book = shelfBook(page);
        QVERIFY(book);
        QCOMPARE(book->getFile()->fileName(), path);
        ShellTest::ToastWatcher shown;
        {
            const DetailsCommitFault fault(path);
            QVERIFY(from == QStringLiteral("menu")        ? pushFromMenu(page)
                    : from == QStringLiteral("catalogue") ? pushFromCatalogue(page)
                                                          : runSync(page));
        }
        // As the push left the book, in memory and in its file; and what it said (its notice
        // comes with the announcement of the job's end).
        const QString notice = QStringLiteral("书籍《%1》上传云端失败\n● 保存云端书籍信息失败，FOREIGN KEY").arg(NAME);
        QStringList notices;
        const auto noticeShown = [&] {
            notices.clear();
            for (const QString& text : std::as_const(shown.texts)) {
                notices << QTextDocumentFragment::fromHtml(text).toPlainText();
            }
            return std::any_of(notices.cbegin(), notices.cend(),
                               [&notice](const QString& shownText) { return shownText.startsWith(notice); });
        };
        const bool told = QTest::qWaitFor(noticeShown, 5000);
        const qsizetype cloudBooks = service.state().cloud.books.size();
        const QString errorText = book->getItemData().errorText;
        const qint64 heldId = book->getYunId();
        const qint64 storedId = fileMsg(path, QStringLiteral("yunId")).toLongLong();
        const bool pushRemembered = remembered(path);
        const int texts = requestsTo(service, QStringLiteral("uploadUserChap"));

        // A restart and 云端同步: one cloud book and one book file.
        oneCloudBookAfterRestart();
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(cloudBooks, 1);
        // The details write is the push's failure, told as one, with its reason.
        QVERIFY2(errorText.startsWith(QStringLiteral("● 保存云端书籍信息失败，FOREIGN KEY constraint failed")),
                 qPrintable(errorText));
        QVERIFY2(told, qPrintable(notices.join(QLatin1Char('|'))));
        // No cloud id, in memory as in the file; the push remembered; it stopped there.
        QCOMPARE(heldId, 0);
        QCOMPARE(storedId, 0);
        QVERIFY(pushRemembered);
        QCOMPARE(texts, 0);
    }

    // On a small file system filled up to a few kilobytes: each push, the next one in the
    // same session, and a restart with 云端同步 while the disk is still full make at most one
    // cloud book and no second book file, and a push that fails for the disk says why. Once
    // space is freed, a restart and 云端同步 leave one cloud book, the book's own, with its
    // texts, and one book file. A test function takes the rows of one book size: the time
    // limit of a test function holds for all its rows together.
    void fullDiskSmallBook_data() { fullDiskRows(2); }
    void fullDiskSmallBook() { fullDisk(); }
    void fullDiskMediumBook_data() { fullDiskRows(40); }
    void fullDiskMediumBook() { fullDisk(); }
    void fullDiskLargeBook_data() { fullDiskRows(120); }
    void fullDiskLargeBook() { fullDisk(); }
    // A push whose mark cannot be stored is not sent: the service makes nothing, and the
    // push's failure names why. Once the mark can be stored, the book goes up once.
    void markNotStored_data()
    {
        QTest::addColumn<bool>("inCloud"); // the book's first push, or a push of a new chapter
        QTest::newRow("a new book") << false;
        QTest::newRow("a new chapter of a cloud book") << true;
    }
    void markNotStored()
    {
        QFETCH(bool, inCloud);
        const QString path = makeBook();
        QVERIFY(!path.isEmpty());
        BookListWidget* page = newShelf(host);
        QVERIFY(page);
        const QSharedPointer<OneBook> book = shelfBook(page);
        QVERIFY(book);
        if (inCloud) {
            QVERIFY(pushFromMenu(page));
            QVERIFY(book->getItemData().errorText.isEmpty());
            const QSharedPointer<OneSubsection> volume = book->getCacheSubs(false).value(1);
            QVERIFY(volume && volume->row().name() == QStringLiteral("第一卷"));
            QVERIFY(volume->insertChapterToNext(1, QStringLiteral("第3章"), 0, QString(), QDateTime(), QDateTime()));
        }
        const qsizetype made = service.state().cloud.books.size();
        service.requests.clear();
        ShellTest::ToastWatcher shown;
        {
            const MarkWriteFault fault(path);
            QVERIFY(pushFromMenu(page));
        }
        QCOMPARE(requestsTo(service, QStringLiteral("uploadMsg")), 0);
        QCOMPARE(service.state().cloud.books.size(), made);
        const QString errorText = book->getItemData().errorText;
        QVERIFY2(errorText.startsWith(QStringLiteral("● 保存上传记录失败，injected failure")), qPrintable(errorText));
        // The failure's notice comes with the job's end, which a pool thread announced.
        QTRY_VERIFY(!shown.texts.isEmpty());
        QVERIFY(QTextDocumentFragment::fromHtml(shown.texts.constLast())
                    .toPlainText()
                    .startsWith(QStringLiteral("书籍《%1》上传云端失败\n● 保存上传记录失败，injected failure").arg(NAME)));

        QVERIFY(pushFromMenu(page));
        QVERIFY(book->getItemData().errorText.isEmpty());
        QCOMPARE(service.state().cloud.books.size(), 1);
        QCOMPARE(requestsTo(service, QStringLiteral("uploadMsg")), 1);
        QVERIFY(!remembered(path));
        if (inCloud) {
            QCOMPARE(cloudTexts(book->getYunId()).size(), 3);
        }
    }

    // The answer's details stored, the cloud ids of its volumes and chapters refused: the push
    // stays remembered with the ids the answer gave, so the next push takes those records
    // over, also one that another device of the user wrote into meanwhile (no longer as the
    // push made it), and makes none a second time.
    void cloudIdsNotStored()
    {
        const QString path = makeBook();
        QVERIFY(!path.isEmpty());
        BookListWidget* page = newShelf(host);
        QVERIFY(page);
        const QSharedPointer<OneBook> book = shelfBook(page);
        QVERIFY(book);
        rawSql(path, QStringLiteral("create trigger failingIds before update of yunId on GvChapter when new.yunId > 0 "
                                    "begin select raise(abort, 'injected failure'); end"));
        QVERIFY(pushFromMenu(page));
        rawSql(path, QStringLiteral("drop trigger failingIds"));
        QVERIFY2(book->getItemData().errorText.startsWith(QStringLiteral("● 保存同步信息失败，injected failure")),
                 qPrintable(book->getItemData().errorText));
        QCOMPARE(service.state().cloud.books.size(), 1);
        const qint64 cloudId = service.state().cloud.books.firstKey();
        QCOMPARE(book->getYunId(), cloudId);
        QVERIFY(remembered(path));
        QCOMPARE(rawSql(path, QStringLiteral("select count(*) from GvChapter where yunId > 0")), QStringList{"0"});

        // Another device pulls the cloud book and writes into its first chapter.
        const QString there = QStringLiteral("另一台电脑写的");
        CloudChapterCopy* first = nullptr;
        for (CloudVolumeCopy& volume : service.state().cloud.books[cloudId].volumes) {
            if (volume.id > 0 && !volume.chapters.isEmpty()) {
                first = &volume.chapters[0];
            }
        }
        QVERIFY(first && first->name == QStringLiteral("第1章"));
        QString error;
        QVERIFY(CloudManager::encryptText(there, &first->text, &error));
        first->md5 = md5Of(there);
        first->length = OneChapter::getChineseCount(there);
        first->textUpdatedAt = QDateTime::currentMSecsSinceEpoch() + 60000;

        QVERIFY(pushFromMenu(page));
        QCOMPARE(service.state().cloud.books.size(), 1);
        // Each chapter once: the other device's newer text stays, and this one's is not sent.
        QCOMPARE(cloudTexts(cloudId), (QStringList{QStringLiteral("第1章=") + md5Of(there),
                                                   QStringLiteral("第2章=") + md5Of(textOf(1))}));
        QCOMPARE(book->getItemData().errorText, QStringLiteral("● 服务器未接收1章的内容，这些章节未上传\n"));
        QVERIFY(!remembered(path));
    }

    // The program killed (kill -9) after the service answered the book's first push and
    // before the answer's details were stored (they wait for the file's writer lock): the
    // next push, and 云端同步 after a restart, make no second cloud book.
    void killedBeforeTheDetails()
    {
        const QString path = makeBook();
        QVERIFY(!path.isEmpty());
        DBUtil::removeDatabase(path);
        Fault held = Fault::hold();
        held.times = 1;
        service.addFault(QStringLiteral("cloud/action/uploadMsg"), held);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GV_FIRSTPUSH_CHILD"),
                           QStringList{path, QString::number(user), token}.join(QLatin1Char('|')));
        child.setProcessEnvironment(environment);
        child.setStandardErrorFile(QProcess::nullDevice());
        endWithThisProcess(child, SIGKILL);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // The push has reached the service, which made the cloud book; its answer waits.
        QTRY_COMPARE_WITH_TIMEOUT(service.state().cloud.books.size(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 20000);
        QCOMPARE(QString::fromUtf8(child.readLine()).trimmed(), QStringLiteral("holding"));
        QVERIFY(!waitsForALock(child.processId()));
        QCOMPARE(service.releaseHeld(), 1);
        // The answer reaches the program, and its details wait for the writer lock.
        QTRY_VERIFY_WITH_TIMEOUT(waitsForALock(child.processId()), 20000);
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // As the next start finds the file: no cloud id, the push remembered.
        QCOMPARE(fileMsg(path, QStringLiteral("yunId")).toLongLong(), 0);
        QVERIFY(remembered(path));
        BookListWidget* page = restart();
        QVERIFY(page);
        QVERIFY(pushFromMenu(page));
        const QSharedPointer<OneBook> book = shelfBook(page);
        QVERIFY2(book->getItemData().errorText.isEmpty(), qPrintable(book->getItemData().errorText));
        QCOMPARE(service.state().cloud.books.size(), 1);
        QCOMPARE(book->getYunId(), service.state().cloud.books.firstKey());
        oneCloudBookAfterRestart();
    }
};

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("GV_FIRSTPUSH_CHILD")) {
        enterOwnMounts();
    }
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("GV_FIRSTPUSH_CHILD")) {
        return runPushChild();
    }
    TestFirstPush test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_firstpush.moc"
