#pragma once

#include "books/cloudstate.h"

#include <QImage>
#include <QString>

// The status record of a book as the bookshelf and the catalogue show it. The book hands
// out copies and changes it under its own lock (OneBook::getItemData, updateItemData).
// Pool jobs copy it too, so it holds no pixmap or icon: those are made on the GUI thread
// only (OneBook::getBookImage).
struct BookItemData {
    QImage cover;                  // the cover decoded (an image, safe on any thread); cache of OneBook::coverImage
    bool defaultBookImage = false; // cover is the default cover
    bool busy = false;             // a long job (sync, export, TXT import) works on the book
    QString operation;             // that job's name as the user sees it, e.g. "导入TXT"
    float progress = 0;            // the job's progress, 0 to 1
    QString message;               // text of the job's current step
    QString errorText;             // error lines "● ...\n"; non-empty after a job: it failed
    CloudState cloudStatus;        // cached cloud status of the book
};
