// The chat delegate's rows: sizes by content type and view width, text laid out as plain
// text and notices as Markdown that loads nothing, and the selectable-text label placed
// over the painted text, which it hides while open.
#include "chat/chatdialoglistdelegate.h"
#include "chat/chatdialoglistmodel.h"
#include "store/cache/cachemanager.h"
#include "tests/chat/chattest.h"
#include "tests/social/paintrecorder.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace ChatTest;

namespace {

// The ideographs have no spaces between them, so a line can break at almost any character, while
// the words in the middle add breaks at spaces. At 20 + 16 + 40 = 76 characters it is long enough
// to fill the widest wrap width used with it, which is why the size rows below can expect that
// full width.
const QString LONG_TEXT = QString(20, QChar(0x6587)) + QStringLiteral(" and some words ") + QString(40, QChar(0x5B57));
// Five members with different counts, listed out of order. Their number decides the height of a
// result row: the size table expects 210 for this room and 60 for a text that is no JSON, which
// comes to 30 for each member.
const QString ROOM_OF_FIVE = QStringLiteral(
    R"({"id":1001,"pkType":0,"pkCount":2000,"userList":[{"id":1,"count":5},{"id":2,"count":9},)"
    R"({"id":3,"count":1},{"id":4,"count":7},{"id":5,"count":3}]})");

// One row over one content, and a widget of the view's width for the delegate to measure.
struct Row {
    // The content is created first and then shared with the model, so chat has to stay declared
    // before model. The model gets no parent because it is a member here, and a parent would try
    // to delete it a second time.
    Row(qint64 sender, int type, const QString& text, bool showNames, int viewWidth)
        : chat(content(sender, type, text))
        , model(VIEWER, {chat}, showNames, nullptr)
    {
        view.resize(viewWidth, 400);
    }
    QModelIndex index() const { return model.index(0); }
    QTextDocument* layout() const { return index().data(ChatDialogListModel::LayoutRole).value<QTextDocument*>(); }
    // Sets the width on the widget and in the option's rectangle, so both agree wherever the
    // delegate reads it. The model and its document live on between calls, which lets a test
    // measure one row at several widths and see what an earlier width left behind.
    QSize size(const ChatDialogListDelegate& delegate, int viewWidth)
    {
        view.resize(viewWidth, 400);
        return delegate.sizeHint(rowOption(&view, QRect(0, 0, viewWidth, 100)), index());
    }

    QSharedPointer<ChatContent> chat;
    ChatDialogListModel model;
    QWidget view;
};

// Looks for pictures by format, because an image in a QTextDocument is a character with an image
// format and not a separate node. Walking from begin() through next() visits the blocks in
// document order, those inside table cells included.
bool hasImage(const QTextDocument* document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                return true;
            }
        }
    }
    return false;
}

// Counts the pixels with a grey value under 100, each comparison adding 0 or 1. White is 255 and
// does not count, and the bubble has to stay lighter than the limit too, since the editor tests
// expect exactly 0 for a bubble painted without its text.
int darkPixels(const QImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            dark += qGray(image.pixel(x, y)) < 100;
        }
    }
    return dark;
}

} // namespace

class TestChatDialogListDelegate : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the other tests, so the font is set before a row is
    // measured. The expectations written in terms of PIXEL_SIZE depend on that order.
    void initTestCase();
    void sizes_data();
    void sizes();
    void textBubbleHeights();
    void wrapWidths();
    void textIsPlainNoticeIsMarkdown();
    void noticeLoadsNoResource();
    void lines_data();
    void lines();
    void senderName_data();
    void senderName();
    void editorPlacement_data();
    void editorPlacement();
    void editorHidesPaintedText();
    void editorFollowsItsContent();

private:
    // Parent of the delegates that the tests create on the stack. Each delegate leaves its scope
    // before this widget is destroyed and takes itself off the list of children, so it is not
    // deleted twice.
    QWidget parent;
};

void TestChatDialogListDelegate::initTestCase()
{
    useFixedFont();
}

