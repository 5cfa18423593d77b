/*
 * Drives the application inside its own process: run() starts the service, then runProgram()
 * enters the login loop, whose window factory queues firstPass() or secondPass() on the event
 * loop. The steps run as ordinary nested calls there, and waitFor() keeps events flowing while
 * they block. The helpers whose names begin with "when" return at once and act later from a timer,
 * so they must be armed before the click that opens a modal dialog or menu. m_failure is shared by
 * all of this as a latch: once set, steps and waits end early and the first message is kept.
 */
#include "firsthourwalk.h"
#include "otheruser.h"

#include "app/programparts.h"
#include "core/appconfig.h"
#include "core/ui/skinmanager.h"
#include "core/ui/startup.h"
#include "service/cloudutil.h"
#include "shell/loadingdialog.h"
#include "shell/loginwindow.h"
#include "shell/mainwindow.h"
#include "shell/toastdialog.h"
#include "tests/shell/localservice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>

namespace {

// What a label shows: its text, or the text of the HTML it renders.
QString shownText(const QLabel* label)
{
    // AutoText is decided with Qt::mightBeRichText(), so "<b>Saved</b>" is compared as "Saved"
    // while text without markup is returned untouched.
    if (label->textFormat() == Qt::PlainText
        || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()))) {
        return label->text();
    }
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Records the text of every toast as it shows.
class ToastRecorder : public QObject
{
public:
    explicit ToastRecorder(QStringList* texts) : m_texts(texts) {}

protected:
    // Installed on the application, so it sees the events of other objects too; the cast picks out
    // the toasts. The text is read at the Show event, so a toast must have its label filled before
    // it is shown. Returning false lets the event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* toast = qobject_cast<ToastDialog*>(watched)) {
                if (const auto* label = toast->findChild<QLabel*>(QStringLiteral("text"))) {
                    *m_texts << shownText(label);
                }
            }
        }
        return false;
    }

private:
    QStringList* m_texts;
};

} // namespace

FirstHourWalk::FirstHourWalk(const QString& workDir) : m_workDir(workDir)
{
    qApp->installEventFilter(new ToastRecorder(&m_toasts));
}

FirstHourWalk::~FirstHourWalk()
{
    // m_service is null when run() was never called.
    if (m_service) {
        m_service->stop();
    }
}

// ---------------------------------------------------------------------------------------
// The walk

const QString FirstHourWalk::BOOK = QStringLiteral("青云志异");

bool FirstHourWalk::run()
{
    m_service = std::make_unique<LocalService>();
    step(QStringLiteral("0 local service"), [this] {
        // The environment is exported only after a successful start, and before runProgram() sets
        // the program up in this same process.
        if (!check(m_service->start(QStringLiteral(GV_SOURCE_DIR "/scripts/local-service.sh")),
                   QStringLiteral("the local service did not start: ") + m_service->output.join('\n'))) {
            return;
        }
        m_service->exportEnvironment();
        // Syncs go at full speed, without their pause after each chapter text.
        qputenv("GAVRO_SYNC_PAUSE_MS", "0");
    });
    if (!m_failure.isEmpty()) {
        return false;
    }
    m_email = QStringLiteral("new_writer@gavro.test");
    m_password = QStringLiteral("firstHour7");
    // The login loop can ask for a login window more than once. m_pass tells the visits apart: the
    // first runs the long walk up to the logout, a later one the sign-in after it.
    const int code = runProgram([this](QWidget* loginWindow) {
        if (++m_pass == 1) {
            firstPass(loginWindow);
        } else {
            secondPass(loginWindow);
        }
    });
    // After a failed step the loop ends with 1, but the step's own message stays, because check()
    // records only the first failure.
    check(code == 0, QStringLiteral("the program ended with %1").arg(code));
    if (m_failure.isEmpty()) {
        restart();
    }
    return m_failure.isEmpty();
}

