#pragma once

#include "catalogue/versions/diffmatchpatch.h"

#include <optional>
#include <string_view>
#include <vector>

// The steps inside diff_main, declared for the engine's own files and its tests; callers
// use diff_main only. Work lists are vectors; diff_main hands out a std::list.
namespace DiffMatchPatch::detail {

using View = std::u32string_view;
using Diffs = std::vector<Diff>;

// diff_main over views, into a fresh work list.
Diffs diffMain(View text1, View text2, bool checklines, clock_t deadline);
// Both texts differ at their first and at their last unit (diff_main cut the rest).
Diffs diffCompute(View text1, View text2, bool checklines, clock_t deadline);
Diffs diffBisect(View text1, View text2, clock_t deadline);
Diffs diffLineMode(View text1, View text2, clock_t deadline);

std::size_t commonPrefix(View a, View b);
std::size_t commonSuffix(View a, View b);
// Longest suffix of a that is also a prefix of b.
std::size_t commonOverlap(View a, View b);

// A common middle at least half as long as the longer text, splitting both texts; views
// into the two texts.
struct HalfMatch {
    View text1A, text1B, text2A, text2B, common;
};
std::optional<HalfMatch> halfMatch(View text1, View text2);

// Both texts as strings of line numbers (1 upwards, first appearance, one shared table);
// lines are views into the two texts, which must outlive the result.
struct LineCodes {
    Text chars1, chars2;
    std::vector<View> lines; // lines[0] is unused
};
LineCodes linesToChars(View text1, View text2);
void charsToLines(Diffs& diffs, const std::vector<View>& lines);

void cleanupMerge(Diffs& diffs);
void cleanupSemantic(Diffs& diffs);
void cleanupSemanticLossless(Diffs& diffs);
// 0 (inside a word) to 6 (at an end) for the boundary between the end of one and the start
// of two; letters, digits and white space as the running C locale classes them.
int cleanupSemanticScore(View one, View two);

} // namespace DiffMatchPatch::detail
