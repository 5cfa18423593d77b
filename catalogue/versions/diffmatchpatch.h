#pragma once

#include <QString>

#include <ctime>
#include <list>
#include <string>

// The diff engine of the text comparison view: how a first text turns into a second, as
// an ordered list of equal, deleted and inserted pieces. Plain functions without state;
// the comparison view runs them on the GUI thread.
//
// Texts are strings of 32-bit units, one per Unicode code point, so a character outside
// the Basic Multilingual Plane is one unit and never split between two pieces; lengths,
// positions and thresholds count these units. toUnits/toQString convert from and to Qt.
//
// The result: the EQUAL and DELETE texts, concatenated in order, give the first text back,
// the EQUAL and INSERT texts the second; no piece is empty, no two neighbours are of the
// same kind, and between two equalities stands at most one DELETE followed by one INSERT.
// Texts whose middles (after the common prefix and suffix) both exceed 100 units are
// compared line by line first, then every changed run of lines character by character.
//
// Deadline: a value of clock() (processor time of the whole process), or NO_DEADLINE.
// Past the deadline the engine stops refining: a part not yet compared stays one DELETE
// and one INSERT. The comparison view passes clock() + one second.
namespace DiffMatchPatch {

enum Operation : int {
    DELETE = 0,
    INSERT = 1,
    EQUAL = 2,
};

using Text = std::u32string;

struct Diff {
    Operation operation;
    Text text;

    bool operator==(const Diff& other) const { return operation == other.operation && text == other.text; }
    bool operator!=(const Diff& other) const { return !(*this == other); }
};

constexpr clock_t NO_DEADLINE = -1;

// Empties diffs and fills it with the pieces turning text1 into text2; checklines allows
// the line-by-line speed-up for long texts.
void diff_main(const Text& text1, const Text& text2, bool checklines, clock_t deadline, std::list<Diff>& diffs);

// The deadline the comparison view gives: one second of processor time from now.
clock_t deadlineFromNow();

Text toUnits(const QString& text);
QString toQString(const Text& units);

} // namespace DiffMatchPatch
