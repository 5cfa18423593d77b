/*
 * Carries the editable details of a book between a form and the book file. of reads them from a
 * book, check gives the error text for bad input or an empty string, and create and store write
 * them. store puts its writes into one transaction, so either all of them hold or none; create
 * relies on it and removes the new file when it fails.
 */
#include "catalogue/bookdetails.h"

#include "books/bookmanager.h"
#include "books/onebook.h"

#include "store/transutil.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

// Leaves the cover unset; store skips a null cover, so the book then keeps the one it has.
BookDetails BookDetails::of(OneBook& book)
{
    BookDetails details;
    details.name = book.getBookName();
    details.introduction = book.getIntroduction();
    details.subNamePrefix = book.getSubNamePrefix();
    details.chapNamePrefix = book.getChapNamePrefix();
    details.autoDivider = book.getAutoDivider();
    details.feePrice = book.getFeePrice();
    return details;
}

QString BookDetails::check() const
{
    if (name.isEmpty()) {
        return QStringLiteral("书名不能为空");
    }
    // size() counts UTF-16 units, so a character outside the basic plane, such as many emoji,
    // counts as two.
    if (introduction.size() > MAX_INTRODUCTION_LENGTH) {
        return QStringLiteral("简介字数不能大于500字");
    }
    return QString();
}

QSharedPointer<OneBook> BookDetails::create(qint64 userId, const QString& group) const
{
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook(name, userId, cover, group, false, 0, subNamePrefix, chapNamePrefix);
    if (book && !store(*book, true)) {
        // The path is taken while the book is still open, and the book is closed before the
        // removal, because Windows refuses to delete an open file.
        const QString path = book->getFile()->fileName();
        BookManager::closeBook(book);
        QFile::remove(path);
        return QSharedPointer<OneBook>();
    }
    return book;
}

bool BookDetails::store(OneBook& book, bool created) const
{
    // Read before the transaction: a read that fails inside it would not undo the writes.
    const bool renamed = !created && name != book.getBookName();
    const bool introduced = introduction != book.getIntroduction();
    try {
        TransUtil::transaction(book.getFile()->fileName(), [&] {
            // Turns a setter's false into an exception, which leaves the transaction and so undoes
            // the writes made before it.
            const auto stored = [](bool ok, const char* key) {
                if (!ok) {
                    throw QStringLiteral("书籍信息 %1 写入失败").arg(QLatin1String(key));
                }
            };
            if (renamed) {
                stored(book.setBookName(name), "bookName");
            }
            if (!created && !cover.isNull()) {
                stored(book.setBookImage(cover), "bookImage");
            }
            // An empty prefix means no change, so a stored prefix cannot be cleared this way.
            if (!created && !subNamePrefix.isEmpty()) {
                stored(book.setSubNamePrefix(subNamePrefix), "subNamePrefix");
            }
            if (!created && !chapNamePrefix.isEmpty()) {
                stored(book.setChapNamePrefix(chapNamePrefix), "chapNamePrefix");
            }
            if (introduced) {
                stored(book.setIntroduction(introduction), "introduction");
            }
            // Only a new name or introduction counts as a change of the book; a new cover, prefix
            // or price leaves the time alone.
            if (renamed || introduced) {
                stored(book.setUpdatedAt(QDateTime::currentDateTime()), "updatedAt");
            }
            stored(book.setAutoDivider(autoDivider), "autoDivider");
            stored(book.setFeePrice(float(feePrice)), "feePrice");
        });
    } catch (const QString& error) {
        // The book remembers none of the messages rolled back with it (OneBook::setBookMsg).
        qCritical() << "BookDetails::store:" << error;
        return false;
    }
    return true;
}
