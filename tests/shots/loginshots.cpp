// Renders the login window's pages (password, scan, registration with its countdown and a
// toast) in both skins to PNG files for a person to look at, against the service double.
#include "tests/shots/shots.h"
#include "tests/service/servicetest.h"
#include "tests/shell/shelltest.h"

#include "core/gvsettings.h"
#include "core/ui/skinmanager.h"
#include "shell/loginwindow.h"
#include "shell/toastdialog.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>

// Takes one window per skin through three pages in a fixed order and saves a picture at each stop.
// The service double and its one account are set up first and serve both passes, and the account's
// email is cached before a window is built. What the server supplies arrives later, so the QTRY
// checks hold each grab back until it is there.
class LoginShots : public QObject
{
    Q_OBJECT
private slots:
    void pages();
};

void LoginShots::pages()
{
    const QString email = QStringLiteral("writer@gavro.test");
    const QString password = QStringLiteral("secret7");
    ShellTest::useFixedFont();
    ServiceDouble service;
    QVERIFY(startService(service));
    service.state().addUser(email, password, QJsonObject{{"name", QStringLiteral("作者")}});
    GvSettings::setAppSetting("Login", "emailCache", email);
    const QDir folder(Shots::folder());
    for (int skin = 0; skin < SkinManager::SKIN_NAMES.size(); ++skin) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        // File names know two skins: index 0 gives "light" and any other index "dark", so a
        // further skin would need a name here.
        const QString name = skin == 0 ? QStringLiteral("light") : QStringLiteral("dark");
        LoginWindow window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QLineEdit*>("editPassword")->setText(password);
        QVERIFY(window.grab().save(folder.filePath("login-password-" + name + ".png")));

        QTest::mouseClick(window.findChild<QPushButton*>("scanTab"), Qt::LeftButton);
        // The scan picture is fetched after the click; a grab made at once could show the label
        // still empty.
        QTRY_VERIFY(!window.findChild<QLabel*>("labelCode")->pixmap().isNull());
        QVERIFY(window.grab().save(folder.filePath("login-scan-" + name + ".png")));

        QTest::mouseClick(window.findChild<QPushButton*>("registerTab"), Qt::LeftButton);
        // The skin index keeps the addresses apart, snap0 in the first pass and snap1 in the
        // second, as both passes ask the same double for a code.
        window.findChild<QLineEdit*>("registerEditEmail")->setText(QStringLiteral("snap%1@gavro.test").arg(skin));
        auto* send = window.findChild<QPushButton*>("sendCaptchaButton");
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_COMPARE(send->text(), QStringLiteral("60s"));
        // One second of the countdown.
        QTimerEvent tick(window.getCaptchaTimerId());
        // sendEvent() runs the handler before it returns, so the button has counted down without a
        // real second passing.
        QCoreApplication::sendEvent(&window, &tick);
        ToastDialog::showToastDialog(&window, QStringLiteral("两次密码不一致"), ToastDialog::Error);
        QTest::qWait(700);
        QVERIFY(window.grab().save(folder.filePath("login-register-" + name + ".png")));
    }
    // The loop ends on the last skin, so the first is put back.
    QVERIFY(SkinManager::ChangeSkin(0));
}

GV_SHOTS(LoginShots)
#include "loginshots.moc"
