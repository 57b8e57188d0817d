// Counts the allocations a stretch of code makes (malloc, calloc, realloc).
#pragma once

namespace counting_malloc {

void note();
void start();
// The number of allocations since start().
long stop();

}  // namespace counting_malloc
