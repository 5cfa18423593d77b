#pragma once
// Helpers of the comparison, history and conflict tests: the texts and marks a pane shows,
// the toasts a widget holds (and, from the editor's helpers, a receiver counting
// EVENT_CHAPTER_TEXT_CHANGED).

#include "cataloguetest.h"
#include "tests/editor/editortest.h"

#include "catalogue/versions/diffedit.h"
#include "core/bus.h"
#include "core/utils.h"
#include "shell/toastdialog.h"

#include <QLabel>
#include <QStringList>
#include <QTextBlock>
#include <QTextLayout>

// Marks written "-2+1" (DELETE at 2, length 1) and "+5+3" (INSERT), in order.
inline QString writtenMarks(DiffEdit* edit)
{
    QStringList out;
    for (const DiffHighlighterFinder::Mark& mark : edit->getDiffFinder()->getMarks()) {
        out << QStringLiteral("%1%2+%3")
                   .arg(mark.operation == DiffMatchPatch::DELETE ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(mark.start)
                   .arg(mark.length);
    }
    return out.join(QLatin1Char(' '));
}

// The background the highlighting gave the character at a document position; invalid
// when it has none.
inline QColor backgroundAt(DiffEdit* edit, int position)
{
    const QTextBlock block = edit->document()->findBlock(position);
    const int inBlock = position - block.position();
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (range.start <= inBlock && inBlock < range.start + range.length
            && range.format.background().style() != Qt::NoBrush) {
            return range.format.background().color();
        }
    }
    return QColor();
}

// The texts of the toasts shown on a widget, as shown, oldest first.
inline QStringList toastTexts(QWidget* parent)
{
    QStringList texts;
    for (ToastDialog* toast : parent->findChildren<ToastDialog*>()) {
        for (QLabel* label : toast->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                texts << ShellTest::shownText(*label);
            }
        }
    }
    return texts;
}

// A shown window carrying the program's main sheet, as the dialogs' real parents do.
inline std::unique_ptr<QWidget> newHost()
{
    auto host = std::make_unique<QWidget>();
    host->setObjectName(QStringLiteral("host"));
    Utils::SetWidgetStyleSheet(host.get(), QStringLiteral(":/res/skin/main.qss"));
    host->resize(1000, 700);
    host->show();
    return host;
}

// The book as its file holds it, through a fresh opening of the file. Its chapters hold
// it weakly: keep it while reading them.
inline QSharedPointer<OneBook> reopened(const QSharedPointer<OneBook>& book)
{
    return BookManager::openOneBook(QFile(book->getFile()->fileName()));
}

// The chapter of that id in one of the book's volumes.
inline QSharedPointer<OneChapter> chapterById(const QSharedPointer<OneBook>& book, qint64 id)
{
    for (const QSharedPointer<OneSubsection>& sub : book->getCacheSubs(false)) {
        for (const QSharedPointer<OneChapter>& chapter : sub->getCacheChapters(false)) {
            if (chapter->id().toLongLong() == id) {
                return chapter;
            }
        }
    }
    return nullptr;
}

// The chapter of the fixture book's first volume at that row ("序章", "第2章", "第3章").
inline QSharedPointer<OneChapter> fixtureChapter(const QSharedPointer<OneBook>& book, int row)
{
    return book->getCacheSubs(false).value(1)->getCacheChapters(false).value(row);
}

