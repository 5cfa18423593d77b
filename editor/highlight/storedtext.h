#pragma once

#include <QString>

class QMimeData;
class QTextCursor;
class QTextDocument;

// The text of an editor's document as a chapter stores it: every character as it stands,
// the no-break space (U+00A0) and the line separator (U+2028) included, and a line feed
// between paragraphs. Saving, replacing, typesetting and copying read the text this way;
// QTextDocument::toPlainText() would also turn U+00A0 into a space and U+2028 into a line
// feed, changing characters the author never touched.
//
// Loading a text into a document makes every line feed, carriage return (alone or before
// a line feed) and paragraph separator (U+2029) a paragraph break, so each of those reads
// back as one line feed. Its length equals the document's character count less the last
// block's end, so document positions are positions in it.
QString storedText(const QTextDocument* document);
// The selected characters of the cursor, read by the same rule: the part of the stored
// text between the selection's ends (empty without a selection).
QString storedText(const QTextCursor& selection);
// What a copy, cut or drag of the selection hands over: its stored characters as plain
// text, so pasting them into an editor stores what was taken. The caller owns it.
QMimeData* storedTextMimeData(const QTextCursor& selection);
