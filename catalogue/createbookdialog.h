#pragma once

#include "shell/gvdialog.h"

#include <QPixmap>
#include <QSharedPointer>
#include <QString>

class OneBook;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// The book details dialog: creates a book ("新建书籍", when built without a book) or edits
// the details of one ("修改书籍"): name, introduction, cover, the title patterns of new
// volumes and chapters, the auto-divide word count and the fee per thousand characters
// (BookDetails says what is stored). An in-window dialog over a shade that a click does
// not close; it stays open on every refused or failed OK (an error toast says why; a
// failed write keeps nothing of the values), and accepts once the values are stored.
// The bookshelf takes a created book from getOneBook() afterwards.
//
// The cover button lets the author pick a picture and crop it to 120 x 160; a cancelled
// choice leaves no cover to store but keeps the button's picture. Toasts show on the
// dialog. Sheet ":/res/skin/dialog/createbookdialog.qss", applied again on a skin change.
// GUI thread only; callers build a new dialog for every use and delete it afterwards.
class CreateBookDialog : public GvDialog
{
    Q_OBJECT
public:
    CreateBookDialog(QWidget* parent, const QSharedPointer<OneBook>& book, const QString& group);

    // The book edited, or the one created; null in create mode until creation succeeded.
    QSharedPointer<OneBook>& getOneBook();

public slots:
    // The OK handler.
    void doFinish();
    // Asks for a picture and its crop; the result replaces the chosen cover.
    void chooseCover();

protected:
    void init() override;

private:
    void setupUi();
    void setQSS();
    // Null (a cancelled choice) clears the chosen cover but keeps the button's picture.
    void takeCover(const QPixmap& cover);

    QSharedPointer<OneBook> book;
    const QString group;
    QPixmap cover;

    QLabel* titleLabel = nullptr;
    QPushButton* bookImage = nullptr;
    QLineEdit* bookNameEdit = nullptr;
    QPlainTextEdit* introductionEdit = nullptr;
    QLineEdit* subName = nullptr;
    QLineEdit* chapName = nullptr;
    QSpinBox* autoDividerSpinBox = nullptr;
    QDoubleSpinBox* feeSpinBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};
