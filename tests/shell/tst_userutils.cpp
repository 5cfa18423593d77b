/*
 * Checks the helpers of Utils, from plain calculations on colours, addresses and dates to those
 * that store window geometry or fetch users, images and version notices. ServiceDouble stands in
 * for the server: it answers from state the tests fill in and logs what it was asked. init()
 * empties that log before each test, so request counts start at zero, while users and files added
 * earlier remain. Answers arrive through the event loop and are awaited with QTRY macros; where
 * nothing should happen, a short qWait gives an unwanted request or toast time to appear. Image
 * tests look at the cached file, the request count and the pixels in the view.
 */
#include "shelltest.h"
#include "tests/service/servicetest.h"

#include "core/constants.h"
#include "core/gvsettings.h"
#include "shell/gvwindow.h"
#include "shell/headpictures.h"
#include "shell/toastdialog.h"
#include "store/cache/cachemanager.h"
#include "widgets/roundimageview.h"

#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>

namespace {

// Counts the logged requests whose path matches exactly. This is how the tests tell a picture
// taken from the cache from one fetched again.
int requestCount(const ServiceDouble& service, const QString& path)
{
    int count = 0;
    for (const DoubleRequest& request : service.requests) {
        count += request.path == path ? 1 : 0;
    }
    return count;
}

// The cache path of an image, named by the MD5 of its address. It has to match the naming Utils
// uses, or the checks on existing files would look in the wrong place.
QString headFile(const QString& url)
{
    return Constants::getCachePath() + "img/" + Utils::md5(url);
}

QStringList toastTexts(QWidget* window)
{
    QStringList texts;
    // findChildren searches at any depth, so toasts on a widget inside the window are found too.
    // The texts are the labels' source, with markup still in it.
    const auto toasts = window->findChildren<ToastDialog*>();
    for (const ToastDialog* toast : toasts) {
        texts << toast->findChild<QLabel*>(QStringLiteral("text"))->text();
    }
    return texts;
}

// The colour of the most opaque pixel.
QColor inkOf(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Edge pixels of an anti-aliased drawing are partly transparent and lose to the solid
            // ones. Among equals the first stays, and a fully transparent picture gives
            // transparent.
            if (c.alpha() > best.alpha()) {
                best = c;
            }
        }
    }
    return best;
}

// Refuses to close by returning false. The sense is the reverse of TitleBar's requireClose signal,
// where true keeps the window open.
class RefusingWindow : public GvWindow
{
public:
    bool requireClose() override { return false; }
};

// Collects addresses that would otherwise open in an outside program. QDesktopServices calls open
// by its name, so it has to stay a slot taking a QUrl.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// The UI helpers of Utils, and the helpers over the profile cache and the service double.
class TestUserUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void textColor_data();
    void textColor();
    void isEmail_data();
    void isEmail();
    void vipColor_data();
    void vipColor();
    void rainbowPen();
    void svgIconModes();
    void placeholderColor();
    void defaultHeadCached();
    void geometryRoundTrip();
    void requireCloseAllWindow();
    void setImageCachesFile();
    void setImageKeepsOnlyImages();
    void downloadUserImgLock();
    void getUserInfo();
    void rankLists();
    void checkNewVersion_data();
    void checkNewVersion();
    void versionNoticeLinks();

private:
    ServiceDouble m_service;
    qint64 m_writer = 0;
};

void TestUserUtils::initTestCase()
{
    ShellTest::useFixedFont();
    qInstallMessageHandler(customMessageHandler);
    // The service has to run before the users and files are added, since the tests build their
    // image addresses from it.
    QVERIFY(startService(m_service));
    m_writer = m_service.state().addUser("writer@gavro.test", "secret", QJsonObject{{"name", "作者"}});
    m_service.state().files.insert("img/red.png", ShellTest::pngBytes(Qt::red));
    m_service.state().files.insert("img/blue.png", ShellTest::pngBytes(Qt::blue));
    // An HTML page under an image name: the address looks right but the content does not decode as
    // a picture.
    m_service.state().files.insert("img/page.png", "<html>not found</html>");
}

