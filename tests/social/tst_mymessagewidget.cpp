#include "socialtest.h"

#include "core/logfile.h"
#include "shell/basedialog.h"
#include "chat/chatdialoglistmodel.h"
#include "social/chatpage.h"
#include "social/messagecentre.h"
#include "social/mymessagewidget.h"
#include "social/userdetaildialog.h"
#include "tests/shell/shelltest.h"
#include "tests/widgets/eventcounter.h"
#include "widgets/svgtoolbutton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

using namespace SocialTest;

namespace {

// The conversation count over the list ("titleLabel" of the conversations' page).
QString titleOf(const MyMessageWidget& page)
{
    return page.findChild<QWidget*>(QStringLiteral("messagePage"))->findChild<QLabel*>(QStringLiteral("titleLabel"))->text();
}

// A signed-in user's message centre and the page over it, which goes first.
struct Messages {
    std::unique_ptr<MessageCentre> centre;
    std::unique_ptr<MyMessageWidget> page;
};

} // namespace

// The messages page over a message centre, against the service double: what the centre
// changes shows, a push leaves the keyboard alone, the conversation menu, clearing the
// list and adding a friend.
class TestMyMessageWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void showsTheCentre();
    void pushKeepsFocus_data();
    void pushKeepsFocus();
    void menu_data();
    void menu();
    void clearKeepsReservedPeers();
    void addFriendRefusesNonIds_data();
    void addFriendRefusesNonIds();

private:
    // The page over the centre of a new signed-in user whose push socket is connected;
    // false when the socket did not connect.
    bool newPage(qint64& user, Messages& messages);

    ServiceDouble m_service;
    qint64 m_peer = 0;
};

void TestMyMessageWidget::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    QVERIFY(startService(m_service));
    m_peer = addUser(m_service, QStringLiteral("老友"));
}

bool TestMyMessageWidget::newPage(qint64& user, Messages& messages)
{
    user = addUser(m_service, QStringLiteral("作者"));
    signIn(m_service, user);
    messages.centre = std::make_unique<MessageCentre>();
    messages.page = std::make_unique<MyMessageWidget>(messages.centre.get());
    return QTest::qWaitFor([&] { return m_service.push().connections(user) == 1; });
}

// Conversations the centre makes or removes show in the list, with the count in the
// title; contents it stores reach the conversation's open chat page.
void TestMyMessageWidget::showsTheCentre()
{
    qint64 user = 0;
    Messages messages;
    QVERIFY(newPage(user, messages));
    MyMessageWidget* page = messages.page.get();
    page->resize(800, 500);
    page->show();
    auto* view = page->findChild<QListView*>(QStringLiteral("messageListView"));
    const QSharedPointer<OneChat> open = page->openChat(true, m_peer, QString());
    ChatPage* chatPage = page->chatPage(*open);
    QVERIFY(chatPage);
    const qint64 stranger = addUser(m_service, QStringLiteral("陌生人"));
    for (const qint64 from : {stranger, m_peer}) {
        m_service.push().send(user, QJsonObject{{"type", 0}, {"fromUserId", from}, {"toUserId", user}, {"msg", "在吗"}});
    }
    QTRY_COMPARE(page->conversations().size(), 3);
    QCOMPARE(view->model()->rowCount(), 3);
    QCOMPARE(view->model()->index(0, 0).data(Qt::UserRole).value<QSharedPointer<OneChat>>()->toUserId(), stranger);
    QCOMPARE(titleOf(*page), QStringLiteral("共 3 条聊天"));
    QTRY_COMPARE(chatPage->getModel()->rowCount(), 2);
    QVERIFY(messages.centre->removeChat(open));
    QCOMPARE(view->model()->rowCount(), 2);
    QTRY_VERIFY(!page->chatPage(*open));
}

void TestMyMessageWidget::pushKeepsFocus_data()
{
    QTest::addColumn<bool>("writingElsewhere");
    QTest::addColumn<bool>("raised");
    QTest::newRow("another window of the program active") << true << false;
    QTest::newRow("the messages' window active") << false << true;
}

