#pragma once

// Raised between chunks when a pause or quit request is seen; it passes through the folder
// expansion and is caught only by the job runner, which ends the job as paused. Both files
// of the copy are closed before it is raised.
struct PauseSignal {
    int value = 1;
};
