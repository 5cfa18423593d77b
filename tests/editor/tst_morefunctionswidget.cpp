// The more-functions panel: its first show, the switches reaching the settings and the
// event bus, the masking confirmation, and the buttons that ask the writing page.
#include "core/bus.h"
#include "core/constants.h"
#include "core/gvsettings.h"
#include "editor/morefunctionswidget.h"
#include "shell/basedialog.h"
#include "tests/editor/editortest.h"
#include "widgets/customcheckbox.h"
#include "widgets/svgtoolbutton.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Drives the panel the way a user does and watches what leaves it. A fresh window and panel are
// built for each test but not shown, because the panel fills itself and reads the settings on its
// first show. Clicks on the check boxes must reach the settings store and then the event bus,
// where BusRecorder writes them down as text. The remaining buttons either open a dialog or emit a
// signal. cleanup() stores the switches as true again, so that a test which turned one off does
// not affect the next.
const QString GROUP = QStringLiteral("EditPage");

// Records the editor events as "<id>:<value the payload points at>", followed by
// " stored <value>" when settingsKey names the setting to read then, or "10:<book name>".
class BusRecorder : public QObject
{
    Q_OBJECT
public:
    BusRecorder()
    {
        EventBus::getDefault()->subscribe(this, {EVENT_TEXT_STYLE_CHANGED, EVENT_EDIT_CONFIG_CHANGED, EVENT_DEAL_SENSITIVE});
    }
    ~BusRecorder() override { EventBus::getDefault()->unsubscribe(this, {}); }

    QStringList events;
    QString settingsKey;

public slots:
    // The type behind msg depends on the event. Treating whatever is not EVENT_DEAL_SENSITIVE as a
    // bool holds only for the three events subscribed to above, so a further subscription needs
    // its own branch here.
    void onEventBus(int event, void* msg)
    {
        if (event == EVENT_DEAL_SENSITIVE) {
            events << QStringLiteral("10:") + Bus::payload<EVENT_DEAL_SENSITIVE>(msg)->getBookName();
        } else {
            const bool* state = event == EVENT_TEXT_STYLE_CHANGED ? Bus::payload<EVENT_TEXT_STYLE_CHANGED>(msg)
                                                                  : Bus::payload<EVENT_EDIT_CONFIG_CHANGED>(msg);
            QString entry = QStringLiteral("%1:%2").arg(event).arg(*state);
            if (!settingsKey.isEmpty()) {
                // Read while the event is being delivered, so the entry shows what any receiver
                // would find in the settings at that moment.
                entry += QStringLiteral(" stored %1").arg(GvSettings::getAppSetting(GROUP, settingsKey).toBool());
            }
            events << entry;
        }
    }
};

SvgToolButton* functionButton(QWidget* panel, const QString& text)
{
    // Finds the button by its visible text and gives null when there is none. The function buttons
    // exist only after the panel's first show, so callers show the window first.
    for (SvgToolButton* button : panel->findChildren<SvgToolButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Answers the next in-window message dialog of window, once it is shown, and returns
// its content.
QSharedPointer<QString> answerDialog(QWidget* window, bool accept)
{
    // Shared between the caller and the timer's lambda, as it is filled only after this function
    // has returned.
    auto content = QSharedPointer<QString>::create();
    // Runs when the event loop next turns. Call this before the click that opens the dialog: that
    // click returns only after the dialog is answered, so an answer queued later would come too
    // late.
    QTimer::singleShot(0, window, [window, accept, content] {
        auto* dialog = window->findChild<BaseDialog*>();
        // On failure this leaves only the lambda, and the content stays empty.
        QVERIFY(dialog);
        *content = dialog->findChild<QLabel*>(QStringLiteral("content"))->text();
        // The text is read before this, as the dialog goes away once it is answered.
        accept ? dialog->accept() : dialog->reject();
    });
    return content;
}

} // namespace

class TestMoreFunctionsWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    // Has to stay the first test, since QtTest runs the slots in the order of declaration. It
    // checks the defaults of an empty store, and cleanup() writes explicit values after each test.
    void firstShowPostsNothing();
    void switchesStoreAndPost_data();
    void switchesStoreAndPost();
    void switchesShowTheSettings();
    void maskingAfterConfirmation_data();
    void maskingAfterConfirmation();
    void buttonsAskThePage();
    void autoDialogCompleteTip();

private:
    // Made once and shared by the tests, unlike the window and the panel.
    QSharedPointer<OneBook> book;
    QWidget* window = nullptr;
    // Owned by window, so deleting the window is enough.
    MoreFunctionsWidget* panel = nullptr;
};

