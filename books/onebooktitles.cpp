// Chinese numerals and the numbered titles of new volumes and chapters.
#include "books/onebook.h"

#include "books/onesubsection.h"

#include <QRegularExpression>

const QString OneBook::CHINESE_NUM = QStringLiteral("〇一二三四五六七八九十零壹贰叁肆伍陆柒捌玖拾百千万亿佰仟");

namespace {

const QString NEW_CHAPTER = QStringLiteral("新建章节");

// The first run of digits or numerals in a title.
const QRegularExpression TITLE_NUMBER(QStringLiteral("[0-9") + OneBook::CHINESE_NUM + QStringLiteral("]+"));

// Reads a Chinese numeral: digits (〇 零 一-九 壹-玖) and units (十 拾, 百 佰, 千 仟 inside a
// section of four places; 万 and 亿 multiply what stands before them). A unit without a
// digit before it counts as one of it (十五 is 15, 百 100); digits in a row read place by
// place (二〇二四 is 2024). Sums wrap modulo 2^64, and so modulo 2^32 for the int result.
class NumeralReader
{
public:
    // Takes the next character, one of CHINESE_NUM.
    void add(QChar c)
    {
        const qsizetype at = OneBook::CHINESE_NUM.indexOf(c);
        quint64 unit = quint64(qMax(OneBook::chineseDanWei(c), 0));
        if (c == u'拾') {
            unit = 10;
        }
        if (unit == 0) {
            digits = digits * 10 + quint64(at % 11);
            hasDigits = true;
        } else if (unit < 10000) {
            section += (hasDigits ? digits : 1) * unit;
            clearDigits();
        } else if (unit == 10000) {
            wan += levelValue(0) * unit;
            section = 0;
            clearDigits();
        } else {
            yi += levelValue(wan) * unit;
            wan = 0;
            section = 0;
            clearDigits();
        }
    }
    quint64 value() const { return yi + wan + section + digits; }

private:
    // What stands before a 万 or 亿 (higher: the part above the section); one when that
    // unit comes without anything before it.
    quint64 levelValue(quint64 higher) const
    {
        const quint64 value = higher + section + digits;
        return value == 0 && !hasDigits ? 1 : value;
    }
    void clearDigits()
    {
        digits = 0;
        hasDigits = false;
    }

    quint64 yi = 0;
    quint64 wan = 0;
    quint64 section = 0;
    quint64 digits = 0;
    bool hasDigits = false;
};

} // namespace

QString OneBook::int2chineseNum(int n)
{
    if (n == 0) {
        return QStringLiteral("零");
    }
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    static const QStringList units = {
        QString(),          QStringLiteral("十"), QStringLiteral("百"), QStringLiteral("千"),
        QStringLiteral("万"), QStringLiteral("十"), QStringLiteral("百"), QStringLiteral("千"),
        QStringLiteral("亿"), QStringLiteral("十"), QStringLiteral("百"), QStringLiteral("千"),
    };
    quint32 m = n < 0 ? quint32(0) - quint32(n) : quint32(n);
    QString text;
    for (int position = 0;; ++position) {
        text.prepend(digits.at(int(m % 10)) + units.at(position));
        if (m < 10) {
            break;
        }
        m /= 10;
    }
    if (n < 0) {
        text.prepend(QStringLiteral("负"));
    }
    static const QRegularExpression zeroUnit(QStringLiteral("零[千百十]"));
    static const QRegularExpression zerosWan(QStringLiteral("零+万"));
    static const QRegularExpression zerosYi(QStringLiteral("零+亿"));
    static const QRegularExpression zeros(QStringLiteral("零+"));
    static const QRegularExpression finalZero(QStringLiteral("零$"));
    text.replace(zeroUnit, QStringLiteral("零"));
    text.replace(zerosWan, QStringLiteral("万"));
    text.replace(zerosYi, QStringLiteral("亿"));
    text.replace(QStringLiteral("亿万"), QStringLiteral("亿零"));
    text.replace(zeros, QStringLiteral("零"));
    text.replace(finalZero, QString());
    return text;
}

int OneBook::getTitleNum(const QString& run)
{
    enum class Mode { None, Ascii, Chinese };
    Mode mode = Mode::None;
    QString buffer;
    NumeralReader numeral;
    for (const QChar c : run) {
        const bool ascii = c >= u'0' && c <= u'9';
        const bool chinese = CHINESE_NUM.contains(c);
        if (ascii) {
            if (mode != Mode::Chinese) {
                buffer += c;
                mode = Mode::Ascii;
            }
        } else if (chinese) {
            if (mode != Mode::Ascii) {
                mode = Mode::Chinese;
                numeral.add(c);
            }
        } else if (mode != Mode::None) {
            break;
        }
    }
    if (mode == Mode::Ascii) {
        bool fits = false;
        const int value = buffer.toInt(&fits);
        return fits ? value : 0;
    }
    return int(quint32(numeral.value()));
}

int OneBook::chineseDanWei(QChar c)
{
    switch (c.unicode()) {
    case u'十':
        return 10;
    case u'百':
    case u'佰':
        return 100;
    case u'千':
    case u'仟':
        return 1000;
    case u'万':
        return 10000;
    case u'亿':
        return 100000000;
    default:
        return -1;
    }
}

namespace {

QString fillPattern(QString pattern, qint64 n)
{
    pattern.replace(QStringLiteral("%n"), QString::number(n));
    pattern.replace(QStringLiteral("%N"), OneBook::int2chineseNum(int(n)));
    return pattern;
}

// One more than the highest number the titles start their first numeral run with.
qint64 nextNumber(const QStringList& titles)
{
    qint64 highest = 0;
    for (const QString& title : titles) {
        const QRegularExpressionMatch match = TITLE_NUMBER.match(title);
        if (match.hasMatch()) {
            highest = qMax<qint64>(highest, OneBook::getTitleNum(match.captured()));
        }
    }
    return highest + 1;
}

template <typename T>
QStringList titlesOf(const QList<QSharedPointer<T>>& list)
{
    QStringList titles;
    for (const QSharedPointer<T>& item : list) {
        titles << item->name();
    }
    return titles;
}

} // namespace

QString OneBook::makeSubPrefix(qint64 n)
{
    return fillPattern(getSubNamePrefix(), n);
}

QString OneBook::makeChapPrefix(qint64 n)
{
    return fillPattern(getChapNamePrefix(), n);
}

QString OneBook::getNewSubPrefix()
{
    const QList<QSharedPointer<OneSubsection>> subs = takeSubs();
    QStringList titles;
    {
        QMutexLocker locker(&modelLock);
        titles = titlesOf(subs);
    }
    return makeSubPrefix(nextNumber(titles));
}

QString OneBook::getNewChapPrefix(const QSharedPointer<OneSubsection>& volume)
{
    if (!volume) {
        return NEW_CHAPTER;
    }
    const QList<QSharedPointer<OneChapter>>& chapters = volume->getCacheChapters(false);
    QStringList titles;
    {
        QMutexLocker locker(&modelLock);
        titles = titlesOf(chapters);
    }
    return makeChapPrefix(nextNumber(titles));
}

QString OneBook::getNewChapPrefix(qint64 index)
{
    const QList<QSharedPointer<OneSubsection>> subs = takeSubs();
    if (index > 0 && index < subs.size()) {
        return getNewChapPrefix(subs.at(index));
    }
    return NEW_CHAPTER;
}