// A push while the author writes in another window of the program (the PK room chat window,
// say) leaves that window active and in front with the keyboard; the messages' window comes
// forward only when it is the active one.
void TestMyMessageWidget::pushKeepsFocus()
{
    QFETCH(bool, writingElsewhere);
    QFETCH(bool, raised);
    qint64 user = 0;
    Messages messages;
    QVERIFY(newPage(user, messages));
    MyMessageWidget* page = messages.page.get();
    page->show();
    QLineEdit writing;
    writing.show();
    QWidget* active = writingElsewhere ? static_cast<QWidget*>(&writing) : page;
    active->activateWindow();
    writing.setFocus();
    QTRY_COMPARE(QApplication::activeWindow(), active);
    // Every raise of a window tells it of its new place in the stack.
    ::EventCounter raises(QEvent::ZOrderChange);
    page->installEventFilter(&raises);
    m_service.push().send(user, QJsonObject{{"type", 0}, {"fromUserId", m_peer}, {"toUserId", user}, {"msg", "在吗"}});
    QTRY_VERIFY(!storedContents(user, m_peer).isEmpty());
    QApplication::processEvents();
    QCOMPARE(raises.count > 0, raised);
    QCOMPARE(QApplication::activeWindow(), active);
    if (writingElsewhere) {
        QCOMPARE(QApplication::focusWidget(), &writing);
    }
}

void TestMyMessageWidget::menu_data()
{
    QTest::addColumn<qint64>("peer");
    QTest::addColumn<int>("unread");
    QTest::addColumn<bool>("userEntries");
    QTest::addColumn<QString>("readText");
    QTest::newRow("notices") << qint64(0) << 2 << false << QStringLiteral("全部已读");
    QTest::newRow("reserved id") << qint64(10000) << 0 << false << QStringLiteral("标记未读");
    QTest::newRow("user") << qint64(10001) << 0 << true << QStringLiteral("标记未读");
    QTest::newRow("user with unread") << qint64(10001) << 5 << true << QStringLiteral("全部已读");
    // Every account of the service (the demo ones too) is a user to the menu.
    QTest::newRow("account of the service") << m_peer << 0 << true << QStringLiteral("标记未读");
}

void TestMyMessageWidget::menu()
{
    QFETCH(qint64, peer);
    QFETCH(int, unread);
    QFETCH(bool, userEntries);
    QFETCH(QString, readText);
    qint64 user = 0;
    Messages messages;
    QVERIFY(newPage(user, messages));
    MyMessageWidget* page = messages.page.get();
    page->resize(800, 500);
    page->show();
    const QSharedPointer<OneChat> chat = page->openChat(false, peer, QStringLiteral("某人"));
    chat->setNotReadCount(unread);
    page->prepareMenu(*chat);
    const QList<QAction*> actions = page->contextMenu()->actions();
    QCOMPARE(actions.at(0)->isVisible(), userEntries);
    QCOMPARE(actions.at(1)->text(), readText);
    QCOMPARE(actions.at(3)->isVisible(), userEntries);

    // A right click selects the row but does not open it: the menu toggles its count.
    auto* view = page->findChild<QListView*>(QStringLiteral("messageListView"));
    const int row = int(page->conversations().indexOf(chat));
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, rect.center());
    QCOMPARE(chat->notReadCount(), unread);
    QTimer::singleShot(0, this, [] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        popup->setActiveAction(popup->actions().at(1));
        QTest::keyClick(popup, Qt::Key_Return);
    });
    page->onMenu(rect.center());
    QCOMPARE(chat->notReadCount(), unread == 0 ? 1 : 0);
    // A left click opens it and marks it read.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QVERIFY(page->chatPage(*chat));
    QCOMPARE(chat->notReadCount(), 0);
    if (!userEntries) {
        return;
    }
    // Removal deletes the conversation with its contents and closes its page.
    chat->insertContent(peer, QStringLiteral("再见"), OneChat::Text, QDateTime());
    const QPointer<ChatPage> chatPage = page->chatPage(*chat);
    QTimer::singleShot(0, this, [] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        popup->setActiveAction(popup->actions().at(0));
        QTest::keyClick(popup, Qt::Key_Return);
    });
    page->onMenu(rect.center());
    QVERIFY(!page->conversations().contains(chat));
    QVERIFY(storedContents(user, peer).isEmpty());
    QTRY_VERIFY(!chatPage);
    QCOMPARE(view->model()->rowCount(), page->conversations().size());
}

