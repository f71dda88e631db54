// The event record of the headless test programs: one line per event, appended to a file.
#pragma once

#include <string_view>

namespace korvid::testing {

// Appends `line` and a line feed to the file named by KORVID_HEADLESS_RECORD; does nothing when it is
// unset. Each line is one write to a file opened for appending, so lines never interleave.
void record_event(std::string_view line);

} // namespace korvid::testing
