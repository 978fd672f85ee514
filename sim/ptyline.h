#pragma once
// Reads and sets a pseudo-terminal's line settings through the kernel's
// termios2 (any speed as a number, not only the B-constants). Reading works
// on the master side and shows what the program on the slave side set; see
// linesettings.h for what the kernel keeps of it.
#include "linesettings.h"

#include <optional>

namespace kr::sim {

// Absent when the descriptor has no line settings.
std::optional<PtyLine> readPtyLine(int fd);

// Sets speed, stop bits and parity, and 8 data bits; everything else (raw
// mode) stays. False when the line does not hold them afterwards.
bool setPtyLine(int fd, const LineSettings &settings);

} // namespace kr::sim
