/*
 * Remembers the command line, then either returns a status for the waiting service or replaces the
 * process by exec.
 */
#include "SelfRestart.h"

#include "ServiceReadiness.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

SelfRestart::SelfRestart(int argc, char* argv[])
{
    for (int i = 0; i < argc; ++i)
        mArguments.emplace_back(argv[i]);
}

int SelfRestart::restart() const
{
    if (ServiceReadiness::expected()) {
        std::fprintf(stderr, "TEV: ends to be started again by its service\n");
        return EXIT_STATUS;
    }
    std::vector<char*> argv;
    for (const std::string& argument : mArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execv() finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // An exec discards output still waiting in stdio buffers, so it is written out first.
    std::fflush(nullptr);
    // The program file itself, whatever path or PATH entry started it.
    ::execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "TEV: cannot start again (%s); start it by hand\n", std::strerror(errno));
    return 1;
}