void TestMoreFunctionsWidget::initTestCase()
{
    loginTestUser(false);
    book = makeFixtureBook();
    QVERIFY(book);
}

void TestMoreFunctionsWidget::init()
{
    // Not shown here: a test can still store settings or attach a recorder before the first show.
    window = new QWidget();
    window->resize(600, 500);
    auto* layout = new QVBoxLayout(window);
    panel = new MoreFunctionsWidget(book, window);
    layout->addWidget(panel);
}

void TestMoreFunctionsWidget::cleanup()
{
    delete window;
    // Back to the defaults (the store starts empty in the first test).
    for (const char* key : {"focusMode", "checkSensitive", "autoDialogComplete"}) {
        // Keys of the settings, not names of the boxes: the box "autoSensitive" is stored as
        // "checkSensitive".
        GvSettings::setAppSetting(GROUP, QLatin1String(key), true);
    }
}

void TestMoreFunctionsWidget::firstShowPostsNothing()
{
    QCOMPARE(panel->size(), QSize(260, 405));
    QVERIFY(panel->findChildren<SvgToolButton*>().size() == 1); // only the tip button before the show
    // Subscribed before the show, to catch any post made while the boxes are being set from the
    // settings.
    BusRecorder recorder;
    window->show();
    QCOMPARE(recorder.events, QStringList());
    // The defaults of an empty settings store.
    for (const char* box : {"focusMode", "autoSensitive", "autoDialogComplete"}) {
        QVERIFY2(panel->findChild<CustomCheckBox*>(QLatin1String(box))->isChecked(), box);
    }

    SvgToolButton* lock = functionButton(panel, QStringLiteral("码字锁定"));
    QVERIFY(lock);
    QVERIFY(lock->isCheckable());
    // The button can be checked by its kind, but it is offered disabled.
    QVERIFY(!lock->isEnabled());
    QTRY_VERIFY(lock->isVisible());
    QCOMPARE(lock->size(), QSize(70, 60));
    QVERIFY(functionButton(panel, QStringLiteral("敏感词处理"))->isEnabled());
    QVERIFY(functionButton(panel, QStringLiteral("全书检索"))->isEnabled());
    auto* autoUpload = panel->findChild<CustomCheckBox*>(QStringLiteral("autoUpload"));
    QVERIFY(!autoUpload->isEnabled());
    QVERIFY(!autoUpload->isChecked());
    QCOMPARE(autoUpload->text(), QString("闲置时自动上传云端"));

    // A second show adds nothing.
    window->hide();
    window->show();
    // The tip button plus the three function buttons. Building them again on a second show would
    // give more.
    QCOMPARE(panel->findChildren<SvgToolButton*>().size(), 4);
    QCOMPARE(recorder.events, QStringList());
}

// Each row joins a box to its label, to the key it is stored under and to the event it posts. The
// focus and sensitive-word switches change the text style, the dialogue switch the edit
// configuration.
void TestMoreFunctionsWidget::switchesStoreAndPost_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("event");
    QTest::newRow("focus mode") << "focusMode" << "专注模式" << "focusMode" << EVENT_TEXT_STYLE_CHANGED;
    QTest::newRow("sensitive") << "autoSensitive" << "实时敏感词检测" << "checkSensitive" << EVENT_TEXT_STYLE_CHANGED;
    QTest::newRow("dialog") << "autoDialogComplete" << "对话标点自动补全" << "autoDialogComplete"
                            << EVENT_EDIT_CONFIG_CHANGED;
}

