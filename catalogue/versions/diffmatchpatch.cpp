#include "catalogue/versions/diffmatchpatch.h"

#include "catalogue/versions/diffsteps.h"

#include <QList>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>

namespace DiffMatchPatch {

namespace detail {

namespace {

void append(Diffs& to, Diffs&& from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

Diff piece(Operation operation, View text)
{
    return Diff{operation, Text(text)};
}

// Both halves around the meeting point (x, y) of the bisection, each diffed on its own.
Diffs bisectSplit(View text1, View text2, std::size_t x, std::size_t y, clock_t deadline)
{
    Diffs diffs = diffMain(text1.substr(0, x), text2.substr(0, y), false, deadline);
    append(diffs, diffMain(text1.substr(x), text2.substr(y), false, deadline));
    return diffs;
}

struct SeedMatch {
    View longA, longB, shortA, shortB, common;
};

// The longest common middle grown around the seed of a quarter of longer at i.
std::optional<SeedMatch> halfMatchAt(View longer, View shorter, std::size_t i)
{
    const View seed = longer.substr(i, longer.size() / 4);
    std::size_t best = 0;
    SeedMatch match;
    for (std::size_t j = shorter.find(seed); j != View::npos; j = shorter.find(seed, j + 1)) {
        const std::size_t ahead = commonPrefix(longer.substr(i), shorter.substr(j));
        const std::size_t behind = commonSuffix(longer.substr(0, i), shorter.substr(0, j));
        if (best < ahead + behind) {
            best = ahead + behind;
            match = {longer.substr(0, i - behind), longer.substr(i + ahead), shorter.substr(0, j - behind),
                     shorter.substr(j + ahead), shorter.substr(j - behind, best)};
        }
    }
    if (best * 2 < longer.size()) {
        return std::nullopt;
    }
    return match;
}

// Myers' middle-snake search keeps, per direction, the furthest x reached on each diagonal
// k = x - y (the back direction over both texts reversed); -1 where not reached yet.
template <typename Index>
class Frontier
{
public:
    // Diagonals -maxD - pad .. maxD + pad exist; the first step starts from diagonal 1.
    Frontier(Index maxD, Index pad)
        : cells(std::size_t(2 * (maxD + pad) + 1), -1)
        , zero(cells.data() + maxD + pad)
    {
        zero[1] = 0;
    }

    Index* diagonals() { return zero; }

    // Diagonals that ran off the edge of the grid, not walked again.
    Index skipLow = 0;
    Index skipHigh = 0;

private:
    std::vector<Index> cells;
    Index* zero;
};

constexpr int NO_MEETING = std::numeric_limits<int>::min();

// Step d of one direction over texts a (length n1) and b (length n2). With Meets, returns
// the diagonal k where this path reaches past the other direction's path on diagonal
// delta - k, else NO_MEETING.
template <typename Index, bool Meets>
Index walk(Frontier<Index>& frontier, Index* other, const char32_t* a, const char32_t* b, Index n1, Index n2,
           Index d, Index delta)
{
    Index* const v = frontier.diagonals();
    for (Index k = -d + frontier.skipLow; k <= d - frontier.skipHigh; k += 2) {
        // Down from diagonal k + 1 or right from k - 1, chosen without a jump: the choice
        // is as good as random, and a mispredicted jump costs more than the rest of the step.
        const Index right = v[k - 1] + 1;
        const Index down = v[k + 1];
        Index x = (k == -d) | ((k != d) & (right <= down)) ? down : right;
        // Along the diagonal while both texts agree; y = x - k stays below n2 with x below stop.
        const Index stop = std::min(n1, n2 + k);
        while (x < stop && a[x] == b[x - k]) {
            ++x;
        }
        const Index y = x - k;
        v[k] = x;
        if (x > n1) {
            frontier.skipHigh += 2;
        } else if (y > n2) {
            frontier.skipLow += 2;
        } else if (Meets) {
            const Index reached = other[delta - k];
            if (reached != -1 && x + reached >= n1) {
                return k;
            }
        }
    }
    return NO_MEETING;
}

template <typename Index>
Diffs bisect(View text1, View text2, clock_t deadline)
{
    const Index length1 = Index(text1.size());
    const Index length2 = Index(text2.size());
    const Index maxD = (length1 + length2 + 1) / 2;
    const Index delta = length1 - length2;
    // Room for looking up the other direction at delta - k for every k walked.
    const Index pad = delta < 0 ? -delta : delta;
    Frontier<Index> front(maxD, pad);
    Frontier<Index> back(maxD, pad);
    const Text reversed1(text1.rbegin(), text1.rend());
    const Text reversed2(text2.rbegin(), text2.rend());
    // With an odd delta the front path meets the back one, else the back the front.
    const bool frontMeets = delta % 2 != 0;
    for (Index d = 0; d < maxD; ++d) {
        if (deadline != NO_DEADLINE && clock() > deadline) {
            break;
        }
        Index* const v1 = front.diagonals();
        Index* const v2 = back.diagonals();
        if (frontMeets) {
            const Index k1 = walk<Index, true>(front, v2, text1.data(), text2.data(), length1, length2, d, delta);
            if (k1 != NO_MEETING) {
                return bisectSplit(text1, text2, std::size_t(v1[k1]), std::size_t(v1[k1] - k1), deadline);
            }
            walk<Index, false>(back, v1, reversed1.data(), reversed2.data(), length1, length2, d, delta);
        } else {
            walk<Index, false>(front, v2, text1.data(), text2.data(), length1, length2, d, delta);
            const Index k2 = walk<Index, true>(back, v1, reversed1.data(), reversed2.data(), length1, length2, d, delta);
            if (k2 != NO_MEETING) {
                const Index k1 = delta - k2;
                return bisectSplit(text1, text2, std::size_t(v1[k1]), std::size_t(v1[k1] - k1), deadline);
            }
        }
    }
    // Out of time, or no meeting point: the whole of both.
    return {piece(DELETE, text1), piece(INSERT, text2)};
}

} // namespace

std::size_t commonPrefix(View a, View b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

std::size_t commonSuffix(View a, View b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) {
        ++i;
    }
    return i;
}

std::size_t commonOverlap(View a, View b)
{
    // Only the last units of a and the first of b can meet.
    const std::size_t n = std::min(a.size(), b.size());
    a = a.substr(a.size() - n);
    b = b.substr(0, n);
    if (a == b) {
        return n;
    }
    // Grow a candidate length: the next one must at least contain a's last `length` units
    // somewhere at the start of b, which find() jumps to.
    std::size_t best = 0;
    std::size_t length = 1;
    while (length <= n) {
        const std::size_t found = b.find(a.substr(n - length));
        if (found == View::npos) {
            break;
        }
        length += found;
        if (found == 0 || a.substr(n - length) == b.substr(0, length)) {
            best = length;
            ++length;
        }
    }
    return best;
}

std::optional<HalfMatch> halfMatch(View text1, View text2)
{
    const bool firstLonger = text1.size() > text2.size();
    const View longer = firstLonger ? text1 : text2;
    const View shorter = firstLonger ? text2 : text1;
    if (longer.size() < 4 || shorter.size() * 2 < longer.size()) {
        return std::nullopt;
    }
    const std::optional<SeedMatch> quarter = halfMatchAt(longer, shorter, (longer.size() + 3) / 4);
    const std::optional<SeedMatch> half = halfMatchAt(longer, shorter, (longer.size() + 1) / 2);
    if (!quarter && !half) {
        return std::nullopt;
    }
    const SeedMatch& best = !half || (quarter && quarter->common.size() > half->common.size()) ? *quarter : *half;
    if (firstLonger) {
        return HalfMatch{best.longA, best.longB, best.shortA, best.shortB, best.common};
    }
    return HalfMatch{best.shortA, best.shortB, best.longA, best.longB, best.common};
}

Diffs diffMain(View text1, View text2, bool checklines, clock_t deadline)
{
    if (text1 == text2) {
        return text1.empty() ? Diffs{} : Diffs{piece(EQUAL, text1)};
    }
    const std::size_t prefix = commonPrefix(text1, text2);
    const View head = text1.substr(0, prefix);
    text1.remove_prefix(prefix);
    text2.remove_prefix(prefix);
    const std::size_t suffix = commonSuffix(text1, text2);
    const View tail = text1.substr(text1.size() - suffix);
    text1.remove_suffix(suffix);
    text2.remove_suffix(suffix);

    Diffs diffs;
    if (!head.empty()) {
        diffs.push_back(piece(EQUAL, head));
    }
    append(diffs, diffCompute(text1, text2, checklines, deadline));
    if (!tail.empty()) {
        diffs.push_back(piece(EQUAL, tail));
    }
    cleanupMerge(diffs);
    return diffs;
}

Diffs diffCompute(View text1, View text2, bool checklines, clock_t deadline)
{
    if (text1.empty()) {
        return {piece(INSERT, text2)};
    }
    if (text2.empty()) {
        return {piece(DELETE, text1)};
    }
    const bool firstLonger = text1.size() > text2.size();
    const View longer = firstLonger ? text1 : text2;
    const View shorter = firstLonger ? text2 : text1;
    const std::size_t at = longer.find(shorter);
    if (at != View::npos) {
        const Operation outer = firstLonger ? DELETE : INSERT;
        return {piece(outer, longer.substr(0, at)), piece(EQUAL, shorter), piece(outer, longer.substr(at + shorter.size()))};
    }
    if (shorter.size() == 1) {
        return {piece(DELETE, text1), piece(INSERT, text2)};
    }
    if (deadline != NO_DEADLINE) {
        if (const std::optional<HalfMatch> match = halfMatch(text1, text2)) {
            Diffs diffs = diffMain(match->text1A, match->text2A, checklines, deadline);
            diffs.push_back(piece(EQUAL, match->common));
            append(diffs, diffMain(match->text1B, match->text2B, checklines, deadline));
            return diffs;
        }
    }
    if (checklines && text1.size() > 100 && text2.size() > 100) {
        return diffLineMode(text1, text2, deadline);
    }
    return diffBisect(text1, text2, deadline);
}

Diffs diffLineMode(View text1, View text2, clock_t deadline)
{
    const LineCodes codes = linesToChars(text1, text2);
    Diffs lines = diffMain(codes.chars1, codes.chars2, false, deadline);
    charsToLines(lines, codes.lines);
    cleanupSemantic(lines);

    // Every changed run holding both deletions and insertions is compared again, by character.
    lines.push_back(Diff{EQUAL, Text()});
    Diffs diffs;
    diffs.reserve(lines.size());
    std::size_t deletes = 0;
    std::size_t inserts = 0;
    Text deleted;
    Text inserted;
    for (Diff& diff : lines) {
        if (diff.operation == DELETE) {
            ++deletes;
            deleted += diff.text;
        } else if (diff.operation == INSERT) {
            ++inserts;
            inserted += diff.text;
        } else {
            if (deletes > 0 && inserts > 0) {
                diffs.erase(diffs.end() - std::ptrdiff_t(deletes + inserts), diffs.end());
                append(diffs, diffMain(deleted, inserted, false, deadline));
            }
            deletes = inserts = 0;
            deleted.clear();
            inserted.clear();
        }
        diffs.push_back(std::move(diff));
    }
    diffs.pop_back();
    return diffs;
}

Diffs diffBisect(View text1, View text2, clock_t deadline)
{
    // Plain int indices keep the search's arrays small where the texts allow it (indices
    // reach about three times the two lengths together).
    if (text1.size() + text2.size() < std::size_t(std::numeric_limits<int>::max() / 4)) {
        return bisect<int>(text1, text2, deadline);
    }
    return bisect<std::ptrdiff_t>(text1, text2, deadline);
}

LineCodes linesToChars(View text1, View text2)
{
    LineCodes codes;
    codes.lines.push_back(View());
    std::map<View, char32_t> numbers;
    const auto encode = [&codes, &numbers](View text) {
        Text chars;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t feed = text.find(U'\n', start);
            const std::size_t end = feed == View::npos ? text.size() : feed + 1;
            const View line = text.substr(start, end - start);
            const auto [entry, added] = numbers.try_emplace(line, char32_t(codes.lines.size()));
            if (added) {
                codes.lines.push_back(line);
            }
            chars.push_back(entry->second);
            start = end;
        }
        return chars;
    };
    codes.chars1 = encode(text1);
    codes.chars2 = encode(text2);
    return codes;
}

void charsToLines(Diffs& diffs, const std::vector<View>& lines)
{
    for (Diff& diff : diffs) {
        Text text;
        for (const char32_t number : diff.text) {
            text += lines[number];
        }
        diff.text = std::move(text);
    }
}

} // namespace detail

void diff_main(const Text& text1, const Text& text2, bool checklines, clock_t deadline, std::list<Diff>& diffs)
{
    detail::Diffs result = detail::diffMain(text1, text2, checklines, deadline);
    diffs.assign(std::make_move_iterator(result.begin()), std::make_move_iterator(result.end()));
}

clock_t deadlineFromNow()
{
    return clock() + CLOCKS_PER_SEC;
}

Text toUnits(const QString& text)
{
    const QList<uint> units = text.toUcs4();
    return Text(units.cbegin(), units.cend());
}

QString toQString(const Text& units)
{
    return QString::fromUcs4(units.data(), qsizetype(units.size()));
}

} // namespace DiffMatchPatch
