/*
 * Builds a form for a book's details, fills it from an existing book when there is one, and turns
 * the entries back into a BookDetails that is checked and stored. Whether book is null decides the
 * mode: init() fills the form and changes the titles for a book that exists, and doFinish() either
 * stores into it or creates one. The constructor only builds and styles the widgets; init() must
 * run before the buttons or the cover do anything. A chosen cover waits in cover until OK, so
 * cancelling the dialog stores nothing.
 */
#include "catalogue/createbookdialog.h"

#include "books/onebook.h"
#include "catalogue/bookdetails.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/imagecropdialog.h"
#include "shell/titlebar.h"
#include "shell/toastdialog.h"
#include "widgets/pasteguard.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString DEFAULT_COVER = QStringLiteral(":/res/image/default_book_image.png");
// The crop has the same 3:4 shape as the 90 x 120 button, so the icon scales by 0.75 without bars
// or distortion.
constexpr int COVER_WIDTH = 120;
constexpr int COVER_HEIGHT = 160;

QLabel* indentedLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setIndent(10);
    return label;
}

// The maximum length makes the field cut longer input itself, whether typed, pasted or set by
// init(), so the text doFinish() reads is never longer.
QLineEdit* lineEdit(QWidget* parent, const QString& name, const QString& placeholder, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

CreateBookDialog::CreateBookDialog(QWidget* parent, const QSharedPointer<OneBook>& book, const QString& group)
    : GvDialog(parent, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowCloseButtonHint, false, true)
    , book(book)
    , group(group)
{
    setupUi();
    setQSS();
}

// Lays out one column from title bar to buttons, with the texts and default cover of create mode;
// init() overwrites them when a book is edited.
void CreateBookDialog::setupUi()
{
    setObjectName(QStringLiteral("CreateBookDialog"));
    resize(400, 330);
    setMinimumSize(400, 330);
    setWindowTitle(QStringLiteral("新建书籍"));

    auto* createBookLayout = new QVBoxLayout(this);
    createBookLayout->setObjectName(QStringLiteral("createBookLayout"));
    createBookLayout->setSpacing(5);
    createBookLayout->setContentsMargins(0, 0, 0, 0);

    titleLabel = addTitleBar(createBookLayout, QStringLiteral("新建书籍"))->titleLabel();

    auto* bookMsgLayout = new QHBoxLayout();
    bookMsgLayout->setObjectName(QStringLiteral("bookMsgLayout"));
    bookMsgLayout->setSpacing(10);
    bookMsgLayout->setContentsMargins(10, 10, 10, 10);
    bookImage = new QPushButton(this);
    bookImage->setObjectName(QStringLiteral("bookImage"));
    bookImage->setFixedSize(90, 120);
    bookImage->setCursor(Qt::PointingHandCursor);
    bookImage->setFlat(true);
    bookImage->setIcon(QIcon(DEFAULT_COVER));
    bookImage->setIconSize(QSize(90, 120));
    bookMsgLayout->addWidget(bookImage);
    auto* bookMsgFormLayout = new QFormLayout();
    bookMsgFormLayout->setObjectName(QStringLiteral("bookMsgFormLayout"));
    bookMsgFormLayout->setContentsMargins(0, 0, 0, 0);
    auto* label3 = new QLabel(QStringLiteral("书名"), this);
    label3->setObjectName(QStringLiteral("label_3"));
    bookNameEdit = lineEdit(this, QStringLiteral("bookNameEdit"), QStringLiteral("书籍名称 (最多30字)"),
                            BookDetails::MAX_NAME_LENGTH);
    bookMsgFormLayout->addRow(label3, bookNameEdit);
    auto* label5 = new QLabel(QStringLiteral("简介"), this);
    label5->setObjectName(QStringLiteral("label_5"));
    // A plain text edit has no maximum length, so the 500 in the placeholder does not stop typing;
    // the whole text goes to details.check() on OK.
    introductionEdit = new PasteGuard<QPlainTextEdit>(this);
    introductionEdit->setObjectName(QStringLiteral("introductionEdit"));
    introductionEdit->setPlaceholderText(QStringLiteral("请输入简介 (最多500字，可选)"));
    bookMsgFormLayout->addRow(label5, introductionEdit);
    bookMsgLayout->addLayout(bookMsgFormLayout);
    createBookLayout->addLayout(bookMsgLayout);

    createBookLayout->addWidget(indentedLabel(this, QStringLiteral("subChapNameLabel"),
                                              QStringLiteral("分卷和章节标题前缀 (%n为阿拉伯数字，%N为中文数字)")));
    auto* subChapNameLayout = new QHBoxLayout();
    subChapNameLayout->setObjectName(QStringLiteral("subChapNameLayout"));
    subChapNameLayout->setContentsMargins(0, 0, 10, 10);
    // The patterns shown are placeholders, not values: a field left blank reaches BookDetails as
    // an empty string.
    subName = lineEdit(this, QStringLiteral("subName"), QStringLiteral("第%n卷"), BookDetails::MAX_PREFIX_LENGTH);
    chapName = lineEdit(this, QStringLiteral("chapName"), QStringLiteral("第%n章"), BookDetails::MAX_PREFIX_LENGTH);
    subChapNameLayout->addWidget(indentedLabel(this, QStringLiteral("subNameLabel"), QStringLiteral("分卷")));
    subChapNameLayout->addWidget(subName, 1);
    subChapNameLayout->addWidget(indentedLabel(this, QStringLiteral("chapNameLabel"), QStringLiteral("章节")));
    subChapNameLayout->addWidget(chapName, 1);
    createBookLayout->addLayout(subChapNameLayout);

    createBookLayout->addWidget(indentedLabel(this, QStringLiteral("otherLabel"), QStringLiteral("其他")));
    auto* otherLayout = new QHBoxLayout();
    otherLayout->setObjectName(QStringLiteral("otherLayout"));
    otherLayout->setContentsMargins(0, 0, 10, 0);
    autoDividerSpinBox = new QSpinBox(this);
    autoDividerSpinBox->setObjectName(QStringLiteral("autoDividerSpinBox"));
    // The box keeps values set by init() within this range as well: 60000 would show as 50000.
    autoDividerSpinBox->setRange(0, 50000);
    autoDividerSpinBox->setSingleStep(100);
    feeSpinBox = new QDoubleSpinBox(this);
    feeSpinBox->setObjectName(QStringLiteral("feeSpinBox"));
    // Values are rounded to these two decimals, so a fee of 12.346 shows and reads back as 12.35.
    feeSpinBox->setDecimals(2);
    feeSpinBox->setRange(0, 999.99);
    feeSpinBox->setSingleStep(1);
    otherLayout->addWidget(indentedLabel(this, QStringLiteral("autoDividerLabel"), QStringLiteral("自动分章(字)")));
    otherLayout->addWidget(autoDividerSpinBox, 1);
    otherLayout->addWidget(indentedLabel(this, QStringLiteral("feeLabel"), QStringLiteral("千字稿费(元)")));
    otherLayout->addWidget(feeSpinBox, 1);
    createBookLayout->addLayout(otherLayout);

    createBookLayout->addStretch(1);

    auto* bottomLayout = new QHBoxLayout();
    bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
    bottomLayout->setSpacing(6);
    bottomLayout->setContentsMargins(0, 0, 10, 10);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // Text buttons like every other dialog's, without the icons a desktop theme gives.
    for (QAbstractButton* button : buttonBox->buttons()) {
        button->setIcon(QIcon());
    }
    bottomLayout->addWidget(buttonBox);
    createBookLayout->addLayout(bottomLayout);

}

// Hands out the member itself, not a copy: assigning through it changes the dialog's book, and the
// reference ends with the dialog, so copy the pointer to keep the book.
QSharedPointer<OneBook>& CreateBookDialog::getOneBook()
{
    return book;
}

void CreateBookDialog::init()
{
    for (QWidget* edit : QList<QWidget*>{bookNameEdit, introductionEdit, subName, chapName}) {
        Utils::setEditTextPlaceholderColor(edit, QColor());
    }
    if (book) {
        setWindowTitle(QStringLiteral("修改书籍"));
        titleLabel->setText(windowTitle());
        const QIcon image = book->getBookImage();
        // A book on the default image leaves the button with the picture setupUi() gave it.
        if (!book->isDefaultBookImage()) {
            bookImage->setIcon(image);
        }
        const BookDetails details = BookDetails::of(*book);
        bookNameEdit->setText(details.name);
        introductionEdit->setPlainText(details.introduction);
        subName->setText(details.subNamePrefix);
        chapName->setText(details.chapNamePrefix);
        autoDividerSpinBox->setValue(details.autoDivider);
        feeSpinBox->setValue(details.feePrice);
    }
    connect(buttonBox, &QDialogButtonBox::rejected, this, &CreateBookDialog::reject);
    // OK goes to doFinish(), not straight to accept(), so a refused or failed entry leaves the
    // dialog open with its values.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &CreateBookDialog::doFinish);
    connect(bookImage, &QPushButton::clicked, this, &CreateBookDialog::chooseCover);
}

void CreateBookDialog::chooseCover()
{
    // The crop dialog runs a nested loop, during which this dialog may go.
    const QPointer<CreateBookDialog> self(this);
    // The result stays in a local until self is tested, since writing to a member of a deleted
    // dialog would corrupt memory.
    const QPixmap chosen = ImageCropDialog::cropImage(parentNotMask(), COVER_WIDTH, COVER_HEIGHT, QString());
    if (self) {
        takeCover(chosen);
    }
}

void CreateBookDialog::takeCover(const QPixmap& chosen)
{
    cover = chosen;
    if (!cover.isNull()) {
        bookImage->setIcon(QIcon(cover));
    }
}

void CreateBookDialog::doFinish()
{
    BookDetails details;
    details.name = bookNameEdit->text();
    details.introduction = introductionEdit->toPlainText();
    details.subNamePrefix = subName->text();
    details.chapNamePrefix = chapName->text();
    details.autoDivider = autoDividerSpinBox->value();
    details.feePrice = feeSpinBox->value();
    // Without a new choice cover is a null pixmap and gives a null image, in edit mode too, as
    // init() puts the book's picture only on the button.
    details.cover = cover.toImage();
    // An empty string means accepted; otherwise it is the text for the toast. The check comes
    // first so that refused values never reach the store.
    const QString refused = details.check();
    if (!refused.isEmpty()) {
        ToastDialog::error(this, refused);
        return;
    }
    if (book) {
        if (!details.store(*book, false)) {
            ToastDialog::error(this, QStringLiteral("书籍信息保存失败，请稍后重试"));
            return;
        }
    } else {
        // A failed creation leaves book null, so the dialog stays in create mode and another OK
        // tries to create again.
        book = details.create(CloudUtil::getUserId(), group);
        if (!book) {
            ToastDialog::error(this, QStringLiteral("未知原因创建书籍失败"));
            return;
        }
    }
    accept();
}

void CreateBookDialog::setQSS()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/dialog/createbookdialog.qss"));
    Utils::SetBorderOrTitleBar(this);
}
