#pragma once

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

class LocalService;
class OtherUser;
class QProcess;
class QListView;
class QModelIndex;
class QTextEdit;
class QWidget;

// A new user's first hour, walked through the running program the way a person clicks and
// types: QTest mouse, key and input-method events on the real windows, found by object
// name (by shown text where a widget has none). run() starts the local service as
// run-program.sh does, sets the program up as main() does and runs the login loop; the
// steps run inside it:
//   1. register with the e-mail code, sign in with "自动登录" ticked;
//   2. a new book with a cover, a volume and chapters, Chinese typed with the input method;
//   3. a GB18030 TXT novel imported, whole-book search and replace;
//   4. upload, a second device (firsthourdevice, a fresh home folder) pulls and compares
//      the book and changes a chapter, the same chapter changed here meets it in the
//      conflict dialog;
//   5. exports (EPUB, then checked by epubcheck, DOCX, TXT) and a backup that imports
//      back identical;
//   6. a second user (OtherUser: another person's client of the service, beside the
//      program) follows this one and writes, the answer is sent on the messages page; a
//      PK room made on the PK page is joined by the second user, both type during the
//      contest and the room window shows the result card;
//   7. the dark skin, a logout back to the login window, and a restart (firsthourdevice on
//      this home folder) that signs in by itself.
// Each step checks what the user sees (labels and toasts) and what is stored. The walk
// stops at the first failed check; failure() names the step. GUI thread; one walk per
// process (the program's settings and service client are process-wide).
class FirstHourWalk : public QObject
{
    Q_OBJECT
public:
    // Files the walk writes and reads (cover, TXT, exports) go to workDir.
    explicit FirstHourWalk(const QString& workDir);
    ~FirstHourWalk() override;

    // The whole walk; false at the first failed check.
    bool run();
    // In a firsthourdevice process: the second device ("second", e-mail, password, the
    // JSON file of the chapters to find, "<volume>/<chapter>" to change, the text to type
    // there) or the restart ("restart", the skin index it must show).
    bool runAsDevice(const QStringList& args);
    QString failure() const { return m_failure; }
    // Where to save a picture of the main window showing the writing page once step 2
    // typed its chapters (none by default).
    void setWritingPageShot(const QString& path) { m_shotPath = path; }
    // Milliseconds each finished step took, in walk order.
    QList<QPair<QString, double>> stepTimes() const { return m_times; }

private:
    // The book the walk creates, writes, uploads and exports.
    static const QString BOOK;

    // main()'s set-up and login loop; onLoginWindow runs once each pass's login window is
    // up (the walk ends the loop with 1 at a failure). The loop's exit code.
    int runProgram(const std::function<void(QWidget*)>& onLoginWindow);
    void firstPass(QWidget* loginWindow);
    void secondPass(QWidget* loginWindow);

    void signUp(QWidget* loginWindow);
    void newBook();
    void importTxt();
    void secondDevice();
    void exports();
    // epubcheck on the EPUB of step 5 (apart: its time is the checker's, not the program's).
    void checkEpub();
    // A second user follows this one and writes; the answer comes back; both in chat.db.
    void followAndChat();
    // A PK room made here, joined by the second user; both type in the contest and the
    // result card shows; the user leaves the room.
    void pkContest();
    // Whether the second user's call succeeded; else a failure saying what and why.
    bool otherDid(const std::optional<QJsonValue>& answer, const QString& what);
    void darkSkinAndLogout();
    void signInAgain(QWidget* loginWindow);
    void restart();
    void pullOnSecondDevice(QWidget* loginWindow, const QStringList& args);
    void signInByItself(int skin);
    // Runs a firsthourdevice process with that home folder and arguments to its end.
    bool runDevice(const QString& home, const QStringList& args);
    // Starts a process that ends with this one, however this one ends (a signal too).
    static void startChild(QProcess& child, const QString& program, const QStringList& args);

