// The program quitting (or logging out) while the catalogue panel waits for a pull. A
// binary of its own: once told to quit, the application ends every later nested loop at once.
#include "cataloguetest.h"
#include "paneltest.h"
#include "tests/service/servicetest.h"

#include "catalogue/cataloguewidget.h"
#include "catalogue/versions/conflictdealdialog.h"
#include "service/cloudmanager.h"

#include <QListView>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PanelTest;

class TestCatalogueQuit : public QObject
{
    Q_OBJECT
private slots:
    void pullCutShortByQuitting();
};

// The wait ends early and the flow stops; the job's later hand-over of its conflicts
// lands in memory the flow no longer needs but that is still there, and nothing shows.
void TestCatalogueQuit::pullCutShortByQuitting()
{
    qInstallMessageHandler(customMessageHandler);
    useTestKey();
    qputenv("GAVRO_SYNC_PAUSE_MS", "0");
    ServiceDouble service;
    QVERIFY(startService(service));
    const qint64 user = service.state().addUser(QStringLiteral("quit@gavro.test"), QStringLiteral("pw"));
    service.state().setMembership(user, 600000);
    signIn(user, true, service.state().issueToken(user));

    const QSharedPointer<OneBook> book =
        BookManager::createOneBook(QStringLiteral("将退之书"), user, QImage(), QString(), false, 0, "", "");
    QVERIFY(book);
    const QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).at(1)->getCacheChapters(false).at(0);
    QVERIFY(chapter->setText(QStringLiteral("原文"), QVariant(), QDateTime::currentDateTime().addDays(-1)));
    std::unique_ptr<QWidget> host(newHost(QSize(300, 600)));
    auto* panel = new CatalogueWidget(host.get(), book);
    (new QVBoxLayout(host.get()))->addWidget(panel);
    panel->show();
    QTRY_VERIFY(panel->findChild<QListView*>(QStringLiteral("chapterListView"))->model());
    panel->uploadBook();
    QTRY_VERIFY_WITH_TIMEOUT(!book->getItemData().busy, 20000);
    QVERIFY(book->getYunId() > 0);
    // Changed on both sides: the pull hands over one conflict.
    QVERIFY(chapter->setText(QStringLiteral("本地改"), QVariant(), QDateTime::currentDateTime()));
    CloudChapterCopy* stored = nullptr;
    for (CloudVolumeCopy& volume : service.state().cloud.books[book->getYunId()].volumes) {
        for (CloudChapterCopy& copy : volume.chapters) {
            stored = copy.id == chapter->row().yunId().toLongLong() ? &copy : stored;
        }
    }
    QVERIFY(stored);
    QString error;
    QVERIFY(CloudManager::encryptText(QStringLiteral("云端改"), &stored->text, &error));
    stored->md5 = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    stored->textUpdatedAt = QDateTime::currentDateTime().addSecs(60).toMSecsSinceEpoch();

    service.addFault(QStringLiteral("cloud/action/getUserBook"), Fault::delay(300));
    QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(773); });
    panel->downloadBook(false);
    // Back before the job ended.
    QVERIFY(book->getItemData().busy);
    QTRY_VERIFY_WITH_TIMEOUT(!book->getItemData().busy, 20000);
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    QVERIFY(host->findChildren<ConflictDealDialog*>().isEmpty());
    QCOMPARE(chapter->getText(), QStringLiteral("本地改"));
}

QTEST_MAIN(TestCatalogueQuit)
#include "tst_cataloguequit.moc"
