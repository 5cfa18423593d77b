#pragma once

#include <QList>
#include <QString>

// The user's count in the current contest as the service has it, from this device's side:
// the words the service confirmed, the upload waiting for its answer, and the uploads whose
// answer was lost ("doubts": the service may or may not have counted them). Every doubt is
// settled once: counted, or its words given back for a later upload.
//
// The arithmetic. confirmed is the count the service holds without the words of the doubts
// and of the upload in flight: answered uploads add their words, doubts found counted add
// theirs. Any figure F the service showed for the user in this contest, whenever it was
// taken, holds some part of those words:
//     F = confirmed' + X + U
// where confirmed' <= confirmed (it may be older), X the words of the doubts that had
// counted by then, U those of the upload in flight if it had. So with W the doubted words
// and n those in flight, the highest figure seen (shown) gives a lower bound
//     lo = shown - confirmed - n <= X.
// A doubt of w words with w > W - lo counted: the other doubts cannot make up lo alone.
// Since X <= W and U <= n, confirmed is at least shown - W - n (this takes in a count the
// service had before this device took part, such as the one of a contest entered late).
// A figure taken after a moment t (a room list read asked at t), when confirmed was c then,
// gives an upper bound
//     hi = F - c >= X(then),
// the words of answers that came meanwhile being counted in on the safe side. A doubt that
// could no longer land at t (a request's time-out after its send) has its fate fixed before
// F: with w > hi it did not count. When every doubt could no longer land at t and lo >= hi,
// exactly lo of the doubted words counted: which doubts they were does not matter, the rest
// are given back. A doubt of the words of several uploads, any part of which may count,
// counted whole only when lo >= W, and not at all only when hi < 1.
// A contest that is over takes no more words: its final figure is taken after every doubt,
// with c the confirmed count as it stands. A doubt it shows did not count may still land in
// the next contest until it can no longer land: given back only once it could no longer
// land when a figure of the contest that is over was known (no next contest had begun
// then), it becomes a doubt of the next contest when one begins before. Where the final
// figure tells only how many of the doubted words counted, the words it did not count may
// be those of a doubt that may still land: as many as those hold are kept until none of
// them can land, then given back the same way; a next contest begun before takes them as
// one doubt of the words of several uploads (which those were is not known), whatever part
// of them its figures do not count given back. A carried doubt the final figure shows did
// not count is dropped (it gives nothing back either way).
// Notices come at no known moment after their figure was taken: they only ever tell that
// words counted. Another device of the same user adding to the count is not told apart.
// The uploads of the same user's earlier visit of a room still open are doubts carried
// over: they take part in the arithmetic like the others, and give nothing back. So are
// the uploads of an earlier contest whose fate was still open when this one began (its
// answer came later, or its doubt was not settled yet): the service counted them in that
// contest or, sent late, in this one; which, its figures tell apart only as for a doubt.
class PkCountLedger
{
public:
    // Words given back (with the failure text of their upload) by a step; 0 when none.
    struct GivenBack {
        int words = 0;
        QString message;
    };

    // What the service confirmed, for a read asked now.
    qint64 confirmed() const { return acked; }
    int inFlight() const { return flying; }
    int doubted() const;
    // Whether a doubt of this ledger's own uploads waits to be settled (also one the contest
    // that is over ended without, until it can no longer land).
    bool inDoubt() const;
    // Whether a doubt that can no longer land at now waits for a figure.
    bool isReadDue(qint64 now) const;

    // An upload of words goes out; it can no longer land after landBy.
    void sending(int words, qint64 landBy);
    // Its answer: counted; refused (or never sent: the caller gives the words back); lost.
    GivenBack answered();
    GivenBack refused();
    GivenBack lost(const QString& message);

    // A figure of the service: from a notice; from a read asked at askedAt while the
    // confirmed count was confirmedThen; the final one of a contest that is over, known at
    // knownAt (a notice's arrival, a read's asking) with no next contest begun.
    GivenBack notice(qint64 figure);
    GivenBack read(qint64 figure, qint64 askedAt, qint64 confirmedThen);
    GivenBack finished(qint64 figure, qint64 knownAt);
    // A read asked at askedAt that found no figure for the user (the room not listed, no
    // count): the doubts that could no longer land then end as failed uploads.
    GivenBack noFigure(qint64 askedAt);

    // A new contest: its counts start anew. The open uploads stay, carried over: a late
    // one may land in it. The doubts the contest before ended without are this one's own.
    void newContest();
    // The ledger of the same user's next visit of a room, with the counts of this one (a
    // visit of another room or contest begins them anew): the uploads whose fate is still
    // open (in flight or in doubt) may still land in it, though their words went with this
    // visit. They are judged with the new ones; settled, they give nothing back.
    PkCountLedger carriedOver() const;
    // Whether the contest is over (its final figure came).
    bool isOver() const { return finalFigure >= 0; }
    // Counts the contests, for a read asked in an earlier one.
    int contest() const { return contests; }

private:
    struct Doubt {
        int words = 0;
        qint64 landBy = 0;
        QString message;
        // Of an earlier visit or contest: its words are no longer this ledger's to give back.
        bool carried = false;
        // The words a final figure did not count of several doubts, some of which may still
        // land in the next contest: those of one that landed nowhere, or of one landing late.
        bool shared = false;
    };

    // The upload in flight, its answer come (counted or lost): a doubt of an earlier contest
    // or visit, carried over.
    void carryFlight();
    // Settles what the figures tell: shown for counted doubts; figure (-1: none), asked at
    // askedAt with confirmedThen, or the final figure, for the others.
    GivenBack settle(qint64 figure = -1, qint64 askedAt = 0, qint64 confirmedThen = 0);
    static int wordsOf(const QList<Doubt>& list);

    qint64 acked = 0;
    qint64 shown = 0;
    qint64 finalFigure = -1;
    // When a final figure was last known.
    qint64 finalKnownAt = 0;
    int contests = 0;
    int flying = 0;
    qint64 flyingLandBy = 0;
    // The contest the upload in flight was sent in.
    int flyingContest = 0;
    QList<Doubt> doubts;
    // The doubts of this ledger's own uploads the contest that is over ended without (carried
    // once the room is left): they may land in the next one until their landBy.
    QList<Doubt> unlanded;
};
