#pragma once

// Makes the calling thread the UI thread of platform::UiCalls and lets Qt's event loop run
// the calls that runner threads queue for it. Undone when destroyed.
class UiCallPump final {
public:
    UiCallPump();
    ~UiCallPump();
    UiCallPump(const UiCallPump &) = delete;
    UiCallPump &operator=(const UiCallPump &) = delete;
};
