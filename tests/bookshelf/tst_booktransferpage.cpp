#include "bookshelf/booklistmodel.h"
#include "bookshelf/booklistwidget.h"
#include "bookshelf/booktransfer.h"
#include "bookshelf/latewritewidget.h"
#include "shell/basedialog.h"
#include "shell/closecheck.h"
#include "tests/books/txtpipe.h"
#include "tests/books/txttest.h"
#include "tests/books/zipentries.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/catalogue/cataloguetest.h"

#include <QLabel>
#include <QListView>
#include <QSemaphore>
#include <QStringEncoder>
#include <QTest>
#include <QThreadPool>

#include <atomic>

using namespace ShelfTest;

// The bookshelf's imports and exports as the menu runs them: the file dialog answered by a
// stand-in, the work off the GUI thread, the new books on the shelf and the result toasts.
class TestBookTransferPage : public QObject
{
    Q_OBJECT

private:
    QWidget* host = nullptr;
    QTemporaryDir work;
    // The answer of the next file dialog and the captions asked.
    QString answer;
    QStringList asked;
    // While holdBackup is set, a backup export waits at its copy to the target between these.
    std::atomic<bool> holdBackup{false};
    QSemaphore backupReached;
    QSemaphore backupGoes;

    BookListWidget* newShelf() { return ShelfTest::newShelf(host); }
    static QListView* listOf(BookListWidget* page) { return page->findChild<QListView*>(QStringLiteral("bookListView")); }
    static QSharedPointer<OneBook> selectFirst(BookListWidget* page)
    {
        QListView* view = listOf(page);
        view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        return page->selectedBook();
    }

private slots:
    void initTestCase()
    {
        useTestKey();
        PanelTest::signIn(USER, true);
        QVERIFY(!makeBook("a0", "甲", "", 30, 1).isEmpty());
        BookListWidget::setFileChooser([this](QWidget*, BookListWidget::FileAsk, const QString& caption,
                                              const QString& start, const QString&) {
            asked << caption + QLatin1Char('|') + start;
            return answer;
        });
        BookTransfer::setBeforeTargetCopy([this] {
            if (holdBackup) {
                backupReached.release();
                backupGoes.acquire();
            }
        });
    }
    void init()
    {
        host = PanelTest::newHost(QSize(900, 700));
        asked.clear();
    }
    void cleanup()
    {
        // A failed row leaves no export waiting.
        holdBackup = false;
        backupGoes.release(backupReached.available());
        backupReached.acquire(backupReached.available());
        delete host;
    }
    void cleanupTestCase()
    {
        QThreadPool::globalInstance()->waitForDone();
        BookTransfer::setBeforeTargetCopy({});
    }