// Heights of -1 are not checked (they depend on the font's line height).
void TestChatDialogListDelegate::sizes_data()
{
    QTest::addColumn<qint64>("sender");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("showNames");
    QTest::addColumn<int>("viewWidth");
    QTest::addColumn<QSize>("size");

    // A text wraps at two thirds of the view: 600 * 2 / 3 = 400. Views under 200 count as 200, so
    // the next row expects 200 * 2 / 3 = 133 for a view of 100.
    QTest::newRow("long text wraps at two thirds") << PEER << 0 << LONG_TEXT << false << 600 << QSize(400, -1);
    QTest::newRow("narrow view wraps at two thirds of 200") << VIEWER << 0 << LONG_TEXT << false << 100 << QSize(133, -1);
    QTest::newRow("own invitation") << VIEWER << 3 << ROOM_OF_FIVE << true << 600 << QSize(380, 140);
    QTest::newRow("invitation, names hidden") << PEER << 3 << ROOM_OF_FIVE << false << 600 << QSize(380, 140);
    // A name line adds 20 to the height, 140 + 20 = 160, and needs both a sender other than the
    // viewer and names switched on. The two rows before this one each lack one of these
    // conditions.
    QTest::newRow("invitation under a name") << PEER << 3 << ROOM_OF_FIVE << true << 600 << QSize(380, 160);
    QTest::newRow("result of five, wide view") << qint64(0) << 100 << ROOM_OF_FIVE << true << 600 << QSize(400, 210);
    // Four fifths of the view: 300 * 0.8 = 240. The same share of 600 would be 480, but the wide
    // row expects 400, so the width is capped. Sender 0 gets no name line even though names are
    // shown.
    QTest::newRow("result of five, narrow view") << qint64(0) << 100 << ROOM_OF_FIVE << true << 300 << QSize(240, 210);
    QTest::newRow("result that is no JSON") << qint64(0) << 100 << QStringLiteral("{oops") << true << 600 << QSize(400, 60);
    QTest::newRow("time divider") << qint64(0) << -1 << QString() << true << 600 << QSize(100, PIXEL_SIZE + 20);
    QTest::newRow("status line") << VIEWER << -3 << QStringLiteral("发送失败") << true << 600 << QSize(100, PIXEL_SIZE + 20);
    // A notice takes three quarters of the view however short its text is: 200 * 3 / 4 = 150. A
    // view of 120 counts as 200 and gives 150 again, 600 gives 450, and 1000 stops at 500 instead
    // of reaching 750.
    QTest::newRow("short notice, narrow view") << qint64(0) << -2 << QStringLiteral("通知") << false << 200 << QSize(150, -1);
    QTest::newRow("notice, view under 200") << qint64(0) << -2 << QStringLiteral("通知") << false << 120 << QSize(150, -1);
    QTest::newRow("notice, wide view") << qint64(0) << -2 << QStringLiteral("通知") << false << 600 << QSize(450, -1);
    QTest::newRow("notice, very wide view") << qint64(0) << -2 << LONG_TEXT << false << 1000 << QSize(500, -1);
    QTest::newRow("unknown type") << VIEWER << -5 << QStringLiteral("x") << true << 600 << QSize(100, 50);
    // The name line is added for a type the delegate does not know as well: 50 + 20 = 70.
    QTest::newRow("unknown type under a name") << PEER << -5 << QStringLiteral("x") << true << 600 << QSize(100, 70);
}

void TestChatDialogListDelegate::sizes()
{
    QFETCH(qint64, sender);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(bool, showNames);
    QFETCH(int, viewWidth);
    QFETCH(QSize, size);
    ChatDialogListDelegate delegate(&parent);
    Row row(sender, type, text, showNames, viewWidth);
    const QSize measured = row.size(delegate, viewWidth);
    QCOMPARE(measured.width(), size.width());
    // The width is compared for each row of the table, the height only where the table gives one,
    // as the heights of wrapped text and notices are left at -1.
    if (size.height() >= 0) {
        QCOMPARE(measured.height(), size.height());
    }

    // A row without a content.
    QStandardItemModel empty;
    // The item has a display text but no chat content under the content role. It has to get the
    // same 100 by 50 as an unknown type, and so does an invalid index, rather than the delegate
    // using a null content.
    empty.appendRow(new QStandardItem(QStringLiteral("x")));
    QCOMPARE(delegate.sizeHint(rowOption(&row.view, QRect()), empty.index(0, 0)), QSize(100, 50));
    QCOMPARE(delegate.sizeHint(rowOption(&row.view, QRect()), QModelIndex()), QSize(100, 50));
}