// Runs before each test function and each table row, so faults set by one cannot reach the next.
void TestUserUtils::init()
{
    m_service.clearFaults();
    m_service.requests.clear();
}

void TestUserUtils::textColor_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    const QColor light(252, 253, 255);
    const QColor dark(49, 50, 52);
    QTest::newRow("black") << QColor(0, 0, 0) << light;
    QTest::newRow("white") << QColor(255, 255, 255) << dark;
    // These two rows stand on either side of the limit: a sum of 4096 counts as light and gets the
    // dark text, 4095 gets the light one. Weights of 11, 16 and 5 for red, green and blue give
    // these sums: 96 * 11 + 190 * 16 = 4096 and 96 * 11 + 189 * 16 + 3 * 5 = 4095.
    QTest::newRow("sum 4096 is light") << QColor(96, 190, 0) << dark;
    QTest::newRow("sum 4095 is dark") << QColor(96, 189, 3) << light;
}

void TestUserUtils::textColor()
{
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QCOMPARE(Utils::getTextColorByBackgroundColor(background), text);
}

// The whole text has to match, so one trailing space is enough to refuse it. Dots are accepted
// after the at sign but not before it, and at least one is needed there with something following
// it.
void TestUserUtils::isEmail_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("underscore and hyphens") << "a_b-1@x-y.cn" << true;
    QTest::newRow("several domain parts") << "a@b.c.d" << true;
    QTest::newRow("dot before the at") << "a.b@c.d" << false;
    QTest::newRow("no dot after the at") << "a@b" << false;
    QTest::newRow("trailing dot") << "a@b." << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("trailing space") << "A@B.C " << false;
    QTest::newRow("plus") << "a+b@c.d" << false;
}

void TestUserUtils::isEmail()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(Utils::isEmail(text), accepted);
}

void TestUserUtils::vipColor_data()
{
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("grade");
    // The time is read when the table is built, a moment before vipColor reads the clock. The rows
    // for 200 and 201 days therefore have slightly less than that left, and must still fall on the
    // two sides of the limit.
    const QDateTime now = QDateTime::currentDateTime();
    QTest::newRow("200 days ahead") << now.addDays(200) << 1;
    QTest::newRow("201 days ahead") << now.addDays(201) << 2;
    // Less than a full day left still counts as running, so this is grade 1 and not 0.
    QTest::newRow("an hour ahead") << now.addSecs(3600) << 1;
    QTest::newRow("past") << now.addSecs(-60) << 0;
    QTest::newRow("none") << QDateTime() << 0;
}

void TestUserUtils::vipColor()
{
    QFETCH(QDateTime, end);
    QFETCH(int, grade);
    QCOMPARE(Utils::vipColor(end), grade);
}

void TestUserUtils::rainbowPen()
{
    const QPen pen = Utils::rainbowPen(QRect(10, 20, 100, 30));
    QCOMPARE(pen.width(), 1);
    QCOMPARE(pen.capStyle(), Qt::SquareCap);
    QCOMPARE(pen.joinStyle(), Qt::BevelJoin);
    QCOMPARE(pen.style(), Qt::SolidLine);
    // gradient() is null for a brush without one, hence the check that follows. The cast is right
    // only for a linear gradient. brush() returns a temporary, but the pointer stays valid because
    // the pen shares the same brush data.
    const auto* gradient = static_cast<const QLinearGradient*>(pen.brush().gradient());
    QVERIFY(gradient);
    QCOMPARE(gradient->start(), QPointF(10, 20));
    // The end point is x + width and y + height, 10 + 100 and 20 + 30. QRect's own bottomRight()
    // would be one less each way.
    QCOMPARE(gradient->finalStop(), QPointF(110, 50));
    const QGradientStops stops = gradient->stops();
    QCOMPARE(stops.size(), 7);
    for (int k = 0; k < 7; ++k) {
        // The seven stops lie evenly at k / 6, from 0 to 1. qFuzzyCompare does not work when a
        // value is 0, as the first stop is, so both sides are raised by 1.
        QVERIFY(qFuzzyCompare(stops.at(k).first + 1, k / 6.0 + 1));
    }
    QCOMPARE(stops.at(1).second, QColor(255, 97, 0));
    QCOMPARE(stops.at(6).second, QColor(255, 0, 255));
}

