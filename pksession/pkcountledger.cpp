#include "pksession/pkcountledger.h"

#include <algorithm>
#include <limits>
#include <utility>

int PkCountLedger::wordsOf(const QList<Doubt>& list)
{
    int words = 0;
    for (const Doubt& doubt : list) {
        words += doubt.words;
    }
    return words;
}

int PkCountLedger::doubted() const
{
    return wordsOf(doubts) + wordsOf(unlanded);
}

bool PkCountLedger::inDoubt() const
{
    const auto own = [](const Doubt& doubt) { return !doubt.carried; };
    return std::any_of(doubts.cbegin(), doubts.cend(), own) || std::any_of(unlanded.cbegin(), unlanded.cend(), own);
}

bool PkCountLedger::isReadDue(qint64 now) const
{
    // The final figure of a contest that is over settles all a read could but whether a
    // doubt it ended without landed in a next contest.
    const QList<Doubt>& open = isOver() ? unlanded : doubts;
    return std::any_of(open.cbegin(), open.cend(),
                       [now](const Doubt& doubt) { return !doubt.carried && doubt.landBy <= now; });
}

void PkCountLedger::sending(int words, qint64 landBy)
{
    flying = words;
    flyingLandBy = landBy;
    flyingContest = contests;
}

PkCountLedger::GivenBack PkCountLedger::answered()
{
    if (flyingContest == contests) {
        acked += std::exchange(flying, 0);
    } else {
        carryFlight();
    }
    return settle();
}

PkCountLedger::GivenBack PkCountLedger::refused()
{
    flying = 0;
    return settle();
}

PkCountLedger::GivenBack PkCountLedger::lost(const QString& message)
{
    if (flyingContest == contests) {
        doubts.append({std::exchange(flying, 0), flyingLandBy, message});
    } else {
        carryFlight();
    }
    return settle();
}

PkCountLedger::GivenBack PkCountLedger::notice(qint64 figure)
{
    shown = qMax(shown, figure);
    return settle();
}

PkCountLedger::GivenBack PkCountLedger::read(qint64 figure, qint64 askedAt, qint64 confirmedThen)
{
    shown = qMax(shown, figure);
    return settle(figure, askedAt, confirmedThen);
}

PkCountLedger::GivenBack PkCountLedger::finished(qint64 figure, qint64 knownAt)
{
    shown = qMax(shown, figure);
    finalFigure = figure;
    finalKnownAt = qMax(finalKnownAt, knownAt);
    return settle();
}

PkCountLedger::GivenBack PkCountLedger::noFigure(qint64 askedAt)
{
    GivenBack back;
    // Of a contest that is over only whether the doubts it ended without landed is open.
    (isOver() ? unlanded : doubts).removeIf([&back, askedAt](const Doubt& doubt) {
        if (doubt.landBy > askedAt) {
            return false;
        }
        if (!doubt.carried) {
            back.words += doubt.words;
            back.message = doubt.message;
        }
        return true;
    });
    return back;
}

void PkCountLedger::newContest()
{
    acked = 0;
    shown = 0;
    finalFigure = -1;
    finalKnownAt = 0;
    ++contests;
    for (Doubt& doubt : doubts) {
        doubt.carried = true;
    }
    // Not counted in the contest before, they can have landed only in this one; the words
    // of several doubts it counted in part, in any part of them.
    doubts.append(std::exchange(unlanded, {}));
}

PkCountLedger PkCountLedger::carriedOver() const
{
    PkCountLedger next = *this;
    next.carryFlight();
    for (QList<Doubt>* list : {&next.doubts, &next.unlanded}) {
        for (Doubt& doubt : *list) {
            doubt.carried = true;
        }
    }
    return next;
}

void PkCountLedger::carryFlight()
{
    if (flying > 0) {
        doubts.append({std::exchange(flying, 0), flyingLandBy, QString(), true});
    }
}

PkCountLedger::GivenBack PkCountLedger::settle(qint64 figure, qint64 askedAt, qint64 confirmedThen)
{
    GivenBack back;
    const auto giveBack = [&back](qint64 words, const QString& message) {
        if (words > 0) {
            back.words += int(words);
            back.message = message;
        }
    };

    const bool over = isOver();
    if (over) {
        figure = finalFigure;
        askedAt = std::numeric_limits<qint64>::max();
        confirmedThen = acked;
    }
    // Whether a doubt not counted in a contest that is over may still land in the next.
    const auto mayLand = [this, over](const Doubt& doubt) { return over && doubt.landBy > finalKnownAt; };
    const bool bounded = figure >= 0;
    qint64 hi = bounded ? figure - confirmedThen : 0;
    bool changed = true;
    while (changed) {
        changed = false;
        const qint64 words = wordsOf(doubts);
        acked = qMax(acked, shown - words - flying);
        const qint64 lo = shown - acked - flying;
        for (qsizetype i = 0; i < doubts.size() && !changed; ++i) {
            const Doubt doubt = doubts.at(i);
            // The fewest of its words that counted if any did: an upload counts whole, of the
            // words of several uploads any part may have.
            const qint64 least = doubt.shared ? 1 : doubt.words;
            if (least > words - lo) {
                acked += doubt.words;
                hi -= doubt.words;
                doubts.removeAt(i);
                changed = true;
            } else if (bounded && doubt.landBy <= askedAt && least > hi) {
                if (over && !doubt.carried) {
                    unlanded.append(doubt);
                } else {
                    giveBack(doubt.carried ? 0 : doubt.words, doubt.message);
                }
                doubts.removeAt(i);
                changed = true;
            }
        }
    }
    const bool allFixed =
        std::all_of(doubts.cbegin(), doubts.cend(), [askedAt](const Doubt& doubt) { return doubt.landBy <= askedAt; });
    if (bounded && !doubts.isEmpty() && allFixed && shown - acked - flying >= hi) {
        const qint64 words = wordsOf(doubts);
        const qint64 counted = qBound<qint64>(0, shown - acked - flying, words);
        acked += counted;
        // The words not counted may be those of carried doubts first: only the rest are this
        // ledger's own. Of those, as many as the doubts that may still land in the next
        // contest hold may be theirs: they wait until none of them can land.
        qint64 own = words - counted;
        qint64 landing = 0;
        Doubt open{0, 0, QString(), false, true};
        QString message;
        for (const Doubt& doubt : std::as_const(doubts)) {
            if (doubt.carried) {
                own -= doubt.words;
                continue;
            }
            message = doubt.message;
            if (mayLand(doubt)) {
                landing += doubt.words;
                open.landBy = qMax(open.landBy, doubt.landBy);
            }
        }
        open.words = int(qBound<qint64>(0, own, landing));
        open.message = message;
        giveBack(own - open.words, message);
        if (open.words > 0) {
            unlanded.append(open);
        }
        doubts.clear();
    }
    // Those that could no longer land once the final figure was known landed nowhere.
    unlanded.removeIf([&giveBack, &mayLand](const Doubt& doubt) {
        if (mayLand(doubt)) {
            return false;
        }
        giveBack(doubt.carried ? 0 : doubt.words, doubt.message);
        return true;
    });
    return back;
}
