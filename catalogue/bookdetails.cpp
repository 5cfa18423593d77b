#include "catalogue/bookdetails.h"

#include "books/bookmanager.h"
#include "books/onebook.h"

#include <QDateTime>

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
    if (introduction.size() > MAX_INTRODUCTION_LENGTH) {
        return QStringLiteral("简介字数不能大于500字");
    }
    return QString();
}

QSharedPointer<OneBook> BookDetails::create(qint64 userId, const QString& group) const
{
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook(name, userId, cover, group, false, 0, subNamePrefix, chapNamePrefix);
    if (book) {
        store(*book, true);
    }
    return book;
}

void BookDetails::store(OneBook& book, bool created) const
{
    if (!created) {
        if (name != book.getBookName()) {
            book.setBookName(name);
            book.setUpdatedAt(QDateTime::currentDateTime());
        }
        if (!cover.isNull()) {
            book.setBookImage(cover);
        }
        if (!subNamePrefix.isEmpty()) {
            book.setSubNamePrefix(subNamePrefix);
        }
        if (!chapNamePrefix.isEmpty()) {
            book.setChapNamePrefix(chapNamePrefix);
        }
    }
    if (introduction != book.getIntroduction()) {
        book.setIntroduction(introduction);
        book.setUpdatedAt(QDateTime::currentDateTime());
    }
    book.setAutoDivider(autoDivider);
    book.setFeePrice(float(feePrice));
}