void TestUserUtils::svgIconModes()
{
    QWidget widget;
    QPalette palette = widget.palette();
    // The two palette groups get clearly different colours, so the ink found below tells which
    // group an icon mode was drawn with. The #333333 in the call must not show up in either.
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(200, 10, 10));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(10, 10, 200));
    widget.setPalette(palette);
    const QIcon icon = Utils::svg(&widget, ":/res/svg/ic_add.svg", QSize(16, 16), "#333333");
    QCOMPARE(inkOf(icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off)).rgb(), QColor(200, 10, 10).rgb());
    QCOMPARE(inkOf(icon.pixmap(QSize(16, 16), QIcon::Disabled, QIcon::Off)).rgb(), QColor(10, 10, 200).rgb());
    // A file that does not exist gives a null icon, which a caller can test for.
    QVERIFY(Utils::svg(&widget, ":/res/svg/no_such.svg", QSize(16, 16), "#333333").isNull());
}

void TestUserUtils::placeholderColor()
{
    QLineEdit edit;
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Text, QColor(10, 20, 30));
    edit.setPalette(palette);
    // An invalid colour asks for the default: the widget's own text colour at alpha 128, set in
    // the active, inactive and disabled groups. A valid colour is taken as it is.
    Utils::setEditTextPlaceholderColor(&edit, QColor());
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(edit.palette().color(group, QPalette::PlaceholderText), QColor(10, 20, 30, 128));
    }
    Utils::setEditTextPlaceholderColor(&edit, QColor(Qt::green));
    QCOMPARE(edit.palette().color(QPalette::Disabled, QPalette::PlaceholderText), QColor(Qt::green));
}

void TestUserUtils::defaultHeadCached()
{
    const QPixmap red = Utils::getDefaultHead(Qt::red, 40);
    QCOMPARE(red.size(), QSize(40, 40));
    QCOMPARE(inkOf(red).rgb(), QColor(Qt::red).rgb());
    // Equal cache keys mean the same pixmap data, not just pictures that look alike, so the second
    // call did not draw again.
    QCOMPARE(Utils::getDefaultHead(Qt::red, 40).cacheKey(), red.cacheKey());
    // An invalid colour leads to the same cached picture as red at this size.
    QCOMPARE(Utils::getDefaultHead(QColor(), 40).cacheKey(), red.cacheKey());
    const QPixmap blue = Utils::getDefaultHead(Qt::blue, 40);
    QVERIFY(blue.cacheKey() != red.cacheKey());
    QCOMPARE(inkOf(blue).rgb(), QColor(Qt::blue).rgb());
}