// A short text keeps its natural width whatever the view; a name adds 20 to another
// user's row only; a long text is taller than a short one.
void TestChatDialogListDelegate::textBubbleHeights()
{
    ChatDialogListDelegate delegate(&parent);
    Row own(VIEWER, 0, QStringLiteral("你好"), true, 600);
    Row peer(PEER, 0, QStringLiteral("你好"), false, 600);
    Row named(PEER, 0, QStringLiteral("你好"), true, 600);
    Row longText(PEER, 0, LONG_TEXT, false, 600);
    const QSize ownSize = own.size(delegate, 600);
    // The upper limit shows that the bubble shrinks to its text: at the full wrap width it would
    // be 400 wide. Doubling the view to 1200 in the next check must not change it either.
    QVERIFY(ownSize.width() < 100);
    QCOMPARE(own.size(delegate, 1200), ownSize);
    QCOMPARE(peer.size(delegate, 600), ownSize);
    QCOMPARE(named.size(delegate, 600), ownSize + QSize(0, 20));
    // More than one PIXEL_SIZE of extra height means that the long text really went onto further
    // lines.
    QVERIFY(longText.size(delegate, 600).height() > ownSize.height() + PIXEL_SIZE);
    // The row is the laid-out document plus 20. The label placement below shows how this is split:
    // the text starts 10 under the row's top, which leaves 10 beneath it.
    QCOMPARE(ownSize.height(), int(own.layout()->size().height()) + 20);
}

// A text's wrap width only shrinks with the view; a notice follows the view both ways.
void TestChatDialogListDelegate::wrapWidths()
{
    ChatDialogListDelegate delegate(&parent);
    Row text(PEER, 0, LONG_TEXT, false, 600);
    Row notice(0, -2, LONG_TEXT, false, 600);
    QCOMPARE(text.size(delegate, 600).width(), 400);
    QCOMPARE(text.size(delegate, 300).width(), 200);
    // Two thirds of 900 would be 600, but the width of 200 from the narrower view before it stays.
    // The order of the three calls matters, since a fresh row measured at 900 would not show this.
    QCOMPARE(text.size(delegate, 900).width(), 200);
    QCOMPARE(notice.size(delegate, 600).width(), 450);
    QCOMPARE(notice.size(delegate, 300).width(), 225);
    // The notice grows again after the narrow view. Three quarters of 900 would be 675, so the cap
    // of 500 applies.
    QCOMPARE(notice.size(delegate, 900).width(), 500);
}

void TestChatDialogListDelegate::textIsPlainNoticeIsMarkdown()
{
    ChatDialogListDelegate delegate(&parent);
    const QString markup = QStringLiteral("<b>x</b><img src=\"a.png\"> **y** # z");
    Row text(PEER, 0, markup, false, 600);
    text.size(delegate, 600);
    // Tags, the picture and the Markdown signs all have to come back character for character. Had
    // the text been read as HTML or Markdown, some of them would be gone from the plain text.
    QCOMPARE(text.layout()->toPlainText(), markup);

    Row notice(0, -2, QStringLiteral("**公告**正文"), false, 600);
    notice.size(delegate, 600);
    const QTextDocument* document = notice.layout();
    QCOMPARE(document->toPlainText(), QStringLiteral("公告正文"));
    // Looks at the first fragment of the first block, the words that stood between the asterisks.
    // The plain text alone would not show whether the bold was applied or the asterisks were just
    // dropped.
    QVERIFY(document->begin().begin().fragment().charFormat().fontWeight() >= QFont::Bold);

    // The label shows the same: the text as typed, the notice formatted.
    QLabel label;
    // A bare QLabel stands in for the delegate's own editor. Its default format is AutoText, which
    // would show the markup as rich text, so the check proves that setEditorData() sets the format
    // itself.
    delegate.setEditorData(&label, text.index());
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QCOMPARE(label.text(), markup);
    delegate.setEditorData(&label, notice.index());
    QVERIFY(label.text().contains(QStringLiteral("公告")));
    QVERIFY(!label.text().contains(QStringLiteral("**")));
}

