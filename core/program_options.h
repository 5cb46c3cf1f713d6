#pragma once

#include "core/dlvalue.h"

#include <cstdint>
#include <string>

// The user's options and the default download settings. The links to the job list and the
// settings tree live with the UI, which owns those objects.
struct ProgramOptionsRecord {
    std::string queuePath;
    CDLValue defaultSettings;
    std::uint8_t queueFileExists = 1;
    std::uint8_t autoShutdown = 0;
    std::uint8_t dropWindow = 1;

    // Back to the values at construction (tests and a fresh start-up use it).
    void Reset()
    {
        queuePath.clear();
        defaultSettings.ResetToDefaults();
        queueFileExists = 1;
        autoShutdown = 0;
        dropWindow = 1;
    }
};

inline ProgramOptionsRecord ProgramOptions;
