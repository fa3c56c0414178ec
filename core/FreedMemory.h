#pragma once

// glibc's malloc keeps the pages of freed blocks mapped for the next
// allocation, in the main heap and in the worker threads' arenas alike: after
// a big load or update (the people list, its look-ups, the update plan) the
// process would hold its peak long after the work is done. release() hands
// every arena's free pages back to the system; it takes a few milliseconds
// on a heap of tens of megabytes, so it belongs on a worker thread or after
// work that took far longer.
namespace FreedMemory {
void release();
}
