/*
 * Trims the glibc heap; elsewhere the function body is empty.
 */
#include "base/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvan {

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace orvan
