#include "core/job.h"

// Stands in for the job runner until the transfer layer provides it; these tests always
// start jobs through a fake runner.
bool CJob::StartThread() {
    return false;
}