void TestUserUtils::geometryRoundTrip()
{
    QMainWindow window;
    auto* dock = new QDockWidget(QStringLiteral("dock"), &window);
    // saveState identifies dock widgets by object name, so the dock in the second window has to
    // carry the same name to get its state back.
    dock->setObjectName(QStringLiteral("dock"));
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.setCentralWidget(new QWidget(&window));
    window.setGeometry(30, 40, 640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The dock is hidden before saving, so the stored state differs from a plain layout with a
    // visible dock.
    dock->hide();
    Utils::SaveWindowsGeometryAndState(&window);
    // The settings are grouped by class name, here QMainWindow, so windows of the same class share
    // one entry.
    QVERIFY(GvSettings::getAppSetting("QMainWindow", "geometry").toByteArray().size() > 0);
    QVERIFY(GvSettings::getAppSetting("QMainWindow", "windowState").toByteArray().size() > 0);

    QMainWindow restored;
    auto* restoredDock = new QDockWidget(QStringLiteral("dock"), &restored);
    restoredDock->setObjectName(QStringLiteral("dock"));
    restored.addDockWidget(Qt::LeftDockWidgetArea, restoredDock);
    restored.setCentralWidget(new QWidget(&restored));
    Utils::RestoreWindowsGeometryAndState(&restored);
    QCOMPARE(restored.geometry().size(), QSize(640, 480));
    QVERIFY(restoredDock->isHidden());

    // A window with nothing stored keeps its own geometry.
    QWidget plain;
    plain.resize(123, 45);
    Utils::RestoreWindowsGeometryAndState(&plain);
    QCOMPARE(plain.size(), QSize(123, 45));
}

// Windows count from their construction, without being shown. With none the answer is yes, a
// single refusal makes it no, and a destroyed window is no longer asked.
void TestUserUtils::requireCloseAllWindow()
{
    QVERIFY(Utils::requireCloseAllWindow());
    auto willing = std::make_unique<GvWindow>();
    QVERIFY(Utils::requireCloseAllWindow());
    auto refusing = std::make_unique<RefusingWindow>();
    QVERIFY(!Utils::requireCloseAllWindow());
    refusing.reset();
    QVERIFY(Utils::requireCloseAllWindow());
}

void TestUserUtils::setImageCachesFile()
{
    const QString url = m_service.url("img/red.png");
    // The cache directory can hold the file already; removing it makes the first call go to the
    // service.
    QFile::remove(headFile(url));
    RoundImageView view;
    view.resize(40, 40);
    Utils::setImage(&view, url);
    QTRY_VERIFY(QFile::exists(headFile(url)));
    QTRY_COMPARE(view.getImage().toImage().pixelColor(4, 4).rgb(), QColor(Qt::red).rgb());

    Utils::setImage(&view, url);
    // No waiting here: with the file in the cache the picture must be in the view as soon as
    // setImage returns.
    QCOMPARE(view.getImage().toImage().pixelColor(4, 4).rgb(), QColor(Qt::red).rgb());
    QTest::qWait(100);
    QCOMPARE(requestCount(m_service, "img/red.png"), 1);

    // An empty address shows the default head at the view's height.
    Utils::setImage(&view, QString());
    QCOMPARE(view.getImage().size(), QSize(40, 40));

    // A view gone before the image arrives is left alone.
    const QString blue = m_service.url("img/blue.png");
    QFile::remove(headFile(blue));
    auto* gone = new RoundImageView;
    Utils::setImage(gone, blue);
    // The view is deleted while the request is still running. The download has to finish and be
    // cached without touching the view.
    delete gone;
    QTRY_VERIFY(QFile::exists(headFile(blue)));
}

void TestUserUtils::setImageKeepsOnlyImages()
{
    RoundImageView view;
    view.resize(30, 30);
    const QString page = m_service.url("img/page.png");
    Utils::setImage(&view, page);
    QTRY_COMPARE(requestCount(m_service, "img/page.png"), 1);
    QTest::qWait(100);
    // What arrived is not an image, so it must not be cached; otherwise later calls would keep
    // finding the page under the picture's name. The view still shows a picture of its own size.
    QVERIFY(!QFile::exists(headFile(page)));
    QCOMPARE(view.getImage().size(), QSize(30, 30));

    // Only web addresses are fetched.
    const QString local = QStringLiteral("file:///etc/hostname");
    Utils::setImage(&view, local);
    QTest::qWait(50);
    QVERIFY(!QFile::exists(headFile(local)));
}

void TestUserUtils::downloadUserImgLock()
{
    const qint64 userId = 7;
    const QString url = m_service.url("img/blue.png");
    QFile::remove(headFile(url));
    // The image address comes from the user cache, so the user is saved there before the download
    // is asked for by id alone.
    UserDataCache user(userId, "七", QString(), url, QString(), false, QDateTime());
    CacheManager::getInstance()->saveUserCache(user);

    // The delay keeps the first download running while the second call is made. That call then
    // meets the lock and must not send a request of its own.
    m_service.addFault("img/blue.png", Fault::delay(200));
    RoundImageView view;
    view.resize(32, 32);
    QSignalSpy arrived(HeadPictures::getInstance(), &HeadPictures::userChanged);
    Utils::downloadUserImg(userId, &view);
    Utils::downloadUserImg(userId);
    QVERIFY(HeadPictures::getInstance()->getUserImgLock(userId));
    QTRY_VERIFY(!HeadPictures::getInstance()->getUserImgLock(userId));
    // The views showing the user hear of the image, which is held for them.
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.first().at(0).toLongLong(), userId);
    QCOMPARE(HeadPictures::getInstance()->getUserImgCache(userId).toImage().pixelColor(4, 4).rgb(),
             QColor(Qt::blue).rgb());
    QCOMPARE(requestCount(m_service, "img/blue.png"), 1);
    QVERIFY(QFile::exists(headFile(url)));
    QCOMPARE(view.getImage().toImage().pixelColor(4, 4).rgb(), QColor(Qt::blue).rgb());

    // With the file cached, nothing is fetched and no lock stays behind.
    Utils::downloadUserImg(userId);
    QVERIFY(!HeadPictures::getInstance()->getUserImgLock(userId));
    QTest::qWait(50);
    QCOMPARE(requestCount(m_service, "img/blue.png"), 1);

    // A failed download clears the lock too.
    const qint64 other = 8;
    UserDataCache missing(other, "八", QString(), m_service.url("img/missing.png"), QString(), true, QDateTime());
    CacheManager::getInstance()->saveUserCache(missing);
    // The spy is emptied so that the check below counts signals for the second user alone.
    arrived.clear();
    Utils::downloadUserImg(other);
    QVERIFY(HeadPictures::getInstance()->getUserImgLock(other));
    QTRY_VERIFY(!HeadPictures::getInstance()->getUserImgLock(other));
    // A failure releases the lock but is not announced and leaves no file, so the picture can be
    // asked for again.
    QVERIFY(arrived.isEmpty());
    QVERIFY(!QFile::exists(headFile(m_service.url("img/missing.png"))));
}