void TestMyMessageWidget::clearKeepsReservedPeers()
{
    ShellTest::ToastWatcher toasts;
    qint64 user = 0;
    Messages messages;
    QVERIFY(newPage(user, messages));
    MyMessageWidget* page = messages.page.get();
    page->show();
    for (qint64 peer : {9999, 10000, 10001, 20002}) {
        page->openChat(peer == 20002, peer, QString());
    }
    page->findChild<SvgToolButton*>(QStringLiteral("clearButton"))->click();
    QList<qint64> left;
    for (const auto& chat : page->conversations()) {
        left << chat->toUserId();
    }
    std::sort(left.begin(), left.end());
    QCOMPARE(left, (QList<qint64>{0, 9999}));
    QCOMPARE(page->findChild<QStackedWidget*>(QStringLiteral("rightStackedWidget"))->count(), 0);
    QCOMPARE(titleOf(*page), QStringLiteral("共 2 条聊天"));
    QCOMPARE(toasts.texts, QStringList{QStringLiteral("已清除所有聊天")});
}

void TestMyMessageWidget::addFriendRefusesNonIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("confirmable");
    QTest::newRow("five digits") << QStringLiteral("12345") << false;
    QTest::newRow("six zeros") << QStringLiteral("000000") << true;
    QTest::newRow("six letters") << QStringLiteral("abcdef") << true;
    QTest::newRow("a user's id") << QStringLiteral("PEER") << true;
}

void TestMyMessageWidget::addFriendRefusesNonIds()
{
    QFETCH(QString, text);
    QFETCH(bool, confirmable);
    const bool user = text == QStringLiteral("PEER");
    if (user) {
        text = QStringLiteral("%1").arg(m_peer, 6, 10, QLatin1Char('0'));
    }
    ShellTest::ToastWatcher toasts;
    qint64 self = 0;
    Messages messages;
    QVERIFY(newPage(self, messages));
    MyMessageWidget* page = messages.page.get();
    page->resize(800, 500);
    page->show();
    bool couldConfirm = false;
    qint64 profile = 0;
    // The profile of that user opens over the page once the question has gone; closing it
    // ends the wait.
    std::function<void()> closeProfile = [&] {
        auto* dialog = page->findChild<UserDetailDialog*>();
        auto* name = dialog ? dialog->findChild<QLabel*>(QStringLiteral("userName")) : nullptr;
        if (!dialog || !dialog->isVisible() || name->text() != QStringLiteral("老友")) {
            QTimer::singleShot(20, this, closeProfile);
            return;
        }
        profile = m_peer;
        dialog->close();
    };
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(page->findChild<BaseDialog*>() && page->findChild<BaseDialog*>()->isVisible());
        auto* dialog = page->findChild<BaseDialog*>();
        auto* edit = dialog->findChild<QLineEdit*>();
        edit->setText(text + QStringLiteral("99999999"));
        QCOMPARE(edit->text().size(), 10);
        edit->setText(text);
        QPushButton* sure = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("确定")) {
                sure = button;
            }
        }
        couldConfirm = sure->isEnabled();
        couldConfirm ? dialog->accept() : dialog->reject();
        if (user) {
            QTimer::singleShot(0, this, closeProfile);
        }
    });
    page->findChild<SvgToolButton*>(QStringLiteral("findButton"))->click();
    QCOMPARE(couldConfirm, confirmable);
    QCOMPARE(profile, user ? m_peer : 0);
    QVERIFY(!page->findChild<UserDetailDialog*>());
    QCOMPARE(toasts.texts, confirmable && !user ? QStringList{QStringLiteral("请输入正确的ID")} : QStringList());
}

QTEST_MAIN(TestMyMessageWidget)
#include "tst_mymessagewidget.moc"
