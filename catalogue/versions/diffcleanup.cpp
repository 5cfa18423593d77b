// The clean-up passes of the diff engine: the merge that ends every diff_main, and the
// semantic clean-up of the line-level pieces in line mode.
#include "catalogue/versions/diffsteps.h"

#include <algorithm>
#include <cwctype>

namespace DiffMatchPatch::detail {

namespace {

// The first pass of the merge: every run of edits becomes at most one DELETE and one
// INSERT, their common prefix going into the equality before and their common suffix into
// the one after; empty pieces go, neighbouring equalities join.
void mergeRuns(Diffs& diffs)
{
    Diffs merged;
    merged.reserve(diffs.size() + 1);
    Text deleted;
    Text inserted;
    const auto closeRun = [&merged, &deleted, &inserted](Text& next) {
        if (!deleted.empty() && !inserted.empty()) {
            const std::size_t prefix = commonPrefix(inserted, deleted);
            if (prefix > 0) {
                if (merged.empty()) {
                    merged.push_back(Diff{EQUAL, Text()});
                }
                merged.back().text.append(inserted, 0, prefix);
                inserted.erase(0, prefix);
                deleted.erase(0, prefix);
            }
            const std::size_t suffix = commonSuffix(inserted, deleted);
            if (suffix > 0) {
                next.insert(0, inserted, inserted.size() - suffix, suffix);
                inserted.resize(inserted.size() - suffix);
                deleted.resize(deleted.size() - suffix);
            }
        }
        if (!deleted.empty()) {
            merged.push_back(Diff{DELETE, std::move(deleted)});
        }
        if (!inserted.empty()) {
            merged.push_back(Diff{INSERT, std::move(inserted)});
        }
        deleted.clear();
        inserted.clear();
    };
    const auto addEquality = [&merged](Text& text) {
        if (text.empty()) {
            return;
        }
        if (!merged.empty() && merged.back().operation == EQUAL) {
            merged.back().text += text;
        } else {
            merged.push_back(Diff{EQUAL, std::move(text)});
        }
    };
    for (Diff& diff : diffs) {
        if (diff.operation == DELETE) {
            deleted += diff.text;
        } else if (diff.operation == INSERT) {
            inserted += diff.text;
        } else {
            closeRun(diff.text);
            addEquality(diff.text);
        }
    }
    // A common suffix of a last run becomes a trailing equality.
    Text end;
    closeRun(end);
    addEquality(end);
    diffs = std::move(merged);
}

bool startsWith(const Text& text, const Text& start)
{
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

bool endsWith(const Text& text, const Text& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The second pass of the merge: a single edit between two equalities that ends with the
// equality before it (or begins with the one after it) slides over it, and that equality
// joins the other. True when anything moved.
bool slideEdits(Diffs& diffs)
{
    bool changed = false;
    std::size_t i = 1;
    while (i + 1 < diffs.size()) {
        Diff& before = diffs[i - 1];
        Diff& edit = diffs[i];
        Diff& after = diffs[i + 1];
        if (before.operation == EQUAL && after.operation == EQUAL) {
            if (endsWith(edit.text, before.text)) {
                edit.text = before.text + edit.text.substr(0, edit.text.size() - before.text.size());
                after.text = before.text + after.text;
                diffs.erase(diffs.begin() + std::ptrdiff_t(i - 1));
                changed = true;
            } else if (startsWith(edit.text, after.text)) {
                before.text += after.text;
                edit.text = edit.text.substr(after.text.size()) + after.text;
                diffs.erase(diffs.begin() + std::ptrdiff_t(i + 1));
                changed = true;
            }
        }
        ++i;
    }
    return changed;
}

bool isBlankLineEnd(View text)
{
    // "\n\n" or "\n\r\n" at the end.
    const std::size_t n = text.size();
    return (n >= 2 && text[n - 1] == U'\n' && text[n - 2] == U'\n')
        || (n >= 3 && text[n - 1] == U'\n' && text[n - 2] == U'\r' && text[n - 3] == U'\n');
}

bool isBlankLineStart(View text)
{
    // "\r?\n\r?\n" at the start.
    std::size_t i = 0;
    for (int feeds = 0; feeds < 2; ++feeds) {
        if (i < text.size() && text[i] == U'\r') {
            ++i;
        }
        if (i >= text.size() || text[i] != U'\n') {
            return false;
        }
        ++i;
    }
    return true;
}

// Slides the single edit at i (between two equalities) to the best-scoring boundary.
// Returns the index of the edit afterwards (an emptied equality before it is removed).
std::size_t placeEdit(Diffs& diffs, std::size_t i)
{
    const Text& firstEquality = diffs[i - 1].text;
    const Text& edit = diffs[i].text;
    const Text& secondEquality = diffs[i + 1].text;
    // The three as one text; the edit is the `length` units at position `at`.
    const Text whole = firstEquality + edit + secondEquality;
    const View all(whole);
    const std::size_t length = edit.size();
    std::size_t at = firstEquality.size() - commonSuffix(firstEquality, edit);
    const auto score = [&all, length](std::size_t p) {
        return cleanupSemanticScore(all.substr(0, p), all.substr(p, length))
             + cleanupSemanticScore(all.substr(p, length), all.substr(p + length));
    };
    std::size_t best = at;
    int bestScore = score(at);
    while (at + length < all.size() && all[at] == all[at + length]) {
        ++at;
        const int s = score(at);
        if (s >= bestScore) {
            bestScore = s;
            best = at;
        }
    }
    if (best == firstEquality.size()) {
        return i;
    }
    Text first(all.substr(0, best));
    Text moved(all.substr(best, length));
    Text second(all.substr(best + length));
    if (second.empty()) {
        diffs.erase(diffs.begin() + std::ptrdiff_t(i + 1));
    } else {
        diffs[i + 1].text = std::move(second);
    }
    diffs[i].text = std::move(moved);
    if (first.empty()) {
        diffs.erase(diffs.begin() + std::ptrdiff_t(i - 1));
        return i - 1;
    }
    diffs[i - 1].text = std::move(first);
    return i;
}

// Equalities no longer than the edits on both sides of them become a deletion and an
// insertion. True when anything changed.
bool dissolveSmallEqualities(Diffs& diffs)
{
    bool changed = false;
    std::vector<std::size_t> equalities; // indices of the equalities passed, newest last
    bool haveEquality = false;
    std::size_t lastEquality = 0; // length of the newest one while haveEquality
    std::size_t insertedBefore = 0, deletedBefore = 0; // edits between the last two equalities
    std::size_t insertedAfter = 0, deletedAfter = 0; // edits since the last equality
    std::size_t i = 0;
    while (i < diffs.size()) {
        if (diffs[i].operation == EQUAL) {
            equalities.push_back(i);
            insertedBefore = insertedAfter;
            deletedBefore = deletedAfter;
            insertedAfter = deletedAfter = 0;
            haveEquality = true;
            lastEquality = diffs[i].text.size();
            ++i;
            continue;
        }
        (diffs[i].operation == INSERT ? insertedAfter : deletedAfter) += diffs[i].text.size();
        if (haveEquality && lastEquality <= std::max(insertedBefore, deletedBefore)
            && lastEquality <= std::max(insertedAfter, deletedAfter)) {
            const std::size_t at = equalities.back();
            diffs.insert(diffs.begin() + std::ptrdiff_t(at), Diff{DELETE, diffs[at].text});
            diffs[at + 1].operation = INSERT;
            equalities.pop_back();
            // The equality before it may now be dissolvable too: walk on from there.
            if (!equalities.empty()) {
                equalities.pop_back();
            }
            insertedBefore = deletedBefore = insertedAfter = deletedAfter = 0;
            haveEquality = false;
            changed = true;
            i = equalities.empty() ? 0 : equalities.back() + 1;
            continue;
        }
        ++i;
    }
    return changed;
}

// A deletion followed by an insertion that overlap by at least half of either becomes
// deletion, equality, insertion (or insertion, equality, deletion).
void extractOverlaps(Diffs& diffs)
{
    std::size_t i = 1;
    while (i < diffs.size()) {
        if (diffs[i - 1].operation == DELETE && diffs[i].operation == INSERT) {
            const Text deleted = diffs[i - 1].text;
            const Text inserted = diffs[i].text;
            const std::size_t overlap1 = commonOverlap(deleted, inserted);
            const std::size_t overlap2 = commonOverlap(inserted, deleted);
            const auto halfOfEither = [&deleted, &inserted](std::size_t overlap) {
                return double(overlap) >= double(deleted.size()) / 2.0 || double(overlap) >= double(inserted.size()) / 2.0;
            };
            if (overlap1 >= overlap2) {
                if (halfOfEither(overlap1)) {
                    diffs.insert(diffs.begin() + std::ptrdiff_t(i), Diff{EQUAL, inserted.substr(0, overlap1)});
                    diffs[i - 1].text = deleted.substr(0, deleted.size() - overlap1);
                    diffs[i + 1].text = inserted.substr(overlap1);
                    ++i;
                }
            } else if (halfOfEither(overlap2)) {
                diffs.insert(diffs.begin() + std::ptrdiff_t(i), Diff{EQUAL, deleted.substr(0, overlap2)});
                diffs[i - 1] = Diff{INSERT, inserted.substr(0, inserted.size() - overlap2)};
                diffs[i + 1] = Diff{DELETE, deleted.substr(overlap2)};
                ++i;
            }
            ++i;
        }
        ++i;
    }
}

} // namespace

void cleanupMerge(Diffs& diffs)
{
    do {
        mergeRuns(diffs);
    } while (slideEdits(diffs));
}

void cleanupSemantic(Diffs& diffs)
{
    if (dissolveSmallEqualities(diffs)) {
        cleanupMerge(diffs);
    }
    cleanupSemanticLossless(diffs);
    extractOverlaps(diffs);
}

void cleanupSemanticLossless(Diffs& diffs)
{
    std::size_t i = 1;
    while (i + 1 < diffs.size()) {
        if (diffs[i - 1].operation == EQUAL && diffs[i + 1].operation == EQUAL) {
            i = placeEdit(diffs, i);
        }
        ++i;
    }
}

int cleanupSemanticScore(View one, View two)
{
    if (one.empty() || two.empty()) {
        return 6;
    }
    const wint_t c1 = wint_t(one.back());
    const wint_t c2 = wint_t(two.front());
    const bool other1 = !std::iswalnum(c1);
    const bool other2 = !std::iswalnum(c2);
    const bool space1 = other1 && std::iswspace(c1);
    const bool space2 = other2 && std::iswspace(c2);
    const bool break1 = space1 && (c1 == L'\n' || c1 == L'\r');
    const bool break2 = space2 && (c2 == L'\n' || c2 == L'\r');
    if ((break1 && isBlankLineEnd(one)) || (break2 && isBlankLineStart(two))) {
        return 5;
    }
    if (break1 || break2) {
        return 4;
    }
    if (other1 && !space1 && space2) {
        return 3;
    }
    if (space1 || space2) {
        return 2;
    }
    if (other1 || other2) {
        return 1;
    }
    return 0;
}

} // namespace DiffMatchPatch::detail