void TestUserUtils::getUserInfo()
{
    // The calls below need a signed-in user; the test signs out again at its end so that later
    // tests do not start with this account.
    CloudUtil::setToken(m_service.state().issueToken(m_writer), QJsonObject{{"id", m_writer}});
    const qint64 other = m_service.state().addUser("friend@gavro.test", "secret",
                                                   QJsonObject{{"name", "朋友"},
                                                               {"sex", true},
                                                               {"userImgUrl", m_service.url("img/red.png")}});
    struct Result {
        bool done = false;
        bool ok = false;
        QString name;
        QString message;
    };
    // The callback shares ownership of the result. If the test gives up waiting and returns, a
    // late answer still writes to memory that exists.
    auto result = std::make_shared<Result>();
    Utils::getUserInfo(other, [result](const User& user, bool ok, const QString& message) {
        *result = {true, ok, user.name(), message};
    });
    QTRY_VERIFY(result->done);
    QVERIFY(result->ok);
    QCOMPARE(result->name, QStringLiteral("朋友"));
    // A successful answer also stores the user in the cache, and the picture named in it is
    // fetched as well.
    const UserDataCache* cached = CacheManager::getInstance()->getUserCache(other);
    QVERIFY(cached);
    QCOMPARE(cached->name(), QStringLiteral("朋友"));
    QVERIFY(cached->sex());
    QTRY_VERIFY(QFile::exists(headFile(m_service.url("img/red.png"))));

    // The service is set to answer with a failure. The callback must get the service's own
    // message, and user 999 must not enter the cache.
    m_service.addFault("user/action/userInfo", Fault::answer(DoubleReply::failure("查无此人", 404)));
    *result = Result();
    Utils::getUserInfo(999, [result](const User& user, bool ok, const QString& message) {
        *result = {true, ok, user.name(), message};
    });
    QTRY_VERIFY(result->done);
    QVERIFY(!result->ok);
    QCOMPARE(result->message, QStringLiteral("查无此人"));
    QVERIFY(!CacheManager::getInstance()->getUserCache(999));
    CloudUtil::logout();
}

