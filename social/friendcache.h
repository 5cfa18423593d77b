#pragma once

class Friend;

// Stores an entry of the follow and fan lists in the profile cache. The entry knows only
// part of a profile: what it leaves out or sends empty (sex, nickname, an empty name or
// head address, a missing membership end) keeps the cached value, so a cached user does
// not lose the colour of their name. An entry that changes nothing writes nothing.
// GUI thread only.
void saveFriendToCache(const Friend& entry);
