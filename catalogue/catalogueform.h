#pragma once

class ElidedLabel;
class OpacityButton;
class QButtonGroup;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QWidget;
class SvgPushButton;
class SvgToolButton;

// The widgets of the catalogue panel, built into it by setupUi() with the object names
// the style sheets address. The panel owns the form and its widgets.
struct CatalogueForm {
    // Lays the form out on the panel: the tool row, the book's header, the three page
    // buttons and the stack of the chapter, outline and recycle lists.
    void setupUi(QWidget* panel);

    SvgPushButton* bookSetting = nullptr;
    SvgPushButton* uploadBook = nullptr;
    SvgToolButton* downloadBook = nullptr;
    QLabel* bookYunId = nullptr;
    SvgPushButton* hideButton = nullptr;
    QLabel* bookImg = nullptr;
    ElidedLabel* bookName = nullptr;
    QLabel* bookMsg = nullptr;
    QPushButton* newChapter = nullptr;
    QPushButton* newSubsection = nullptr;
    QPushButton* chapters = nullptr;
    QPushButton* outlines = nullptr;
    QPushButton* recycles = nullptr;
    QButtonGroup* chapterAndOutlineGroup = nullptr;
    OpacityButton* sort = nullptr;
    QStackedWidget* catalogueStackedWidget = nullptr;
    QWidget* chapterStatckedPage = nullptr;
    QWidget* outlineListStatckedPage = nullptr;
    QWidget* recycleStatckedPage = nullptr;
    QListView* chapterListView = nullptr;
    QListView* outlineListView = nullptr;
    QListView* recycleListView = nullptr;
};