    // Steps and checks: a failed check records the step and what failed, and every later
    // check, wait and step does nothing.
    bool step(const QString& name, const std::function<void()>& body);
    bool check(bool condition, const QString& what);
    bool waitFor(const std::function<bool()>& condition, const QString& what, int timeoutMs = 20000);
    bool waitToast(const QString& text, int timeoutMs = 20000);
    // The widget of that class named name below root (or showing that text when the name
    // starts with "text:"), a shown one first; a failure when there is none.
    QWidget* findWidget(QObject* root, const QString& name, const char* type);
    template <typename T>
    T* find(QObject* root, const QString& name)
    {
        return static_cast<T*>(findWidget(root, name, T::staticMetaObject.className()));
    }
    // Clicks the widget found so, or types into it; nothing after a failure.
    template <typename T>
    void click(QObject* root, const QString& name)
    {
        if (QWidget* widget = find<T>(root, name)) {
            QTest::mouseClick(widget, Qt::LeftButton);
        }
    }
    template <typename T>
    void typeInto(QObject* root, const QString& name, const QString& text)
    {
        if (QWidget* widget = find<T>(root, name)) {
            typeText(widget, text);
        }
    }
    // The first shown widget of that class anywhere.
    static QWidget* shownOf(const char* type);
    // Runs action on the first widget of that class to show (a modal dialog then runs its
    // own loop); a failure when none shows within timeoutMs.
    void whenShown(const char* type, const std::function<void(QWidget*)>& action, int timeoutMs = 20000);
    // Chooses the entries of the popup menu that comes up, one level per text, with the keyboard.
    void whenMenu(const QStringList& path);
    // Runs action once condition holds (polled from the event loop that runs then); a
    // failure saying what when it does not within timeoutMs.
    void whenTrue(const std::function<bool()>& condition, const QString& what, const std::function<void()>& action,
                  int timeoutMs = 20000);
    // Types path into the file dialog that comes up and confirms it.
    void whenFileDialog(const QString& path);
    // Confirms the message dialog that comes up.
    void whenConfirm();
    // Whether a toast with that text showed since the last one found (then forgets those).
    bool toastSeen(const QString& text);
    // Types text into the widget: keys for ASCII, else the input method (a preedit, then
    // the commit), as a Chinese input method delivers it.
    static void typeText(QWidget* widget, const QString& text);
    // Brings the home page forward; its bookshelf once loaded, else null.
    QListView* showShelf();
    // Opens the book's writing page from the shelf; null when it does not show.
    QWidget* openBook(const QString& bookName);
    // The catalogue row of that volume or chapter on the writing page (waits for it).
    QModelIndex catalogueRow(QWidget* page, const QString& name);
    // Double-clicks the chapter in the catalogue (expanding its volume first); its editor
    // once it shows.
    QTextEdit* openChapter(QWidget* page, const QString& volume, const QString& chapterName);
    // The page's shown chapter editor once it holds that chapter.
    QTextEdit* currentEditor(QWidget* page, const QString& chapterName);
    // Types at the end of the editor and waits for the saved mark.
    void typeAndSave(QWidget* page, QTextEdit* editor, const QString& text);
    // Opens the shelf's context menu on the book's tile (on empty space for none).
    void shelfContextMenu(const QString& bookName);
    // The signed-in user's book file of that name (the oldest of the name): a failure
    // when there is none, or empty.
    QString bookFile(const QString& name);
    static QString findBookFile(const QString& name);
    QWidget* mainWindow() const;
    // Whether a loading note is up anywhere.
    static bool loadingShown();
    // What the local service printed (the e-mail codes).
    QString serviceLog() const;

    QString m_workDir;
    QString m_shotPath;
    std::unique_ptr<LocalService> m_service;
    std::unique_ptr<OtherUser> m_other;
    QString m_email;
    QString m_password;
    int m_pass = 0;
    bool m_loggedOut = false;
    QString m_step;
    QString m_failure;
    QList<QPair<QString, double>> m_times;
    QStringList m_toasts;
    QMap<QString, QString> m_written; // chapter name -> text typed in step 2
};
