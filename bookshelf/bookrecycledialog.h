#pragma once

#include "shell/gvdialog.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <functional>

class BookListModel;
class BookRecycleDelegate;
class EmptyDialog;
class OneBook;
class QLabel;
class QListView;
class SvgPushButton;

// The book recycle bin ("书籍回收站"): the signed-in user's deleted books (their files carry
// ".del"), each with a button that restores it (takes ".del" off; the bookshelf hears of it
// through EVENT_BOOK_LIST_CHANGED with the book's group) and one that deletes its file for
// good, and "清空回收站", which deletes every file it can without asking. A restore never
// replaces an existing book file: it fails instead. It first drops the cloud deletion the
// book still waits for (the author keeps the book), and fails with the store's reason when
// that cannot be written. A failed removal or rename leaves the file and its row and says
// why in a toast; emptying the bin goes on past failures and lists them in one toast.
// "共 %1 本" always counts the rows left.
//
// An in-window dialog over a shade of the parent's window that a click does not close;
// the list is read once, on the pool from the first show on (isListed() once it is shown;
// until then the list is empty and "清空回收站" disabled). Toasts show on the dialog. Sheet
// ":/res/skin/dialog/bookrecycledialog.qss", applied again on a skin change. GUI thread
// only; callers build a new dialog for every use and delete it afterwards.
class BookRecycleDialog : public GvDialog
{
    Q_OBJECT
public:
    // The file operations of the bin: an empty text when done, else the reason. The
    // defaults use QFile, whose rename fails when the target exists; tests swap them to
    // make one fail.
    using RemoveFile = std::function<QString(const QString& path)>;
    using RenameFile = std::function<QString(const QString& from, const QString& to)>;
    static RemoveFile removeFile;
    static RenameFile renameFile;
    static QString removeWithQFile(const QString& path);
    static QString renameWithQFile(const QString& from, const QString& to);

    explicit BookRecycleDialog(QWidget* parent);
    ~BookRecycleDialog() override;

    // Whether the list read on the first show is there.
    bool isListed() const;

public slots:
    // Button 0 restores the book of that row, button 1 deletes it for good.
    void onButtonClicked(const QModelIndex& index, int button);
    // Deletes every book it can, in list order.
    void deleteAll();

protected:
    void init() override;

private:
    void setupUi();
    void setQSS();
    // Shows the count of the books left, and the empty state when none is.
    void showCount();

    QListView* listView = nullptr;
    QLabel* bookCountLabel = nullptr;
    SvgPushButton* deleteAllButton = nullptr;
    QList<QSharedPointer<OneBook>> books;
    BookListModel* model = nullptr;
    BookRecycleDelegate* delegate = nullptr;
    QPointer<EmptyDialog> emptyDialog;
    bool listed = false;
};
