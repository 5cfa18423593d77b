#pragma once

class QHBoxLayout;
class QListView;
class QVBoxLayout;
class QWidget;
class SvgPushButton;

// The widgets of the bookshelf page, built into it by setupUi() with the object names the
// sheet ":/res/skin/mainwindow/page/main/booklist.qss" addresses. Group buttons go into
// groupLayout before its last two items (the spacer and the header buttons). The page owns
// the form and its widgets.
struct BookListForm {
    void setupUi(QWidget* page);

    QVBoxLayout* verticalLayout = nullptr;
    QWidget* groupWidget = nullptr;
    QHBoxLayout* groupLayout = nullptr;
    QHBoxLayout* menuLayout = nullptr;
    SvgPushButton* cloudSync = nullptr;
    SvgPushButton* newBook = nullptr;
    QListView* bookListView = nullptr;
};
