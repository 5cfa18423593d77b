/*
 * Checks conversation rows from stored chat to painted text. Chats come from a ChatManager on a
 * temporary database, go into a MessageListModel built over a caller's list, and are drawn by
 * MessageListDelegate onto a TextRecorder, whose recorded strings and colours are compared. Time
 * wording and badge geometry are tested apart, through static functions that take plain values.
 * The store is opened once and shared by the tests, so each works under its own owner ids, and the
 * profile cache is a singleton, so peers that get an entry there have ids of their own.
 */
#include "social/messagelistdelegate.h"
#include "social/messagelistmodel.h"
#include "shell/headpictures.h"
#include "shell/userlooks.h"
#include "store/cache/cachemanager.h"
#include "store/chat/chatmanager.h"
#include "tests/widgets/textrecorder.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The conversation list: its model over the page's list, and what a row shows.
class TestMessageList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void modelFollowsTheList();
    void timeText_data();
    void timeText();
    void badge_data();
    void badge();
    void rowTexts_data();
    void rowTexts();
    void paintWritesNothing();

private:
    // The texts painted for the conversation in a 300 x 60 row.
    QList<TextRecorder::Text> paintIndex(const QModelIndex& index);
    QList<TextRecorder::Text> paintRow(const QSharedPointer<OneChat>& chat);

    // Declared before the store: members are destroyed in reverse order, so the database is let go
    // before its directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<ChatManager> store;
};

void TestMessageList::initTestCase()
{
    QVERIFY(dir.isValid());
    store = std::make_unique<ChatManager>(dir.filePath(QStringLiteral("chat.db")));
}

void TestMessageList::modelFollowsTheList()
{
    // A fresh owner already has one conversation, the one with peer 0, which is why the counts
    // here start at 1.
    QList<QSharedPointer<OneChat>> list = store->chatList(1);
    MessageListModel model(list, nullptr);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0).data(Qt::UserRole).value<QSharedPointer<OneChat>>()->toUserId(), 0);
    QVERIFY(!model.index(0, 0).data(Qt::DisplayRole).isValid());
    QVERIFY(!model.index(1, 0).data(Qt::UserRole).isValid());

    // The page puts a new conversation into the list, then announces it.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    list.prepend(store->createChat(1, 20001, QStringLiteral("甲"), 0, QString()));
    QVERIFY(model.insertRows(0, 1));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 0).data(Qt::UserRole).value<QSharedPointer<OneChat>>()->toUserId(), 20001);

    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Only rows 0 and 1 exist, so a removal of two rows from row 1 reaches past the end. It is
    // refused whole, and row 1 stays.
    QVERIFY(!model.removeRows(1, 2));
    QVERIFY(model.removeRows(0, 1));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first()->toUserId(), 0);

    // Removing the row changed only the list, not the store, so reloading brings back both
    // conversations. The model must go on using the caller's list object rather than switch to
    // another.
    model.setItems(store->chatList(1));
    QCOMPARE(model.getItems(), &list);
    QCOMPARE(model.rowCount(), 2);
}

void TestMessageList::timeText_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    const QDate today(2026, 3, 2);
    QTest::newRow("earlier today") << QDateTime(today, QTime(8, 5)) << QStringLiteral("08:05");
    QTest::newRow("yesterday 23:59") << QDateTime(today.addDays(-1), QTime(23, 59)) << QStringLiteral("昨天");
    QTest::newRow("yesterday 00:00") << QDateTime(today.addDays(-1), QTime(0, 0)) << QStringLiteral("昨天");
    // Calendar days count, not elapsed hours: this is one minute before yesterday began, yet
    // already gets a date. Going back from 2 March also crosses a month end.
    QTest::newRow("two days ago") << QDateTime(today.addDays(-2), QTime(23, 59)) << QStringLiteral("2026-02-28");
}

void TestMessageList::timeText()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    // The current day is passed in, so the result does not depend on the clock.
    QCOMPARE(MessageListModel::timeText(time, QDate(2026, 3, 2)), text);
}

void TestMessageList::badge_data()
{
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<QRect>("badge");
    // A row from x 0 to 299, y 60 to 119.
    QTest::newRow("one digit") << 5 << QRect(273, 94, 16, 16);
    // The width is the text plus 10, but at least the height of 16: 5 gives 15, raised to 16, 6
    // gives exactly 16, and 21 gives 31. The right edge stays put (273 + 16 = 258 + 31 = 289), so
    // a longer count grows to the left.
    QTest::newRow("six pixels") << 6 << QRect(273, 94, 16, 16);
    QTest::newRow("three digits") << 21 << QRect(258, 94, 31, 16);
}

void TestMessageList::badge()
{
    QFETCH(int, textWidth);
    QFETCH(QRect, badge);
    QCOMPARE(MessageListDelegate::badgeRect(QRect(0, 60, 300, 60), textWidth), badge);
}

// Draws one index with a fresh delegate and returns the recorded texts in painting order. The
// index's model must outlive the call.
QList<TextRecorder::Text> TestMessageList::paintIndex(const QModelIndex& index)
{
    MessageListDelegate delegate(nullptr);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 60);
    option.palette = QApplication::palette();
    // Neither selected nor hovered, so the colours compared are those of a plain row.
    option.state = QStyle::State_Enabled;
    TextRecorder recorder(QSize(300, 60));
    QPainter painter(&recorder);
    delegate.paint(&painter, option, index);
    // Painting is finished before the texts are read, while the recorder still exists.
    painter.end();
    return recorder.texts;
}

