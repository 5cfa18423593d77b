/*
 * Registers a factory that makes a new EditPage for the given book and parent.
 */
#include "editor/writingpage.h"

#include "editor/editpage.h"
#include "shell/shellpages.h"

void registerWritingPage()
{
    ShellPages::setWritingPage(
        [](const QSharedPointer<OneBook>& book, QWidget* parent) { return new EditPage(book, parent); });
}