int FirstHourWalk::runProgram(const std::function<void(QWidget*)>& onLoginWindow)
{
    // As main() does, without the single-instance claim (the second device and the
    // restart run beside this process, each with its own temporary folder).
    QTranslator translator;
    StartUp::installTranslation(translator);
    setUpProgramParts(*qApp);
    if (!check(AppConfig::check().isEmpty(), QStringLiteral("configuration values are missing"))) {
        return 1;
    }
    SkinManager::ChangeSkin(SkinManager::getSkinIndex());
    const int code = StartUp::runLoginLoop(*qApp, [this, onLoginWindow] {
        auto* window = new LoginWindow(nullptr);
        // Queued rather than called, so the walk starts from the event loop after this factory has
        // returned the window. With the window as context, the call is dropped if the window is
        // destroyed first.
        QTimer::singleShot(0, window, [this, window, onLoginWindow] {
            onLoginWindow(window);
            // Without this the program would sit at whatever window is open after a failed step,
            // and runLoginLoop() would not return.
            if (!m_failure.isEmpty()) {
                QCoreApplication::exit(1);
            }
        });
        return window;
    });
    finishProgramParts();
    CloudUtil::releaseDefault();
    return code;
}

void FirstHourWalk::firstPass(QWidget* loginWindow)
{
    // The && chain stops at the first step that returns false. The bodies return nothing and
    // report through m_failure. Exports and epubcheck are both numbered 5 but are separate steps,
    // so each gets its own time.
    step(QStringLiteral("1 sign-up and sign-in"), [this, loginWindow] { signUp(loginWindow); })
        && step(QStringLiteral("2 new book and typing"), [this] { newBook(); })
        && step(QStringLiteral("3 TXT import, search and replace"), [this] { importTxt(); })
        && step(QStringLiteral("4 upload, second device and conflict"), [this] { secondDevice(); })
        && step(QStringLiteral("5 exports and backup"), [this] { exports(); })
        && step(QStringLiteral("5 epubcheck"), [this] { checkEpub(); })
        && step(QStringLiteral("6 follow and chat"), [this] { followAndChat(); })
        && step(QStringLiteral("6 PK contest"), [this] { pkContest(); })
        && step(QStringLiteral("7 dark skin and logout"), [this] { darkSkinAndLogout(); });
}

void FirstHourWalk::secondPass(QWidget* loginWindow)
{
    step(QStringLiteral("7 sign-in after the logout"), [this, loginWindow] { signInAgain(loginWindow); });
}

// ---------------------------------------------------------------------------------------
// Steps and checks

bool FirstHourWalk::step(const QString& name, const std::function<void()>& body)
{
    if (!m_failure.isEmpty()) {
        return false;
    }
    m_step = name;
    QElapsedTimer timer;
    timer.start();
    body();
    if (!m_failure.isEmpty()) {
        return false;
    }
    // Only a step that finished without failure is timed; 1500000 ns is stored as 1.5 ms.
    m_times << qMakePair(name, timer.nsecsElapsed() / 1e6);
    return true;
}

bool FirstHourWalk::check(bool condition, const QString& what)
{
    // The first failure wins: later ones are mostly consequences of it and must not overwrite the
    // message. It also means that the closing timer is created only once.
    if (!condition && m_failure.isEmpty()) {
        m_failure = QStringLiteral("step %1: %2").arg(m_step, what);
        // Whatever dialog or menu waits for the walk is closed, so its caller returns.
        auto* closer = new QTimer(this);
        // Keeps repeating because closing one window may uncover another. Popups go first, as an
        // open menu lies above the modal dialog and holds the input.
        connect(closer, &QTimer::timeout, this, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            } else if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                modal->reject();
            }
        });
        closer->start(50);
    }
    // False after an earlier failure even when this condition holds, so callers can stop on the
    // result alone.
    return condition && m_failure.isEmpty();
}

