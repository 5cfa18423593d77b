/*
 * Finds all words of a list in one pass over a text, using an Aho-Corasick automaton. The
 * constructor builds a trie, flattens it into shared arrays and then adds failure and output
 * links; after that, searching only reads. A search steps through the text one UTF-16 unit at a
 * time, gathers every hit, then sorts and filters them so that each word's own matches do not
 * overlap. Node 0 is the root and also stands for "no node", which works because no edge leads
 * back to it.
 */
#include "editor/highlight/sensitivematcher.h"

#include "store/ssw/sensitivewordmanager.h"

#include <algorithm>
#include <utility>

SensitiveMatcher::SensitiveMatcher(const QStringList& words)
    : rootNext(0x10000, 0)
{
    // The trie of the words, its root's edges straight in rootNext.
    std::vector<std::vector<std::pair<char16_t, int>>> children(1);
    // Word indexes ending at each node; a word listed twice puts two indexes on the same node.
    std::vector<std::vector<int>> ends(1);
    wordLengths.reserve(size_t(words.size()));
    for (int index = 0; index < words.size(); ++index) {
        const QString& word = words.at(index);
        // Empty words get a length too, so that wordLengths stays aligned with the list's indexes.
        wordLengths.push_back(int(word.size()));
        if (word.isEmpty()) {
            continue;
        }
        int node = 0;
        for (const QChar ch : word) {
            const char16_t unit = ch.unicode();
            int next = 0;
            if (node == 0) {
                next = rootNext[unit];
            } else {
                for (const auto& edge : children[size_t(node)]) {
                    if (edge.first == unit) {
                        next = edge.second;
                        break;
                    }
                }
            }
            if (next == 0) {
                next = int(children.size());
                // Adding a node may move the vectors' storage, so nodes are reached by index and
                // not through a kept reference.
                children.emplace_back();
                ends.emplace_back();
                if (node == 0) {
                    rootNext[unit] = next;
                } else {
                    children[size_t(node)].emplace_back(unit, next);
                }
            }
            node = next;
        }
        ends[size_t(node)].push_back(index);
    }

    // Flat, sorted edges and output lists.
    nodes.resize(children.size());
    for (size_t n = 0; n < children.size(); ++n) {
        auto& edges = children[n];
        // child() searches a node's edges by bisection and relies on this order.
        std::sort(edges.begin(), edges.end());
        Node& node = nodes[n];
        node.edgeBegin = int(edgeUnits.size());
        for (const auto& edge : edges) {
            edgeUnits.push_back(edge.first);
            edgeTargets.push_back(edge.second);
        }
        node.edgeEnd = int(edgeUnits.size());
        node.outputBegin = int(outputs.size());
        outputs.insert(outputs.end(), ends[n].begin(), ends[n].end());
        node.outputEnd = int(outputs.size());
    }

    // Failure and output links, breadth first: a node's links lead to shallower nodes.
    std::vector<int> queue;
    queue.reserve(nodes.size());
    for (const int first : rootNext) {
        if (first != 0) {
            queue.push_back(first);
        }
    }
    // The queue grows while it is walked. Nodes come out by depth, so the failure links that
    // step() follows here are already final.
    for (size_t at = 0; at < queue.size(); ++at) {
        const Node& node = nodes[size_t(queue[at])];
        for (int edge = node.edgeBegin; edge < node.edgeEnd; ++edge) {
            const int target = edgeTargets[size_t(edge)];
            // The failure link leads to the longest proper suffix that is also in the trie. With
            // "he" and "she", the node for "she" fails to "he": from "sh" the link goes to "h",
            // and "e" leads on from there.
            const int fail = step(node.fail, edgeUnits[size_t(edge)]);
            const Node& failNode = nodes[size_t(fail)];
            nodes[size_t(target)].fail = fail;
            // Points to the nearest node on the failure chain where a word ends, so a search skips
            // the nodes without output.
            nodes[size_t(target)].outputLink = failNode.outputEnd > failNode.outputBegin ? fail : failNode.outputLink;
            queue.push_back(target);
        }
    }
}

int SensitiveMatcher::child(int node, char16_t unit) const
{
    const Node& from = nodes[size_t(node)];
    const auto begin = edgeUnits.begin() + from.edgeBegin;
    const auto end = edgeUnits.begin() + from.edgeEnd;
    // Looks only within this node's slice of the shared edge array; 0 means it has no such edge.
    const auto found = std::lower_bound(begin, end, unit);
    return found != end && *found == unit ? edgeTargets[size_t(found - edgeUnits.begin())] : 0;
}

int SensitiveMatcher::step(int state, char16_t unit) const
{
    // Falls back to ever shorter suffixes until one can be extended by the unit. At the root the
    // table has an entry for every 16-bit value, so the lookup needs no range check.
    while (state != 0) {
        if (const int next = child(state, unit)) {
            return next;
        }
        state = nodes[size_t(state)].fail;
    }
    return rootNext[unit];
}

QList<SensitiveMatcher::Match> SensitiveMatcher::find(QStringView text) const
{
    QList<Match> matches;
    if (outputs.empty()) {
        return matches;
    }
    // Every occurrence of every word as (word, start), found in order of their ends.
    std::vector<std::pair<int, int>> hits;
    int state = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        state = step(state, text[at].unicode());
        const Node& reached = nodes[size_t(state)];
        // Starts at the state itself if a word ends there, else at the next shorter suffix that is
        // a word.
        int node = reached.outputEnd > reached.outputBegin ? state : reached.outputLink;
        while (node != 0) {
            const Node& ending = nodes[size_t(node)];
            for (int output = ending.outputBegin; output < ending.outputEnd; ++output) {
                const int word = outputs[size_t(output)];
                // In "ushe" both "she" and "he" end at index 3, giving starts 3 + 1 - 3 = 1 and 3
                // + 1 - 2 = 2.
                hits.emplace_back(word, int(at) + 1 - wordLengths[size_t(word)]);
            }
            node = ending.outputLink;
        }
    }
    // By word in list order, then from left to right; a word's occurrence that overlaps
    // the one kept before it is one its own search would have stepped over.
    std::sort(hits.begin(), hits.end());
    int word = -1;
    int end = 0;
    for (const auto& hit : hits) {
        if (hit.first != word) {
            word = hit.first;
            // Reset for each word, so matches of different words may overlap.
            end = 0;
        }
        // For "aa" in "aaa" the hits are 0 and 1; keeping 0 sets end to 2, so 1 is dropped.
        if (hit.second >= end) {
            const int length = wordLengths[size_t(word)];
            matches.append(Match{hit.second, length});
            end = hit.second + length;
        }
    }
    return matches;
}

QSharedPointer<const SensitiveMatcher> SensitiveMatcher::shared()
{
    // The list is read once per run and never changes, so neither does its matcher.
    static const QSharedPointer<const SensitiveMatcher> matcher =
        QSharedPointer<const SensitiveMatcher>::create(SensitiveWordManager::getInstance()->getAllWords());
    return matcher;
}