    // A TXT file in any encoding the importer reads becomes a book of the shown group, on
    // the shelf at once and idle at the end.
    void importTxt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("第一章 风起\n正文内容\n");
        QTest::newRow("UTF-8") << text.toUtf8();
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QTest::newRow("UTF-16LE with mark") << QByteArray(QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(text));
        QTest::newRow("GB18030")
            << QByteArray("\xb5\xda\xd2\xbb\xd5\xc2 \xb7\xe7\xc6\xf0\n\xd5\xfd\xce\xc4\xc4\xda\xc8\xdd\n");
        // Long enough that the shelf shows the book while the import still fills it.
        QString longText = text;
        for (int c = 2; c <= 2000; ++c) {
            longText += QStringLiteral("第%1章 续\n正文\n").arg(c);
        }
        QTest::newRow("long") << longText.toUtf8();
    }
    void importTxt()
    {
        QFETCH(QByteArray, bytes);
        answer = work.filePath(QStringLiteral("%1.txt").arg(QTest::currentDataTag()));
        writeBytes(answer, bytes);
        BookListWidget* page = newShelf();
        QVERIFY(page);
        // "最近创作", which shows the latest book of every rebuild.
        auto* latest = new LateWriteWidget(host);
        page->importTxt();
        // The long book takes seconds where the build is slow (the sanitizers').
        QTRY_COMPARE_WITH_TIMEOUT(toastTexts(*page, ToastDialog::Success), QStringList{"导入TXT完成！"}, 60000);
        QCOMPARE(asked, QStringList{"选择文本文件|/"});
        QVERIFY(shownNames(*page).contains(QString::fromLatin1(QTest::currentDataTag())));
        QSharedPointer<OneBook> book;
        for (const QSharedPointer<OneBook>& shown : page->getGroups().at(0).books) {
            if (shown->getBookName() == QString::fromLatin1(QTest::currentDataTag())) {
                book = shown;
            }
        }
        QVERIFY(book);
        QVERIFY(!book->getItemData().busy);
        // The tile and "最近创作" show the imported words without a reload.
        const qint64 words = book->getAllWordCount(true);
        QVERIFY(words > 0);
        QCOMPARE(latest->findChild<QLabel*>(QStringLiteral("wordCount"))->text(), QStringLiteral("%1 字").arg(words));
        QVERIFY2(dumpBook(book).contains(QStringLiteral("第一章 风起=正文内容")), qPrintable(dumpBook(book)));
        book->deleteBook();
    }

    // From the choice of its file a TXT import holds the window open, also while the file is
    // still read and no book shows: a close gets the notice naming the book, an end asked
    // from outside the toast, once however often it is asked. Once the import is done the
    // window may close, and the end held for it comes.
    void importStillReadingHoldsTheWindow()
    {
        answer = work.filePath(QStringLiteral("慢书.txt"));
        TxtPipe pipe(answer);
        QVERIFY(pipe.isMade());
        BookListWidget* page = newShelf();
        QVERIFY(page);
        page->importTxt();
        QString notice;
        QObject answering;
        QTimer::singleShot(0, &answering, [&] {
            BaseDialog* shown = nullptr;
            QTRY_VERIFY2((shown = host->findChild<BaseDialog*>()) && shown->isVisible(), "no notice came");
            for (const QLabel* label : shown->findChildren<QLabel*>()) {
                notice += label->text();
            }
            shown->accept();
        });
        QVERIFY(!page->requireClose());
        QVERIFY2(notice.contains(QStringLiteral("书籍《慢书》正在导入TXT，请稍后...")), qPrintable(notice));
        {
            const CloseCheck::Unasked fromOutside;
            QVERIFY(!page->requireClose());
            QVERIFY(!page->requireClose());
        }
        QVERIFY(CloseCheck::endHeld());
        QCOMPARE(toastTexts(*page->window(), ToastDialog::Info),
                 QStringList{"书籍《慢书》正在导入TXT，完成后程序将自动退出"});
        QVERIFY(!shownNames(*page).contains(QStringLiteral("慢书")));

        QVERIFY2(pipe.feed(QStringLiteral("第一章 风起\n正文内容\n").toUtf8()), "the import never opened its file");
        QTRY_COMPARE_WITH_TIMEOUT(toastTexts(*page, ToastDialog::Success), QStringList{"导入TXT完成！"}, 60000);
        QVERIFY(page->requireClose());
        // No window here to close: the end asked again finds nothing to end and is let go.
        QTRY_VERIFY(!CloseCheck::endHeld());
        for (const QSharedPointer<OneBook>& shown : page->getGroups().at(0).books) {
            if (shown->getBookName() == QStringLiteral("慢书")) {
                QVERIFY2(dumpBook(shown).contains(QStringLiteral("第一章 风起=正文内容")), qPrintable(dumpBook(shown)));
                shown->deleteBook();
            }
        }
    }

    // A sound backup joins the shown group; anything else is refused with nothing added.
    void importGvb_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QString>("toast");
        QTest::newRow("sound backup") << true << "导入GVB书籍文件完成";
        QTest::newRow("text file") << false << "导入失败，错误的文件";
    }
    void importGvb()
    {
        QFETCH(bool, sound);
        QFETCH(QString, toast);
        answer = work.filePath(QStringLiteral("backup.gvb"));
        QFile::remove(answer);
        if (sound) {
            QSharedPointer<OneBook> other =
                BookManager::createOneBook(QStringLiteral("他人之书"), 99, QImage(), QStringLiteral("G"), false, 0,
                                           QString(), QString());
            QVERIFY(other);
            const QString made = other->getFile()->fileName();
            BookManager::closeBook(other);
            other.reset();
            QVERIFY(QFile::rename(made, answer));
        } else {
            writeBytes(answer, "no book");
        }
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const QStringList before = shownNames(*page);
        page->importGvb();
        const ToastDialog::Type type = sound ? ToastDialog::Success : ToastDialog::Error;
        QTRY_COMPARE(toastTexts(*page, type), QStringList{toast});
        QCOMPARE(asked, QStringList{"导入GVB书籍文件|"});
        if (sound) {
            QTRY_COMPARE(shownNames(*page).size(), before.size() + 1);
            QVERIFY(shownNames(*page).contains(QStringLiteral("他人之书")));
            for (const QSharedPointer<OneBook>& book : page->getGroups().at(0).books) {
                if (book->getBookName() == QStringLiteral("他人之书")) {
                    QCOMPARE(book->getUserId(), USER);
                    book->deleteBook();
                }
            }
        } else {
            QTest::qWait(50);
            QCOMPARE(shownNames(*page), before);
        }
    }

    // Each export of the selected book writes its file with the suffix added, ends idle
    // with its toast; the backup copy is the book file itself and never replaces a file.
    void exports_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("caption");
        QTest::newRow("TXT") << "txt" << "one" << "one.txt" << "导出TXT完成" << "导出到单个TXT|甲";
        QTest::newRow("TXT per chapter") << "txts" << "" << "甲/作品相关" << "导出TXT完成" << "导出多个TXT|";
        QTest::newRow("DOCX") << "docx" << "" << "甲/作品相关" << "导出书籍《甲》为多个DOCX完成" << "|";
        QTest::newRow("EPUB") << "epub" << "book" << "book.epub" << "导出书籍《甲》为EPUB电子书完成"
                              << "导出EPUB电子书|甲";
        QTest::newRow("backup") << "gvb" << "copy" << "copy.gvb" << "已导出书籍文件"
                                << "导出GVB书籍文件|甲" + QDate::currentDate().toString("yyyyMMdd");
    }
    void exports()
    {
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        QFETCH(QString, file);
        QFETCH(QString, toast);
        QFETCH(QString, caption);
        QTemporaryDir out;
        this->answer = out.filePath(answer);
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const QSharedPointer<OneBook> book = selectFirst(page);
        QVERIFY(book);
        const QHash<QString, std::function<void()>> run{
            {"txt", [page] { page->outputTxt(true); }}, {"txts", [page] { page->outputTxt(false); }},
            {"docx", [page] { page->outputDocx(); }},   {"epub", [page] { page->outputEpub(); }},
            {"gvb", [page] { page->outputGvb(); }}};
        run.value(kind)();
        // A document per chapter takes seconds where the build is slow (the sanitizers').
        QTRY_COMPARE_WITH_TIMEOUT(toastTexts(*page, ToastDialog::Info), QStringList{toast}, 60000);
        QCOMPARE(asked, QStringList{caption});
        QVERIFY(!book->getItemData().busy);
        QVERIFY2(QFileInfo::exists(out.filePath(file)), qPrintable(file));
        if (kind == "epub") {
            QCOMPARE(readZip(out.filePath(file)).constFirst().name, QStringLiteral("mimetype"));
        } else if (kind == "docx") {
            QVERIFY(!QDir(out.filePath("甲")).entryList({"*"}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        } else if (kind == "gvb") {
            QCOMPARE(fileBytes(out.filePath(file)), fileBytes(book->getFile()->fileName()));
            writeBytes(out.filePath(file), "keep");
            run.value(kind)();
            QTRY_COMPARE(toastTexts(*page, ToastDialog::Error).size(), 1);
            QVERIFY(toastTexts(*page, ToastDialog::Error).constFirst().startsWith("导出书籍文件失败, "));
            QCOMPARE(fileBytes(out.filePath(file)), QByteArray("keep"));
        }
    }

    // The snapshots a killed backup export left beside a book go with a page's first load;
    // the book stays as it was and on the shelf. The snapshot of a backup this run still
    // copies to its target stays, and that export ends whole.
    void leftSnapshotsGoAtFirstLoad()
    {
        QTemporaryDir out;
        answer = out.filePath(QStringLiteral("held.gvb"));
        BookListWidget* exporting = newShelf();
        QVERIFY(exporting);
        const QSharedPointer<OneBook> book = selectFirst(exporting);
        QVERIFY(book);
        const QString file = book->getFile()->fileName();
        const QByteArray bookBytes = fileBytes(file);
        const QDir folder = QFileInfo(file).dir();
        const auto snapshots = [&folder] { return folder.entryList({QStringLiteral("*.snapshot")}, QDir::Files); };
        holdBackup = true;
        exporting->outputGvb();
        QTRY_COMPARE_WITH_TIMEOUT(backupReached.available(), 1, 30000);
        const QStringList held = snapshots();
        QCOMPARE(held.size(), 1);
        // Left by killed runs: one named as exports name snapshots now, one as they did before.
        for (const char* tag : {"0f3c5e2a9b7d4c1e8a6f2b3c4d5e6f70-1", "9a8b7c6d5e4f30211203f4e5d6c7b8a9"}) {
            writeBytes(folder.filePath(QStringLiteral("%1.%2.snapshot").arg(QFileInfo(file).fileName(), tag)),
                       bookBytes);
        }

        BookListWidget* page = newShelf();
        QVERIFY(page);
        QCOMPARE(snapshots(), held);
        QCOMPARE(fileBytes(file), bookBytes);
        QVERIFY(shelfBook(page, QStringLiteral("甲")));

        backupReached.acquire();
        backupGoes.release();
        QTRY_COMPARE_WITH_TIMEOUT(toastTexts(*exporting, ToastDialog::Info), QStringList{"已导出书籍文件"},
                                  30000);
        QCOMPARE(fileBytes(answer), bookBytes);
        QCOMPARE(snapshots(), QStringList());
    }

    // A failed DOCX or EPUB export reports its failures under a heading, as rich text.
    void exportFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("heading");
        QTest::newRow("DOCX") << "docx" << "导出DOCX异常\n【作品相关】: 创建文件夹失败\n";
        QTest::newRow("EPUB") << "epub" << "导出EPUB异常\n";
    }
    void exportFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, heading);
        QTemporaryDir out;
        // The book's folder is taken by a file; the EPUB goes into a folder that is not there.
        writeBytes(out.filePath(QStringLiteral("甲")), "file");
        this->answer = kind == "docx" ? out.path() : out.filePath(QStringLiteral("missing/book"));
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const QSharedPointer<OneBook> book = selectFirst(page);
        QVERIFY(book);
        kind == "docx" ? page->outputDocx() : page->outputEpub();
        QTRY_COMPARE(toastTexts(*host, ToastDialog::Error).size(), 1);
        const QString shown = toastTexts(*host, ToastDialog::Error).constFirst();
        QVERIFY2(shown.startsWith(heading), qPrintable(shown));
        QVERIFY2(!shown.contains(QLatin1Char('<')), qPrintable(shown));
        QVERIFY(!book->getItemData().busy);
    }

    // A busy book refuses the exports that write through its status, but not the backup.
    void busyBookExportsOnlyItsBackup()
    {
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const QSharedPointer<OneBook> book = selectFirst(page);
        QVERIFY(book);
        book->updateItemData([](BookItemData& data) {
            data.busy = true;
            data.operation = QStringLiteral("拉取云端");
        });
        answer.clear();
        page->outputDocx();
        page->outputEpub();
        page->outputTxt(true);
        QCOMPARE(toastTexts(*page, ToastDialog::Error).size(), 3);
        QVERIFY(asked.isEmpty());
        page->outputGvb();
        QCOMPARE(asked.size(), 1);
        book->updateItemData([](BookItemData& data) { data.busy = false; });
    }
};

QTEST_MAIN(TestBookTransferPage)
#include "tst_booktransferpage.moc"
