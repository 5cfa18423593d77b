// Workloads of the chat view: opening a long conversation (its newest page laid out and
// painted as bubbles) and scrolling through the pages loaded above it.
#include "bench.h"

#include "core/utils.h"
#include "chat/chatdialoglistdelegate.h"
#include "chat/chatdialoglistmodel.h"
#include "store/chat/chatmanager.h"
#include "store/transutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>

namespace {

constexpr qint64 CHAT_VIEWER = 100001;
constexpr qint64 PEER = 100002;
constexpr int PAGE = 30;

// Processor time of the calling thread: what a frame costs, without the waits for a
// processor on a loaded machine.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Message i: about 200 characters on average, one in twenty 1,000, in sentences of
// Chinese text with some Latin and digits.
QString messageText(int i)
{
    static const QString sentence = QStringLiteral("今天写了第%1章，主角终于走出了山谷，Chapter %1 的草稿还要再改一遍。");
    const int length = i % 20 == 0 ? 1000 : 60 + (i * 7919) % 260;
    QString text;
    while (text.size() < length) {
        text += sentence.arg(i);
    }
    text.truncate(length);
    return text;
}

// A conversation of that many contents: messages both ways every 30 s, a pause of ten
// minutes before every tenth message, which the store marks with a time divider.
bool fillConversation(const QString& file, OneChat& chat, int contents)
{
    QDateTime at = QDateTime::currentDateTime().addDays(-60);
    int stored = 0;
    try {
        TransUtil::transaction(file, [&] {
            for (int i = 0; stored < contents; ++i) {
                at = at.addSecs(i % 10 == 0 ? 600 : 30);
                stored += int(chat.insertContent(i % 3 ? PEER : CHAT_VIEWER, messageText(i), OneChat::Text, at).size());
            }
        });
    } catch (const QString& failure) {
        qWarning("chat-render: the conversation was not stored: %s", qPrintable(failure));
        return false;
    }
    return true;
}

// The chat page as it opens: the newest page in a view scrolled to the bottom.
struct ChatView {
    ChatView()
    {
        Utils::SetWidgetStyleSheet(&window, QStringLiteral(":/res/skin/main.qss"));
        window.resize(800, 600);
        view = new QListView(&window);
        view->resize(window.size());
        view->setFrameShape(QFrame::NoFrame);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        window.show();
        QApplication::processEvents();
    }
    void open(const QList<QSharedPointer<ChatContent>>& page)
    {
        delete view->model();
        view->setModel(new ChatDialogListModel(CHAT_VIEWER, page, false, view));
        view->setItemDelegate(new ChatDialogListDelegate(view));
        view->doItemsLayout();
        view->scrollToBottom();
        view->viewport()->repaint();
    }

    QWidget window;
    QListView* view;
};

int chatRenderWorkload(const BenchRun& run)
{
    const int contents = run.scale(20000, 200);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chat.db"));
    ChatManager chats(file);
    const QSharedPointer<OneChat> chat = chats.createChat(CHAT_VIEWER, PEER, QStringLiteral("墨染"), 0, QString());
    if (!chat || !fillConversation(file, *chat, contents)) {
        return 1;
    }

    // Opening: each time fresh contents, so every text is laid out anew. The first open
    // also pays the process's first use of the fonts and the icons.
    ChatView chatView;
    QList<double> opens;
    for (int i = 0; i < run.scale(16, 3); ++i) {
        const QList<QSharedPointer<ChatContent>> page = chat->getChatContents(0, PAGE);
        QElapsedTimer timer;
        timer.start();
        chatView.open(page);
        opens << elapsedMs(timer);
    }
    QListView* view = chatView.view;
    auto* model = static_cast<ChatDialogListModel*>(view->model());
    if (model->rowCount() != PAGE) {
        return 1;
    }

    // Pages above, loaded as the user scrolls to the top, each laid out when announced.
    QList<double> pageLoads;
    for (int pages = 1; pages < run.scale(20, 3); ++pages) {
        const QList<QSharedPointer<ChatContent>> older = chat->getChatContents(model->rowCount(), PAGE);
        QElapsedTimer timer;
        timer.start();
        model->prependDialogs(older);
        view->doItemsLayout();
        pageLoads << elapsedMs(timer);
    }

    // Scrolling back down through them, one frame every 40 pixels.
    QScrollBar* bar = view->verticalScrollBar();
    QList<double> frames;
    QList<double> frameCpu;
    for (int y = 0; y <= bar->maximum(); y += 40) {
        bar->setValue(y);
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        view->viewport()->repaint();
        frameCpu << threadCpuMs() - cpuBefore;
        frames << elapsedMs(timer);
    }

    run.report(QStringLiteral("chat-render-contents"), contents, QStringLiteral("rows"));
    run.report(QStringLiteral("chat-render-first-layout-cold"), opens.takeFirst(), QStringLiteral("ms"));
    run.report(QStringLiteral("chat-render-first-layout-median"), median(opens), QStringLiteral("ms"));
    run.report(QStringLiteral("chat-render-first-layout-worst"), *std::max_element(opens.cbegin(), opens.cend()),
               QStringLiteral("ms"));
    run.report(QStringLiteral("chat-render-first-layout-target"), 15, QStringLiteral("ms"));
    run.report(QStringLiteral("chat-render-page-load-median"), median(pageLoads), QStringLiteral("ms"));
    run.report(QStringLiteral("chat-render-rows-scrolled"), model->rowCount(), QStringLiteral("rows"));
    run.report(QStringLiteral("chat-render-frames"), frames.size(), QStringLiteral("frames"));
    run.report(QStringLiteral("chat-render-frame-median"), median(frames), QStringLiteral("ms"));
    run.report(QStringLiteral("chat-render-frame-worst"), *std::max_element(frames.cbegin(), frames.cend()),
               QStringLiteral("ms"));
    run.report(QStringLiteral("chat-render-frame-cpu-median"), median(frameCpu), QStringLiteral("ms"));
    run.report(QStringLiteral("chat-render-frame-cpu-worst"), *std::max_element(frameCpu.cbegin(), frameCpu.cend()),
               QStringLiteral("ms"));
    run.report(QStringLiteral("chat-render-frame-target"), 8, QStringLiteral("ms"));
    return 0;
}

} // namespace

GV_BENCH("chat-render",
         "a 20,000-content conversation: its newest 30 rows laid out and painted, pages above loaded and scrolled",
         chatRenderWorkload);