// A notice naming a local picture, a data: picture and raw HTML pictures shows its words
// only: its document loads nothing and the label is handed no picture to load.
void TestChatDialogListDelegate::noticeLoadsNoResource()
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("secret.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QUrl file = QUrl::fromLocalFile(picture);
    // Each way of naming a picture gets its own place: a file URL, a data: URL, an img tag and a
    // table background. The three-argument arg() fills the places in one pass, so a percent sign
    // inside the path is not taken for another place, and %3 is used twice.
    const QString markdown = QStringLiteral("# 公告\n\n![a](%1) 文字 ![b](data:image/png;base64,%2)\n\n"
                                            "<img src=\"%3\">\n\n<table background=\"%3\"><tr><td>格</td></tr></table>\n")
                                 .arg(file.toString(), QString::fromLatin1(QByteArray("x").toBase64()), picture);

    // The check can fail: an ordinary document does load the file.
    QTextDocument ordinary;
    QVERIFY(ordinary.resource(QTextDocument::ImageResource, file).isValid());

    ChatDialogListDelegate delegate(&parent);
    Row notice(0, -2, markdown, false, 600);
    notice.size(delegate, 600);
    QTextDocument* document = notice.layout();
    // The words between the two pictures have to survive, so dropping the whole paragraph would
    // not pass. The checks after it look at the document's formats first and then ask it for the
    // resources directly.
    QVERIFY(document->toPlainText().contains(QStringLiteral("文字")));
    QVERIFY(!hasImage(document));
    QVERIFY(!document->resource(QTextDocument::ImageResource, file).isValid());
    QVERIFY(!document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("qrc:/res/svg/ic_add.svg"))).isValid());

    QLabel label;
    delegate.setEditorData(&label, notice.index());
    QVERIFY(label.text().contains(QStringLiteral("文字")));
    // The label lays out its text in a document of its own, outside the notice's document that
    // refuses to load. The references therefore have to be missing from the string it is given.
    QVERIFY(!label.text().contains(QStringLiteral("<img"), Qt::CaseInsensitive));
    QVERIFY(!label.text().contains(QStringLiteral("secret.png")));
    QVERIFY(!label.text().contains(QStringLiteral("data:")));
}

// The one line of dividers and status lines, and a notice's header: centred, the time
// short when it is today.
void TestChatDialogListDelegate::lines_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("createdAt");
    QTest::addColumn<QString>("line");
    QTest::addColumn<qreal>("opacity");

    // One second past midnight belongs to today at whatever hour the test runs, and "00:00" shows
    // that the short form drops the seconds.
    const QDateTime today(QDate::currentDate(), QTime(0, 0, 1));
    const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(12, 34, 56));
    QTest::newRow("divider today") << -1 << QString() << today << "00:00" << 0.5;
    // The digits in the format string are no format letters and pass through unchanged. Only the
    // date is filled in, and the time is the fixed one from above.
    QTest::newRow("divider yesterday") << -1 << QString() << yesterday << yesterday.toString("yyyy-MM-dd 12:34:56") << 0.5;
    QTest::newRow("status line") << -3 << QStringLiteral("发送失败，网络错误") << yesterday << "发送失败，网络错误" << 1.0;
    QTest::newRow("notice header today") << -2 << QStringLiteral("正文") << today << "00:00" << 0.5;
    QTest::newRow("notice header earlier") << -2 << QStringLiteral("正文") << yesterday
                                           << yesterday.toString("yyyy-MM-dd 12:34:56") << 0.5;
}

void TestChatDialogListDelegate::lines()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QDateTime, createdAt);
    QFETCH(QString, line);
    QFETCH(qreal, opacity);
    ChatDialogListDelegate delegate(&parent);
    Row row(0, type, text, false, 600);
    // The model shares this content, so the time set here is the one the row paints.
    row.chat->setCreatedAt(createdAt);
    const QSize size = row.size(delegate, 600);
    PaintRecorder recorder(QSize(600, 400));
    QPainter painter(&recorder);
    delegate.paint(&painter, rowOption(&row.view, QRect(QPoint(0, 0), QSize(600, size.height()))), row.index());
    painter.end();
    QVERIFY(!recorder.texts.isEmpty());
    // A notice paints its body as well, so the header has to be the first text painted for this
    // check to find it.
    const PaintRecorder::Text& first = recorder.texts.first();
    QCOMPARE(first.text, line);
    QCOMPARE(first.opacity, opacity);
    const int width = QFontMetrics(first.font).horizontalAdvance(line);
    QVERIFY(qAbs(first.position.x() + width / 2.0 - 300) <= 1);
}

void TestChatDialogListDelegate::senderName_data()
{
    QTest::addColumn<qint64>("sender");
    QTest::addColumn<bool>("showNames");
    QTest::addColumn<QStringList>("names"); // texts at pixel size 12

    QTest::newRow("cached peer") << PEER << true << QStringList{"墨染"};
    QTest::newRow("peer missing from the cache") << qint64(100009) << true << QStringList{"100009"};
    QTest::newRow("names hidden") << PEER << false << QStringList{};
    QTest::newRow("own text") << VIEWER << true << QStringList{};
}

