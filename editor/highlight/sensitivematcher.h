#pragma once

#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QStringView>

#include <vector>

// Finds every word of a fixed list in a text in one pass (an Aho-Corasick automaton over
// UTF-16 units), with exactly the result of searching each word in turn:
// for each non-empty word, in list order, its case-sensitive occurrences from left to
// right, each search going on after the previous match. So one word's matches never
// overlap, while different words' may. No word boundaries, case folding or normalisation.
//
// Built once and never changed afterwards, so one matcher serves every editor; reading it
// from several threads is safe.
class SensitiveMatcher
{
public:
    struct Match {
        int start = 0;
        int length = 0;
        bool operator==(const Match& other) const { return start == other.start && length == other.length; }
    };

    explicit SensitiveMatcher(const QStringList& words);

    // The matches in the order described above.
    QList<Match> find(QStringView text) const;

    // The matcher over the program's sensitive-word list (SensitiveWordManager), built on
    // the first call. GUI thread, like the list.
    static QSharedPointer<const SensitiveMatcher> shared();

private:
    struct Node {
        int edgeBegin = 0; // this node's edges in edgeUnits/edgeTargets, sorted by unit
        int edgeEnd = 0;
        int fail = 0;       // the longest proper suffix that is a node
        int outputLink = 0; // the longest proper suffix ending a word, 0 for none
        int outputBegin = 0; // the words ending here, in outputs
        int outputEnd = 0;
    };

    int step(int state, char16_t unit) const;
    int child(int node, char16_t unit) const;

    std::vector<Node> nodes;        // nodes[0] is the root
    std::vector<int> rootNext;      // the root's edge for every unit, 0 for none
    std::vector<char16_t> edgeUnits;
    std::vector<int> edgeTargets;
    std::vector<int> outputs;       // word indices
    std::vector<int> wordLengths;
};
