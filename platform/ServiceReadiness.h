#pragma once

// The terminal's side of the kiosk service's readiness check. The service
// counts the terminal as started only once its event loop runs; one that
// never gets there (it hangs on its way up) is ended and started again, and
// a new version that keeps failing is rolled back.
//
// The notice is a file, named by $TEV_READY_FILE (set by tev-session, in the
// service's runtime folder), that the service's start check waits for. The
// service manager's own notice (sd_notify) cannot be used here: logind moves
// the kiosk's login session, the terminal with it, out of the service's
// control group, and systemd takes notices only from the service's own
// processes. Started by hand, nobody waits and nothing is written.
class ServiceReadiness
{
public:
    // Whether a service waits for the notice.
    static bool expected();
    // Writes the notice; true when it was written. Called once the event
    // loop runs.
    static bool notifyReady();
};
