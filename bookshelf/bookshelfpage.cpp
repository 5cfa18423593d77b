#include "bookshelf/bookshelfpage.h"

#include "bookshelf/booklistwidget.h"
#include "shell/shellpages.h"

void registerBookshelf()
{
    ShellPages::setHomePage(ShellPages::MyWrite, [](QWidget* parent) { return new BookListWidget(parent); });
}