bool FirstHourWalk::waitFor(const std::function<bool()>& condition, const QString& what, int timeoutMs)
{
    if (!m_failure.isEmpty()) {
        return false;
    }
    bool met = false;
    // The condition's answer is kept in met instead of being asked again afterwards, because
    // toastSeen() removes what it finds and would deny it the second time. A failure recorded
    // meanwhile by a timer callback ends the wait early.
    static_cast<void>(QTest::qWaitFor([this, &condition, &met] { return !m_failure.isEmpty() || (met = condition()); },
                                      timeoutMs));
    return check(met, QStringLiteral("%1 (not within %2 s)").arg(what).arg(timeoutMs / 1000));
}

QWidget* FirstHourWalk::findWidget(QObject* root, const QString& name, const char* type)
{
    if (!root || !m_failure.isEmpty()) {
        // A null root is a failure of its own; after an earlier failure this check changes nothing
        // and the caller just gets null.
        check(root != nullptr, QStringLiteral("no window to look for \"%1\" in").arg(name));
        return nullptr;
    }
    const bool byText = name.startsWith(QLatin1String("text:"));
    const QString wanted = byText ? name.mid(5) : name;
    QWidget* found = nullptr;
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const bool named = byText ? widget->property("text").toString() == wanted : widget->objectName() == wanted;
        // inherits() also accepts subclasses, and it is what makes the static_cast in find()
        // valid.
        if (named && widget->inherits(type)) {
            // A shown one first: hidden twins (a closed tab's page) do not count.
            if (widget->isVisible()) {
                return widget;
            }
            // Remembers the first hidden match, returned only if no visible one turns up.
            found = found ? found : widget;
        }
    }
    check(found != nullptr, QStringLiteral("no %1 \"%2\" in %3").arg(QString::fromLatin1(type), wanted,
                                                                    root->objectName()));
    return found;
}

QWidget* FirstHourWalk::shownOf(const char* type)
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->inherits(type) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Arm this before the action that opens the dialog: exec() does not return until the dialog
// closes, and the polling goes on inside its loop.
void FirstHourWalk::whenShown(const char* type, const std::function<void(QWidget*)>& action, int timeoutMs)
{
    whenTrue([type] { return shownOf(type) != nullptr; }, QStringLiteral("no %1 came up").arg(QString::fromLatin1(type)),
             [type, action] {
                 QWidget* widget = shownOf(type);
                 // Once its own event loop runs.
                 QTimer::singleShot(0, widget, [action, widget] { action(widget); });
             },
             timeoutMs);
}