// Builds a new model for each call, so the row reflects what the profile cache holds at that
// moment; cache entries must be saved beforehand.
QList<TextRecorder::Text> TestMessageList::paintRow(const QSharedPointer<OneChat>& chat)
{
    QList<QSharedPointer<OneChat>> list{chat};
    MessageListModel model(list, nullptr);
    return paintIndex(model.index(0, 0));
}

void TestMessageList::rowTexts_data()
{
    QTest::addColumn<qint64>("peer");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<qint64>("membershipDays"); // of a cached peer; no cache entry when 0
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("nameColor"); // invalid: the text colour
    QTest::addColumn<QString>("storedAfter");
    QTest::newRow("unknown peer") << qint64(30001) << QString() << qint64(0) << 0 << QStringLiteral("30001") << QColor()
                                  << QString();
    // Membership ended five days ago, so the name keeps the text colour, while the empty stored
    // name is still filled from the cache.
    QTest::newRow("cached name, kept") << qint64(30002) << QString() << qint64(-5) << 3 << QStringLiteral("缓存名")
                                       << QColor() << QStringLiteral("缓存名");
    QTest::newRow("member") << qint64(30003) << QStringLiteral("会员") << qint64(30) << 0 << QStringLiteral("会员")
                            << QColor(Qt::red) << QStringLiteral("会员");
    // A count above 99 is expected in full, as "120".
    QTest::newRow("notices") << qint64(0) << QStringLiteral("系统消息") << qint64(0) << 120 << QStringLiteral("系统消息")
                             << QColor() << QStringLiteral("系统消息");
}

void TestMessageList::rowTexts()
{
    QFETCH(qint64, peer);
    QFETCH(QString, storedName);
    QFETCH(qint64, membershipDays);
    QFETCH(int, unread);
    QFETCH(QString, name);
    QFETCH(QColor, nameColor);
    QFETCH(QString, storedAfter);
    if (membershipDays != 0) {
        UserDataCache user(peer, QStringLiteral("缓存名"), QString(), QString(), QString(), false,
                           QDateTime::currentDateTime().addDays(membershipDays));
        CacheManager::getInstance()->saveUserCache(user);
    }
    // Static, because the function runs once for each data row: the rows get owners 101, 102 and
    // so on, and never see each other's conversations.
    static qint64 owner = 100;
    ++owner;
    QSharedPointer<OneChat> chat = store->createChat(owner, peer, storedName, unread, QString());
    QVERIFY(chat);
    // Taken before the message is inserted, so that this minute and the one read after painting
    // enclose the time shown.
    const QDateTime written = QDateTime::currentDateTime();
    chat->insertContent(peer, QStringLiteral("最后一句"), OneChat::Text, QDateTime());

    const QList<TextRecorder::Text> texts = paintRow(chat);
    const QStringList strings = TextRecorder::strings(texts);
    // Its last message's time of day: a minute may have begun while the row was made.
    const QStringList minutes{written.toString(QStringLiteral("HH:mm")),
                              QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"))};
    QVERIFY2(minutes.contains(strings.first()), qPrintable(strings.first()));
    QCOMPARE(strings.at(1), name);
    const QColor textColor = QApplication::palette().color(QPalette::Normal, QPalette::Text);
    QCOMPARE(texts.at(1).color, nameColor.isValid() ? nameColor : textColor);
    // Compares whole strings, so a 0 inside the time or an id does not count as a badge; with
    // nothing unread, no "0" may be painted.
    QCOMPARE(strings.contains(QString::number(unread)), unread > 0);
    QCOMPARE(strings.last(), QStringLiteral("最后一句"));
    QCOMPARE(chat->toUserName(), storedAfter);
    // The name learnt is in the store too.
    const auto stored = store->chatList(owner);
    // Looked up by peer, since an owner's list also holds the conversation with peer 0.
    QCOMPARE(std::find_if(stored.cbegin(), stored.cend(), [peer](auto& c) { return c->toUserId() == peer; })
                 ->get()
                 ->toUserName(),
             storedAfter);
}

// Painting shows what the model read when the rows were set: a name the profile cache
// learns afterwards is neither shown nor stored by a repaint, only when the user's profile
// or head image is announced, which changes the row.
void TestMessageList::paintWritesNothing()
{
    const qint64 peer = 30101;
    QSharedPointer<OneChat> chat = store->createChat(200, peer, QString(), 0, QString());
    QVERIFY(chat);
    QList<QSharedPointer<OneChat>> list{chat};
    MessageListModel model(list, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Saved only after the model was built, so the model has read its row without this name.
    UserDataCache user(peer, QStringLiteral("后来的名字"), QString(), QString(), QString(), false, QDateTime());
    CacheManager::getInstance()->saveUserCache(user);

    QCOMPARE(TextRecorder::strings(paintIndex(model.index(0, 0))).at(1), QString::number(peer));
    QVERIFY(chat->toUserName().isEmpty());
    // Reads the store afresh on each call. "missing" keeps a lost conversation apart from one
    // whose name is empty.
    const auto storedName = [this, peer] {
        for (const QSharedPointer<OneChat>& stored : store->chatList(200)) {
            if (stored->toUserId() == peer) {
                return stored->toUserName();
            }
        }
        return QStringLiteral("missing");
    };
    QVERIFY(storedName().isEmpty());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    HeadPictures::getInstance()->announceUser(peer);
    // Checked without running the event loop: the announcement must update the row, and store the
    // name, before it returns.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.index(0, 0).data(UserLookRole::Name).toString(), QStringLiteral("后来的名字"));
    QCOMPARE(storedName(), QStringLiteral("后来的名字"));
}

QTEST_MAIN(TestMessageList)
#include "tst_messagelist.moc"
