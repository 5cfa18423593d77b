#include "editor/highlight/layoutpause.h"

#include <QTextDocument>

LayoutPause::LayoutPause(QTextDocument* document)
    : document(document)
    , pageSize(document->pageSize())
{
    // An empty page size is the layout's own sign for "nothing to lay out yet".
    if (!pageSize.isNull()) {
        document->setPageSize(QSizeF(0, 0));
    }
}

LayoutPause::~LayoutPause()
{
    // A page size set meanwhile (a resize) has laid the document out already.
    if (!pageSize.isNull() && document->pageSize().isNull()) {
        document->setPageSize(pageSize);
    }
}
