/*
 * Stores two factories in EditPage: one builds the catalogue widget and wires its signals to the
 * page that asked for it, the other runs the full-text search dialog on a given text.
 */
#include "catalogue/cataloguepanel.h"

#include "books/onebook.h"
#include "books/onechapter.h"
#include "catalogue/bookfulltextsearchdialog.h"
#include "catalogue/cataloguewidget.h"
#include "editor/editpage.h"

void registerCataloguePanel()
{
    EditPage::setCataloguePanel([](EditPage* page, const QSharedPointer<OneBook>& book) {
        auto* panel = new CatalogueWidget(page, book);
        // The page is receiver or context in each connection, so none outlives the panel or the
        // page.
        QObject::connect(panel, &CatalogueWidget::onOpenChapter, page, &EditPage::onOpenChapter);
        QObject::connect(panel, &CatalogueWidget::onOutPutDocx, page, &EditPage::outPutDocx);
        QObject::connect(panel, &CatalogueWidget::onHideButton, page, [page] { page->collapseLeftColumn(0); });
        QObject::connect(panel, &CatalogueWidget::onRowsChanged, page, &EditPage::refreshTabTitles);
        return panel;
    });
    EditPage::setBookSearch([](QWidget* parent, const QSharedPointer<OneBook>& book, const QString& text) {
        runDialog(new BookFullTextSearchDialog(book, text, parent));
    });
}
