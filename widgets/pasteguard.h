#pragma once

#include <QMimeData>

// The base of every editable text box of the program, QTextEdit and QPlainTextEdit alike:
// pasted data that offers no format at all inserts nothing, and the program goes on.
//
// Qt 6.4's text control reads the first entry of the pasted data's format list without
// looking whether there is one. The desktop's clipboard hands over just such data when
// nothing was copied since the desktop started, or the program that copied has closed and
// no clipboard manager keeps its data. Ctrl+V, Shift+Insert, the context menu, the middle
// button and a drop all paste through insertFromMimeData(), so the guard stands there;
// data that offers a format pastes as the box's own insertFromMimeData() does (Qt inserts
// nothing for data without text).
//
// insertFromMimeData() is public here: code that holds a box pastes data into it as the
// middle button does, through the guard.
template <class Edit>
class PasteGuard : public Edit
{
public:
    using Edit::Edit;

    void insertFromMimeData(const QMimeData* source) override
    {
        if (source != nullptr && !source->formats().isEmpty()) {
            Edit::insertFromMimeData(source);
        }
    }
};