void FirstHourWalk::whenFileDialog(const QString& path)
{
    whenShown("QFileDialog", [this, path](QWidget* dialog) {
        auto* name = find<QLineEdit>(dialog, QStringLiteral("fileNameEdit"));
        if (!name) {
            return;
        }
        // Removes any name the dialog proposed, which would otherwise be joined to the typed path.
        name->clear();
        typeText(name, path);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

void FirstHourWalk::whenConfirm()
{
    whenShown("BaseDialog", [this](QWidget* dialog) {
        if (auto* sure = find<QAbstractButton>(dialog, QStringLiteral("sure"))) {
            QTest::mouseClick(sure, Qt::LeftButton);
        }
    });
}

void FirstHourWalk::whenMenu(const QStringList& path)
{
    if (path.isEmpty()) {
        return;
    }
    // The popup on top holding the entry: the menu, then each submenu as it opens.
    const auto entry = [text = path.first()]() -> QAction* {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const QList<QAction*> actions = menu ? menu->actions() : QList<QAction*>();
        for (QAction* action : actions) {
            if (action->isVisible() && action->text() == text) {
                return action;
            }
        }
        return nullptr;
    };
    whenTrue([entry] { return entry() != nullptr; }, QStringLiteral("no menu with \"%1\"").arg(path.first()),
             [this, entry, path] {
                 auto* menu = static_cast<QMenu*>(QApplication::activePopupWidget());
                 QAction* wanted = entry();
                 // Down the entries with the keyboard, as far as the wanted one.
                 for (qsizetype i = 0; i < menu->actions().size() && menu->activeAction() != wanted; ++i) {
                     QTest::keyClick(menu, Qt::Key_Down);
                 }
                 if (!check(menu->activeAction() == wanted,
                            QStringLiteral("\"%1\" cannot be reached").arg(path.first()))) {
                     menu->close();
                     return;
                 }
                 if (wanted->menu()) {
                     // The wait for the next level is armed before Right opens the submenu. With
                     // the path {"A", "B"}, "A" is handled here and {"B"} by the nested call,
                     // which ends with Return.
                     whenMenu(path.mid(1));
                     QTest::keyClick(menu, Qt::Key_Right);
                 } else {
                     QTest::keyClick(menu, Qt::Key_Return);
                 }
             });
}

void FirstHourWalk::whenTrue(const std::function<bool()>& condition, const QString& what,
                             const std::function<void()>& action, int timeoutMs)
{
    // Timer and poll function are shared because this call returns long before the polling ends.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, condition, what, action, timeoutMs, timer, poll] {
        // The stored function holds a pointer to itself, so each way out clears it to break that
        // cycle. The running code is the copy singleShot() made, so its captures, action among
        // them, stay valid after the clearing.
        if (!m_failure.isEmpty()) {
            *poll = nullptr;
            return;
        }
        if (condition()) {
            *poll = nullptr;
            action();
            return;
        }
        if (timer->elapsed() > timeoutMs) {
            *poll = nullptr;
            check(false, what);
            return;
        }
        // Re-armed for one shot at a time, so a condition or action that runs a nested event loop
        // is not entered again by its own polling.
        QTimer::singleShot(5, this, *poll);
    };
    QTimer::singleShot(0, this, *poll);
}

bool FirstHourWalk::toastSeen(const QString& text)
{
    const qsizetype at = m_toasts.indexOf(text);
    if (at < 0) {
        return false;
    }
    // Drops the match and everything before it: with A, B, C recorded, finding B leaves only C.
    // Toasts must therefore be asked for in the order they appear, and one toast cannot satisfy
    // two waits.
    m_toasts.remove(0, at + 1);
    return true;
}

bool FirstHourWalk::waitToast(const QString& text, int timeoutMs)
{
    return waitFor([this, text] { return toastSeen(text); },
                   QStringLiteral("no toast \"%1\" (toasts seen: %2)").arg(text, m_toasts.join(QStringLiteral(" | "))),
                   timeoutMs);
}

void FirstHourWalk::typeText(QWidget* widget, const QString& text)
{
    // A single character outside ASCII sends the whole text through the input method; an empty
    // text counts as ASCII and types nothing.
    bool ascii = true;
    for (const QChar c : text) {
        ascii = ascii && c.unicode() < 128;
    }
    if (ascii) {
        QTest::keyClicks(widget, text);
        return;
    }
    widget->setFocus();
    // An unfinished composition comes first, so the editor also passes through its preedit state.
    // The second event has an empty preedit, which removes "xie" and leaves only the committed
    // text.
    QInputMethodEvent composing(QStringLiteral("xie"), {});
    QCoreApplication::sendEvent(widget, &composing);
    QInputMethodEvent committed;
    committed.setCommitString(text);
    QCoreApplication::sendEvent(widget, &committed);
}

QWidget* FirstHourWalk::mainWindow() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // Hidden main windows are skipped, so the result is null while none is on screen.
        if (qobject_cast<MainWindow*>(window) && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

bool FirstHourWalk::loadingShown()
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (qobject_cast<LoadingDialog*>(widget) && widget->isVisible()) {
            return true;
        }
    }
    return false;
}

QString FirstHourWalk::serviceLog() const
{
    QFile log(QDir::homePath() + QStringLiteral("/.local/share/gavrowrite-service/service.log"));
    // Read afresh at each call, so a caller can poll for new output; a log that cannot be opened
    // reads as empty.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}
