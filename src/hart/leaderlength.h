#pragma once
// The leader length of a channel's HART parameters: how many preambles the
// gateway puts in front of a frame, 4 to 9. The gateway's list of lengths
// starts at 4, so an entry's index is the length less 4, and the character
// sent is '4' + index, the length itself.
namespace kr {

constexpr int MinLeaderLength = 4;
constexpr int MaxLeaderLength = 9;

constexpr int leaderLengthIndex(int length) { return length - MinLeaderLength; }
constexpr int leaderLengthOf(int index) { return index + MinLeaderLength; }

} // namespace kr
