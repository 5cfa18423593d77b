/*
 * Turns the bits of a cloud state into an icon and an opacity; the side bits win over the error
 * bit everywhere, and only what is left is split between ready and error.
 */
#include "catalogue/cloudicon.h"

namespace {

// Modified, upload or download by the side bits, else None.
CloudIcon::Kind sideKind(int state)
{
    if ((state & 2) && (state & 4)) {
        return CloudIcon::Modified;
    }
    if (state & 2) {
        return CloudIcon::Upload;
    }
    if (state & 4) {
        return CloudIcon::Download;
    }
    return CloudIcon::None;
}

const qreal FAINT = 0.3;

} // namespace

CloudIcon CloudIcon::forVolume(int state)
{
    if (state <= 0) {
        return {};
    }
    const Kind side = sideKind(state);
    return {side != None ? side : (state & 8) ? Error : Ready, 1.0};
}

CloudIcon CloudIcon::forChapter(int state)
{
    if (state <= 0) {
        return {};
    }
    const Kind side = sideKind(state);
    // Compares the whole state, not a bit: 24 (8 + 16) gives Ready drawn at 0.3, where
    // forOutline() gives Error.
    const Kind kind = side != None ? side : state == 8 ? Error : Ready;
    return {kind, kind != Error && (state & 16) ? FAINT : 1.0};
}

CloudIcon CloudIcon::forOutline(int state)
{
    if (state <= 0) {
        return {};
    }
    const Kind side = sideKind(state);
    return {side != None ? side : (state & 8) ? Error : Ready, (state & 16) ? FAINT : 1.0};
}

CloudIcon CloudIcon::forBook(int state)
{
    // No early return here: 0 has no side bits and is not 1, so it gives Error.
    const Kind side = sideKind(state);
    return {side != None ? side : state == 1 ? Ready : Error, 1.0};
}
