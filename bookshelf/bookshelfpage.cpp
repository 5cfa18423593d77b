/*
 * Registers a maker that builds a new MyWriteWidget under the given parent.
 */
#include "bookshelf/bookshelfpage.h"

#include "bookshelf/mywritewidget.h"
#include "shell/shellpages.h"

void registerBookshelf()
{
    ShellPages::setHomePage(ShellPages::MyWrite, [](QWidget* parent) { return new MyWriteWidget(parent); });
}
