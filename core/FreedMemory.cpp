/*
 * Trims glibc's heap on request.
 */
#include "FreedMemory.h"

#include <malloc.h>

namespace FreedMemory {

void release()
{
    // Pad 0 keeps only the minimum free at the heap's top.
    malloc_trim(0);
}

}
