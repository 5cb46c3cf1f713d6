#pragma once

#include <cstdint>

// The job's state. The value is stored in the queue file and doubles as the index of the
// row's state icon in the job list.
enum JobState : std::int32_t {
    JS_WAITING = 0,
    JS_RUNNING = 1,
    JS_PAUSED = 2,
    JS_FAILED = 3,
    JS_RETRYING = 4,
    JS_REQUEUED = 5,
    JS_DONE = 6,
};

// Kind of a log line; LOG_NONE is accepted only by the row refresh and means "no line".
enum LogKind : std::uint8_t {
    LOG_INFO = 0,
    LOG_STEP = 1,
    LOG_ALERT = 2,
    LOG_NONE = 3,
};

// Row-refresh mask bits: which parts of a job's row the refresh takes from the run state.
inline constexpr unsigned JR_STATE = 0x01;
inline constexpr unsigned JR_FILE = 0x02;
inline constexpr unsigned JR_SIZE = 0x04;
inline constexpr unsigned JR_DONE = 0x08;
inline constexpr unsigned JR_SPEED = 0x10;

// Values of JobRunState.control, the request word the runner polls.
inline constexpr int CONTROL_RUN = 0;
inline constexpr int CONTROL_PAUSE = 1;
inline constexpr int CONTROL_QUIT = 2;
