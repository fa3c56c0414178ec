/*
 * Lets TEV_BENCH_SHORT decide whether targets are judged.
 */
#include "RunLength.h"

#include <cstdlib>
#include <cstring>

bool RunLength::isShort()
{
    const char* value = std::getenv("TEV_BENCH_SHORT");
    // Unset, empty or exactly "0" means a full run.
    return value && *value && std::strcmp(value, "0") != 0;
}

const char* RunLength::verdict(bool met)
{
    if (isShort())
        return "not judged (short run)";
    return met ? "met" : "NOT met";
}
