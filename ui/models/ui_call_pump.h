#pragma once

// Makes the calling thread, which runs the Qt event loop, the UI thread of
// platform::UiCalls: calls queued from other threads are run from that event loop (one
// queued event per call), and also inside nested loops such as modal dialogs and menus.
// The pump stops when the object goes.
class UiCallPump final {
public:
    UiCallPump();
    ~UiCallPump();
    UiCallPump(const UiCallPump &) = delete;
    UiCallPump &operator=(const UiCallPump &) = delete;
};
