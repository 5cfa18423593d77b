/*
 * Keeps one book and mirrors it on the card. A report from the event bus enters at onEventBus,
 * which replaces the held book and calls init; init alone fills the value labels, choosing between
 * the filled card and the empty state. The button runs the other way: continueWriting posts the
 * held book to the bus unless that book is being deleted. setupUi has to run first, as the other
 * methods use the widgets it creates without checking them.
 */
#include "bookshelf/latewritewidget.h"

#include "books/onebook.h"
#include "bookshelf/bookdeletion.h"
#include "core/bus.h"
#include "core/constants.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "widgets/svglabel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// An empty svg leaves the label without an icon; the three value labels are made that way and get
// their text in init.
SvgLabel* svgLabel(QWidget* parent, const QString& name, const QString& svg = QString())
{
    auto* label = new SvgLabel(parent);
    label->setObjectName(name);
    if (!svg.isEmpty()) {
        label->setSvgFile(svg);
    }
    return label;
}

} // namespace

LateWriteWidget::LateWriteWidget(QWidget* parent)
    : EmptyWidget(parent)
{
    setupUi();
    // Subscribed after setupUi, so a report finds the labels in place.
    EventBus::getDefault()->subscribe(this, {EVENT_RECENT_BOOK_CHANGED});
    connect(continueWrite, &QPushButton::clicked, this, &LateWriteWidget::continueWriting);
}

LateWriteWidget::~LateWriteWidget()
{
    // Ends the subscription taken in the constructor, so that the bus is not left with a destroyed
    // widget to call.
    EventBus::getDefault()->unsubscribe(this, {});
}

void LateWriteWidget::setupUi()
{
    setObjectName(QStringLiteral("LateWriteWidget"));
    resize(330, 180);
    setFixedHeight(180);

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(10, 6, 10, 6);
    auto* title = new QLabel(QStringLiteral("最近创作"), this);
    title->setObjectName(QStringLiteral("title"));
    verticalLayout->addWidget(title);

    mainWidget = new QWidget(this);
    mainWidget->setObjectName(QStringLiteral("mainWidget"));
    auto* mainLayout = new QHBoxLayout(mainWidget);
    mainLayout->setObjectName(QStringLiteral("_3"));
    mainLayout->setSpacing(10);
    mainLayout->setContentsMargins(10, 10, style()->pixelMetric(QStyle::PM_LayoutRightMargin), 10);
    imageView = new QLabel(mainWidget);
    imageView->setObjectName(QStringLiteral("imageView"));
    imageView->setFixedSize(90, 120);
    // Whatever size the pixmap has, it is stretched to the fixed 90 by 120, without regard to its
    // proportions.
    imageView->setScaledContents(true);
    mainLayout->addWidget(imageView);

    auto* textLayout = new QVBoxLayout();
    textLayout->setObjectName(QStringLiteral("_2"));
    textLayout->setSpacing(4);
    bookName = new QLabel(mainWidget);
    bookName->setObjectName(QStringLiteral("bookName"));
    bookName->setStyleSheet(QStringLiteral("font-size:19px;"));
    // The book's name and its last chapter's title come from the book file (a backup may
    // come from anyone): shown as typed, never as markup.
    bookName->setTextFormat(Qt::PlainText);
    textLayout->addWidget(bookName);
    auto* formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    formLayout->setVerticalSpacing(2);
    wordCount = svgLabel(mainWidget, QStringLiteral("wordCount"));
    lateChapter = svgLabel(mainWidget, QStringLiteral("lateChapter"));
    lateChapter->setTextFormat(Qt::PlainText);
    lateTime = svgLabel(mainWidget, QStringLiteral("lateTime"));
    formLayout->addRow(svgLabel(mainWidget, QStringLiteral("img1"), QStringLiteral(":/res/svg/ic_count.svg")), wordCount);
    formLayout->addRow(svgLabel(mainWidget, QStringLiteral("img2"), QStringLiteral(":/res/svg/ic_progress.svg")),
                       lateChapter);
    formLayout->addRow(svgLabel(mainWidget, QStringLiteral("img3"), QStringLiteral(":/res/svg/ic_history.svg")),
                       lateTime);
    textLayout->addLayout(formLayout);
    continueWrite = new QPushButton(QStringLiteral("继续创作"), mainWidget);
    continueWrite->setObjectName(QStringLiteral("continueWrite"));
    continueWrite->setFixedSize(100, 32);
    textLayout->addWidget(continueWrite, 0, Qt::AlignRight | Qt::AlignBottom);
    mainLayout->addLayout(textLayout);
    verticalLayout->addWidget(mainWidget, 1);
    verticalLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void LateWriteWidget::init()
{
    // Hidden until the labels are filled, so the figures of a former book do not stay on view when
    // there is no book now.
    mainWidget->hide();
    // Held by a QPointer, which reads as null if the dialog is deleted before the close below; the
    // close is then skipped.
    const QPointer<LoadingDialog> loading = LoadingDialog::showLoading(this, QStringLiteral("加载中..."));
    if (book) {
        bookName->setText(book->getBookName());
        imageView->setPixmap(book->getBookImage().pixmap(imageView->sizeHint()));
        wordCount->setText(QStringLiteral("%1 字").arg(book->getAllWordCount(false)));
        lateChapter->setText(book->getProgress());
        const QDateTime updatedAt = book->getUpdatedAt();
        lateTime->setText(updatedAt.isValid() ? updatedAt.toString(Constants::DATE_FORMAT) : QStringLiteral("暂无"));
        mainWidget->show();
    }
    if (loading) {
        loading->close();
    }
    // Called with a book as well, since an empty state set by an earlier run has to be lifted
    // again.
    showEmpty(!book, QStringLiteral("暂无记录"));
    update();
}

void LateWriteWidget::onEventBus(int event, void* msg)
{
    if (event != EVENT_RECENT_BOOK_CHANGED) {
        return;
    }
    const auto* latest = Bus::payload<EVENT_RECENT_BOOK_CHANGED>(msg);
    // A missing payload counts as no book. The copied shared pointer keeps the book alive after
    // the event's own data is gone.
    book = latest ? *latest : QSharedPointer<OneBook>();
    init();
}

void LateWriteWidget::continueWriting()
{
    if (!book) {
        return;
    }
    // A book on its way to the recycle bin does not open.
    if (BookDeletion::isRunning(book->getFile()->fileName())) {
        ToastDialog::error(this, QStringLiteral("书籍《%1》正在%2，请稍后").arg(book->getBookName(), BookDeletion::OPERATION));
        return;
    }
    // A reference of its own: should a handler of the event bring about a new report that replaces
    // the member, this book still lives until the post is over.
    QSharedPointer<OneBook> opened = book;
    Bus::post<EVENT_OPEN_BOOK>(opened);
}
