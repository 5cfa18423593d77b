#pragma once

// Hands the catalogue panel's maker to the writing pages (EditPage::setCataloguePanel):
// each writing page then shows a CatalogueWidget of its book in its left column, which
// opens chapters in the page, exports them through it and collapses the column when its
// hide button is clicked; the pages' whole-book search opens BookFullTextSearchDialog.
// Called once at start-up, before the first writing page.
void registerCataloguePanel();
