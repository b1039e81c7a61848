// How the process's allocator treats the memory of freed blocks. A server that writes answers of tens
// of megabytes (the dashboards' JSON, exports) frees them once they are sent; by default the C library
// gives such blocks back to the system at once and maps fresh memory for the next answer, which the
// kernel then fills page by page (a page fault every 4 KiB, more time than writing the answer itself).
// Keeping up to `keepBytes` of freed memory in the process lets the next answer reuse pages already
// mapped; above that, free memory at the top of the heap goes back to the system as before.
//
// Process-wide and idempotent; safe to call from any thread, typically once before serving. With a C
// library other than glibc it does nothing.
#pragma once

#include <cstddef>

namespace wefta {

// Keeps up to `keepBytes` of freed memory mapped (0: leaves the C library's policy as it is). Large blocks come from
// the heap instead of mappings of their own, so their pages are reused.
void KeepFreedMemory(size_t keepBytes);

}  // namespace wefta
