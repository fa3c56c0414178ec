#pragma once

#include <string>
#include <vector>

// The terminal starting again once it has ended in order (a new language on
// the setup screen applies so).
//
// Under the kiosk service (ServiceReadiness::expected()) the service starts
// it again: the terminal ends with EXIT_STATUS, which tev.service counts as
// a clean end that is restarted (SuccessExitStatus= and
// RestartForceExitStatus=), so it neither looks like a failure nor counts
// as one towards the rollback of a new version. Started by hand, the
// program replaces itself with a new run of the same program with the same
// arguments in the same folder; the descriptors it holds, the folder's
// locks among them, close on that exec, so the new run finds the folder free.
class SelfRestart
{
public:
    static constexpr int EXIT_STATUS = 5;

    // The arguments as the program was given them, taken before Qt removes
    // its own from argv.
    SelfRestart(int argc, char* argv[]);

    // Under the service: EXIT_STATUS. Otherwise the exec; it returns only
    // when that failed (1, the reason on standard error).
    int restart() const;

private:
    std::vector<std::string> mArguments;
};