void TestMoreFunctionsWidget::switchesStoreAndPost()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(int, event);
    window->show();
    auto* check = panel->findChild<CustomCheckBox*>(box);
    QVERIFY(check);
    QCOMPARE(check->text(), text);
    QVERIFY(check->isChecked());

    // Receivers read the settings: the value is stored before the post.
    BusRecorder recorder;
    // Makes the recorder add the stored value to each entry.
    recorder.settingsKey = key;
    QTest::mouseClick(check, Qt::LeftButton);
    // The box starts checked, so the first click turns it off. Storing after the post would give
    // "stored 1" here, and a double post a second entry.
    QCOMPARE(recorder.events, QStringList{QStringLiteral("%1:0 stored 0").arg(event)});
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(recorder.events,
             QStringList({QStringLiteral("%1:0 stored 0").arg(event), QStringLiteral("%1:1 stored 1").arg(event)}));
    QCOMPARE(GvSettings::getAppSetting(GROUP, key).toBool(), true);
}

void TestMoreFunctionsWidget::switchesShowTheSettings()
{
    // init() has already constructed the panel, so these values show only if the boxes are set
    // from the settings at the show and not in the constructor.
    GvSettings::setAppSetting(GROUP, QStringLiteral("focusMode"), false);
    GvSettings::setAppSetting(GROUP, QStringLiteral("autoDialogComplete"), false);
    BusRecorder recorder;
    window->show();
    QVERIFY(!panel->findChild<CustomCheckBox*>(QStringLiteral("focusMode"))->isChecked());
    QVERIFY(panel->findChild<CustomCheckBox*>(QStringLiteral("autoSensitive"))->isChecked());
    QVERIFY(!panel->findChild<CustomCheckBox*>(QStringLiteral("autoDialogComplete"))->isChecked());
    // Setting the boxes to the stored values must not look like a user's click, even where a box
    // ends up unchecked.
    QCOMPARE(recorder.events, QStringList());
}

void TestMoreFunctionsWidget::maskingAfterConfirmation_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("events");
    // The recorder's "10:" followed by the fixture book's name. The cancelled row expects no event
    // at all.
    QTest::newRow("accepted") << true << QStringList{"10:测试书"};
    QTest::newRow("cancelled") << false << QStringList();
}

void TestMoreFunctionsWidget::maskingAfterConfirmation()
{
    QFETCH(bool, accept);
    QFETCH(QStringList, events);
    window->show();
    BusRecorder recorder;
    const QSharedPointer<QString> content = answerDialog(window, accept);
    QTest::mouseClick(functionButton(panel, QStringLiteral("敏感词处理")), Qt::LeftButton);
    // Already filled here, because the click above returned only after the queued answer had run.
    QCOMPARE(*content, QString("是否处理当前编辑的章节的敏感词？\n系统将会在敏感词中间自动添加字符进行隔离。\n"
                               "如：“敏感词”将被替换为“敏.感.词”。"));
    QCOMPARE(recorder.events, events);
    // The dialog is gone once answered.
    QTRY_VERIFY(!window->findChild<BaseDialog*>());
}

void TestMoreFunctionsWidget::buttonsAskThePage()
{
    window->show();
    QSignalSpy hide(panel, &MoreFunctionsWidget::onHideButton);
    QSignalSpy search(panel, &MoreFunctionsWidget::onBookFullTextSearch);
    QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("hideButton")), Qt::LeftButton);
    QCOMPARE(hide.size(), 1);
    QTest::mouseClick(functionButton(panel, QStringLiteral("全书检索")), Qt::LeftButton);
    QCOMPARE(search.size(), 1);
    // Asking for the search does not also ask for the panel to be hidden.
    QCOMPARE(hide.size(), 1);
}

void TestMoreFunctionsWidget::autoDialogCompleteTip()
{
    window->show();
    auto* tip = panel->findChild<SvgToolButton*>(QStringLiteral("autoDialogCompleteTipButton"));
    QTest::mouseClick(tip, Qt::LeftButton);
    // Not blocking: the dialog is open when the click returns.
    QPointer<BaseDialog> dialog = window->findChild<BaseDialog*>();
    // In contrast to the masking confirmation, no queued answer is needed: the test itself finds
    // and closes the dialog.
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("content"))->text(), Constants::STRING_AUTO_DIALOG_COMPLETE_TIP);
    // A plain notice, so there is nothing to cancel.
    QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("cancel"))->isVisible());
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("sure")), Qt::LeftButton);
    // The QPointer turns null when the dialog is destroyed, not merely hidden, and that may take a
    // turn of the event loop.
    QTRY_VERIFY(!dialog);
}

QTEST_MAIN(TestMoreFunctionsWidget)
#include "tst_morefunctionswidget.moc"