void TestChatDialogListDelegate::senderName()
{
    QFETCH(qint64, sender);
    QFETCH(bool, showNames);
    QFETCH(QStringList, names);
    UserDataCache peer(PEER, QStringLiteral("墨染"), QString(), QString(), QString(), false, QDateTime());
    // The cache is one object for the whole process. The name is saved before the row is built, so
    // the model can find it whenever it looks; the uncached sender falls back to its number.
    CacheManager::getInstance()->saveUserCache(peer);
    ChatDialogListDelegate delegate(&parent);
    Row row(sender, 0, QStringLiteral("文字"), showNames, 600);
    const QSize size = row.size(delegate, 600);
    PaintRecorder recorder(QSize(600, 400));
    QPainter painter(&recorder);
    delegate.paint(&painter, rowOption(&row.view, QRect(QPoint(0, 0), QSize(600, size.height()))), row.index());
    painter.end();
    QCOMPARE(recorder.textsOfSize(12), names);
    if (!names.isEmpty()) {
        // The name starts at x 55, the same left edge that the label of a peer's text has in the
        // placement table.
        QCOMPARE(recorder.texts.first().position, QPointF(55, 17));
    }
}

// Where the label goes for a row at (0, 100), 600 wide: exactly over the painted text.
void TestChatDialogListDelegate::editorPlacement_data()
{
    QTest::addColumn<qint64>("sender");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("showNames");
    QTest::addColumn<bool>("editor");
    QTest::addColumn<QPoint>("topLeft"); // of the label, the right edge for own texts

    QTest::newRow("peer text") << PEER << 0 << false << true << QPoint(55, 110);
    // The text moves down by 16 under a name, from 110 to 126, although the row itself grows by
    // 20.
    QTest::newRow("peer text under a name") << PEER << 0 << true << true << QPoint(55, 126);
    // The last pixel column of the row is 599, and the text ends 55 before it, at 544. The left
    // edge depends on the measured width, so the test subtracts that width from this value.
    QTest::newRow("own text") << VIEWER << 0 << true << true << QPoint(599 - 55, 110);
    QTest::newRow("notice") << qint64(0) << -2 << false << true << QPoint(-1, 100 + PIXEL_SIZE + 10);
    QTest::newRow("invitation") << PEER << 3 << false << false << QPoint();
    QTest::newRow("divider") << qint64(0) << -1 << false << false << QPoint();
    QTest::newRow("status line") << qint64(0) << -3 << false << false << QPoint();
    QTest::newRow("result") << qint64(0) << 100 << false << false << QPoint();
}

void TestChatDialogListDelegate::editorPlacement()
{
    QFETCH(qint64, sender);
    QFETCH(int, type);
    QFETCH(bool, showNames);
    QFETCH(bool, editor);
    QFETCH(QPoint, topLeft);
    ChatDialogListDelegate delegate(&parent);
    Row row(sender, type, type == 3 || type == 100 ? ROOM_OF_FIVE : QStringLiteral("一句话"), showNames, 600);
    const QSize size = row.size(delegate, 600);
    const QStyleOptionViewItem option = rowOption(&row.view, QRect(0, 100, 600, size.height()));
    QWidget* label = delegate.createEditor(&row.view, option, row.index());
    // Comparing before the early return makes a label missing where one is expected fail, instead
    // of ending the test quietly.
    QCOMPARE(label != nullptr, editor);
    if (!label) {
        return;
    }
    QVERIFY(qobject_cast<QLabel*>(label));
    QCOMPARE(label->parent(), &row.view);
    delegate.setEditorData(label, row.index());
    delegate.updateEditorGeometry(label, option, row.index());
    const QRect placed = label->geometry();
    if (type == -2) {
        // The label is centred, and its x is derived from the width, which is why the table holds
        // -1. Its top lies PIXEL_SIZE + 10 under the row's top and its height is PIXEL_SIZE + 20
        // less than the row's, so 10 remain below it.
        QCOMPARE(placed, QRect(QPoint((600 - size.width()) / 2, topLeft.y()),
                               QSize(size.width(), size.height() - PIXEL_SIZE - 20)));
        return;
    }
    // Takes away what is not text: 20 of padding and, under a name, another 20. The result has to
    // match the document's own size as well, or the label's lines would not fall on the painted
    // ones.
    const QSize textSize(size.width(), size.height() - 20 - (showNames && sender != VIEWER ? 20 : 0));
    QCOMPARE(placed.size(), textSize);
    QCOMPARE(placed.size(), row.layout()->size().toSize());
    if (sender == VIEWER) {
        QCOMPARE(placed.topLeft(), QPoint(topLeft.x() - size.width(), topLeft.y()));
    } else {
        QCOMPARE(placed.topLeft(), topLeft);
    }
    const auto* shown = static_cast<QLabel*>(label);
    QVERIFY(shown->wordWrap());
    QCOMPARE(shown->margin(), 10);
    QCOMPARE(shown->textInteractionFlags(), Qt::TextSelectableByMouse);
    // QLabel switches to click focus when its text becomes selectable by mouse, so the delegate
    // has to set this policy after the flags. Otherwise a click on the label would take the
    // keyboard focus.
    QCOMPARE(shown->focusPolicy(), Qt::NoFocus);
    delegate.destroyEditor(label, row.index());
}

