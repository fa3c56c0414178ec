#pragma once

// The terminal's side of the service manager's readiness notice. systemd
// starts the kiosk with Type=notify and counts the terminal as started only
// once it says so; a terminal that never does (it hangs on its way up) is
// ended and started again, and a new version that keeps failing is rolled
// back. Started by hand, there is nobody to tell and nothing is sent.
class ServiceReadiness
{
public:
    // Whether a service manager waits for the notice ($NOTIFY_SOCKET is set).
    static bool expected();
    // Sends "READY=1"; true when it was sent. Called once the event loop runs.
    static bool notifyReady();
};