void TestUserUtils::rankLists()
{
    CloudUtil::setToken(m_service.state().issueToken(m_writer), QJsonObject{{"id", m_writer}});
    auto lists = std::make_shared<QList<QList<User>>>();
    for (int type = 0; type < 3; ++type) {
        Utils::getRankList(type, [lists](const QList<User>& list, bool ok, const QString&) {
            // Just the successful answers are collected, so the wait for three lists also proves
            // that types 0, 1 and 2 are each accepted.
            if (ok) {
                lists->append(list);
            }
        });
    }
    QTRY_COMPARE(lists->size(), 3);
    QVERIFY(CacheManager::getInstance()->getUserCache(m_writer));

    // An unknown list sends nothing and never calls back.
    bool called = false;
    // The count is taken before the two calls, as the three lists above have already been logged.
    // Type 3 lies just past the last known one.
    const int before = m_service.requests.size();
    Utils::getRankList(3, [&called](const QList<User>&, bool, const QString&) { called = true; });
    Utils::getUserRank(3, [&called](const QJsonValue&, bool, const QString&) { called = true; });
    QTest::qWait(100);
    QVERIFY(!called);
    QCOMPARE(m_service.requests.size(), before);

    auto own = std::make_shared<bool>(false);
    // One flag covers both conditions: the call succeeded and the answer is a JSON object.
    Utils::getUserRank(1, [own](const QJsonValue& data, bool ok, const QString&) { *own = ok && data.isObject(); });
    QTRY_VERIFY(*own);
    CloudUtil::logout();
}

void TestUserUtils::checkNewVersion_data()
{
    QTest::addColumn<QString>("value"); // empty: the service has no version notice
    QTest::addColumn<bool>("showResult");
    QTest::addColumn<QString>("toast");  // a prefix of the one toast, or empty for none
    // The rows are written for a program whose own version number is 10010, so they have to change
    // together with it.
    const QString newer = QStringLiteral("<h3>检测到新版本</h3><h4>版本号：10010 -> 10011</h4>");
    QTest::newRow("newer, quiet") << "10011" << false << newer;
    QTest::newRow("newer") << "10011" << true << newer;
    // Without showResult, the answer that nothing is new and the report of a failure are both kept
    // silent; a newer version is shown either way.
    QTest::newRow("same, quiet") << "10010" << false << "";
    QTest::newRow("same") << "10010" << true << QStringLiteral("已是最新版本");
    QTest::newRow("no number") << "abc" << true << QStringLiteral("已是最新版本");
    // This number is larger than a 32-bit int can hold. Like text that is no number, it counts as
    // no newer version and must not wrap round to something that looks like one.
    QTest::newRow("out of range") << "99999999999" << true << QStringLiteral("已是最新版本");
    QTest::newRow("failure, quiet") << "" << false << "";
    QTest::newRow("failure") << "" << true << QStringLiteral("获取失败新版本失败，没有该消息");
}