// While the label is open the row paints its bubble without the text; closing the label
// brings the text back.
void TestChatDialogListDelegate::editorHidesPaintedText()
{
    ChatDialogListDelegate delegate(&parent);
    Row row(PEER, 0, QStringLiteral("看得见的文字看得见的文字"), false, 600);
    const QSize size = row.size(delegate, 600);
    const QStyleOptionViewItem option = rowOption(&row.view, QRect(QPoint(0, 0), QSize(600, size.height())));
    // Only the delegate paints into this image. The label is a separate widget and never appears
    // in it, so a dark pixel can only come from the row itself.
    const auto paintRow = [&] {
        QImage image(600, size.height(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, row.index());
        return image;
    };
    const QImage before = paintRow();
    // Without this check, the count of 0 further down would also pass for a row that never painted
    // a text.
    QVERIFY(darkPixels(before) > 20);

    QPointer<QWidget> label = delegate.createEditor(&row.view, option, row.index());
    delegate.updateEditorGeometry(label, option, row.index());
    QCOMPARE(darkPixels(paintRow()), 0);

    delegate.destroyEditor(label, row.index());
    // Compared before the event loop runs, so the text has to return with destroyEditor() itself
    // and not when the widget is finally deleted. That deletion may come later, which is why the
    // pointer is polled afterwards.
    QCOMPARE(paintRow(), before);
    QTRY_VERIFY(label.isNull());
}

// Rows announced above an open label move it with its content: the new row at the old
// row number paints its text, the labelled one does not until the label closes.
void TestChatDialogListDelegate::editorFollowsItsContent()
{
    QListView view;
    view.resize(600, 400);
    // The model and the delegate belong to the view and are deleted with it.
    auto* model = new ChatDialogListModel(VIEWER, {content(PEER, 0, QStringLiteral("被选中的文字"))}, false, &view);
    auto* delegate = new ChatDialogListDelegate(&view);
    view.setModel(model);
    view.setItemDelegate(delegate);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Paints one row at the top of an image of its own, wherever the row lies in the view. The
    // result depends on what the delegate knows about the index and not on scrolling.
    const auto darkInRow = [&](int row) {
        const QModelIndex index = model->index(row);
        const QSize size = delegate->sizeHint(rowOption(&view, QRect()), index);
        QImage image(600, size.height(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate->paint(&painter, rowOption(&view, image.rect()), index);
        return darkPixels(image);
    };
    view.openPersistentEditor(model->index(0));
    QVERIFY(view.isPersistentEditorOpen(model->index(0)));
    QCOMPARE(darkInRow(0), 0);

    // The insertion moves the labelled content from row 0 to row 1. A delegate that remembered the
    // row number would now hide the text of the new row and paint the labelled one, the reverse of
    // the two counts expected here.
    model->prependDialogs({content(PEER, 0, QStringLiteral("新来的文字"))});
    QVERIFY(view.isPersistentEditorOpen(model->index(1)));
    QVERIFY(darkInRow(0) > 20);
    QCOMPARE(darkInRow(1), 0);

    view.closePersistentEditor(model->index(1));
    QVERIFY(darkInRow(1) > 20);
}

// Creates the QApplication before the test object, which the test's QWidget member needs.
QTEST_MAIN(TestChatDialogListDelegate)
#include "tst_chatdialoglistdelegate.moc"
