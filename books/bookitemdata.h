#pragma once

#include <QIcon>
#include <QString>

// The status record of a book as the bookshelf and the catalogue show it. The book hands
// out copies and changes it under its own lock (OneBook::getItemData, updateItemData).
struct BookItemData {
    QIcon bookIcon;                // the cover; cache of OneBook::getBookImage
    bool defaultBookImage = false; // bookIcon is the default cover
    bool busy = false;             // a long job (sync, export, TXT import) works on the book
    QString operation;             // that job's name as the user sees it, e.g. "导入TXT"
    float progress = 0;            // the job's progress, 0 to 1
    QString message;               // text of the job's current step
    QString errorText;             // error lines "● ...\n"; non-empty after a job: it failed
    int cloudStatus = 0;           // cached cloud status of the book
};