void TestUserUtils::checkNewVersion()
{
    QFETCH(QString, value);
    QFETCH(bool, showResult);
    QFETCH(QString, toast);
    // The table rows share one service, so the notice of the row before is removed. With an empty
    // value none is put back, which is the failure case.
    m_service.state().appMsgs.clear();
    if (!value.isEmpty()) {
        m_service.state().appMsgs.insert("window_version", QJsonObject{{"value", value},
                                                                       {"addText", "修复<b>若干</b>问题\n更快"},
                                                                       {"addText2", "https://gavro.test/download"}});
    }
    std::unique_ptr<QWidget> window(ShellTest::newHost(QSize(800, 600)));
    // A widget inside the window shows which of the two becomes the toast's parent.
    auto* inner = new QWidget(window.get());
    Utils::checkNewVersion(inner, showResult);
    QTRY_COMPARE(requestCount(m_service, "push/appMsg/getAppMsg"), 1);
    if (toast.isEmpty()) {
        // The request has arrived, but its answer may still be under way; the wait gives a toast
        // time to appear before its absence is checked.
        QTest::qWait(200);
        QVERIFY(toastTexts(window.get()).isEmpty());
        return;
    }
    QTRY_COMPARE(toastTexts(window.get()).size(), 1);
    const QString text = toastTexts(window.get()).first();
    QVERIFY2(text.startsWith(toast), qPrintable(text));
    // The notice stands at the window's corner; the answers to a check on the widget.
    const bool notice = toast.startsWith(QStringLiteral("<h3>"));
    QCOMPARE(window->findChild<ToastDialog*>()->parentWidget(), notice ? window.get() : inner);
    if (notice) {
        // The release notes are text: their markup is shown, only line feeds break.
        QVERIFY(text.contains(QStringLiteral("修复&lt;b&gt;若干&lt;/b&gt;问题<br/>更快<br/><br/>")));
        QVERIFY(text.endsWith(QChar(0x0008) + QStringLiteral("<a style='color:darkgray' href='qx'>取消</a>")));
    }
}

void TestUserUtils::versionNoticeLinks()
{
    UrlRecorder recorder;
    // The handlers keep the test from starting a browser. One is set for file addresses too, so
    // that opening one would be recorded and seen.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    std::unique_ptr<QWidget> window(ShellTest::newHost(QSize(800, 600)));
    // Shows a notice for a version above the program's own, emits the given link and waits until
    // the toast is gone. That wait matters for the next call, which would otherwise pick up the
    // old toast.
    const auto clickLink = [&](const QString& address, const QString& link) {
        m_service.state().appMsgs.insert("window_version", QJsonObject{{"value", "10020"}, {"addText", ""}, {"addText2", address}});
        Utils::checkNewVersion(window.get(), false);
        QTRY_VERIFY(!window->findChildren<ToastDialog*>().isEmpty());
        ToastDialog* notice = window->findChildren<ToastDialog*>().last();
        emit notice->findChild<QLabel*>(QStringLiteral("text"))->linkActivated(link);
        QTRY_VERIFY(window->findChildren<ToastDialog*>().isEmpty());
    };
    clickLink("https://gavro.test/download", "qx");
    clickLink("https://gavro.test/download", "gx");
    // The link qx opens nothing and gx opens the address, but only a web one. Of the three notices
    // just the second leaves an entry, and each of them closes on its link.
    clickLink("file:///etc/passwd", "gx");
    // The handlers point to a local object, so they are removed before it is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(recorder.opened, QList<QUrl>({QUrl("https://gavro.test/download")}));

    // Nothing shows once the widget is gone.
    auto* gone = new QWidget(window.get());
    // showResult is on, so the silence below comes from the deleted widget and not from a quiet
    // check.
    Utils::checkNewVersion(gone, true);
    delete gone;
    QTest::qWait(200);
    QVERIFY(window->findChildren<ToastDialog*>().isEmpty());
}

QTEST_MAIN(TestUserUtils)
#include "tst_userutils.moc"
