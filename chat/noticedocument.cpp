/*
 * Turns Markdown into a text document without pictures, in two stages. setNotice first lets
 * QTextDocument parse the text and then edits the result, taking out image characters and
 * background images of blocks, frames and table cells. loadResource answers every request with
 * nothing, which also covers requests made before that clean-up is done.
 */
#include "chat/noticedocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

namespace {

// The frame, its tables' cells and its inner frames without background images.
void dropFrameBackgrounds(QTextFrame* frame)
{
    QTextFrameFormat format = frame->frameFormat();
    if (format.hasProperty(QTextFormat::BackgroundImageUrl)) {
        format.clearProperty(QTextFormat::BackgroundImageUrl);
        frame->setFrameFormat(format);
    }
    // Cells carry formats of their own that the frame format does not reach. A merged cell is met
    // more than once, which is harmless because the property is gone by then.
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextCharFormat cellFormat = cell.format();
                if (cellFormat.hasProperty(QTextFormat::BackgroundImageUrl)) {
                    cellFormat.clearProperty(QTextFormat::BackgroundImageUrl);
                    cell.setFormat(cellFormat);
                }
            }
        }
    }
    for (QTextFrame* child : frame->childFrames()) {
        dropFrameBackgrounds(child);
    }
}

} // namespace

NoticeDocument::NoticeDocument(QObject* parent)
    : QTextDocument(parent)
{
}

void NoticeDocument::setNotice(const QString& markdown)
{
    setMarkdown(markdown);
    dropImages();
}

QVariant NoticeDocument::loadResource(int, const QUrl&)
{
    return QVariant();
}

void NoticeDocument::dropImages()
{
    QTextCursor cursor(this);
    QList<QPair<int, int>> images; // position, length
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().hasProperty(QTextFormat::BackgroundImageUrl)) {
            QTextBlockFormat format = block.blockFormat();
            format.clearProperty(QTextFormat::BackgroundImageUrl);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Neighbouring images of equal format can share one fragment, so the length is stored
            // too. Removal waits until the walk is over, because it would disturb the iterators.
            if (it.fragment().charFormat().isImageFormat()) {
                images.append({it.fragment().position(), it.fragment().length()});
            }
        }
    }
    // Last first, so the positions still ahead stay right.
    for (auto image = images.crbegin(); image != images.crend(); ++image) {
        // With images at 5 and 9, removing 9 first leaves 5 valid; the other way round, 9 would
        // have moved to 8.
        cursor.setPosition(image->first);
        cursor.setPosition(image->first + image->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    dropFrameBackgrounds(rootFrame());
    // A picture that stood alone leaves an empty paragraph at the end.
    cursor.movePosition(QTextCursor::End);
    for (int blocks = blockCount(); blocks > 1 && lastBlock().text().trimmed().isEmpty(); blocks = blockCount()) {
        cursor.deletePreviousChar();
        // A deletion that joins no blocks ends the loop, which could otherwise run forever.
        if (blockCount() == blocks) {
            break;
        }
    }
}
