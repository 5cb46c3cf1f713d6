#pragma once

namespace testsupport {

// Puts the state that the runner and the windows share back as a fresh start-up leaves it:
// the run record cleared (no current job, no request, no file, empty texts), the job slot and
// the current-job lock free again (each at a count of 1, never beyond) and the built-in
// program options. Which job list the runner reports to (jobView) is left to the fixture: a
// job list names itself when it is made.
void resetRunState();

} // namespace testsupport
