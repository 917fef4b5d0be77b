/*
 * Allocates with malloc and advises huge pages for the whole 2 MiB blocks inside.
 */
#include "platform/Memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace Memory {

void adviseHugePages(void *data, size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t HugePage = 2 * 1024 * 1024;
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up and end rounds down: 6 MiB at address 3 MiB gives 4 to 8 MiB, two pages. A
    // buffer without a whole page leaves end at or below start.
    const std::uintptr_t start = (first + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (first + size) & ~(HugePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE); // only advice
#else
    // Windows gives large pages only to programs granted a privilege for them.
    static_cast<void>(data);
    static_cast<void>(size);
#endif
}

void *allocateHugePages(size_t size)
{
    // malloc(0) may answer null, which would pass for a failure.
    void *data = std::malloc(size > 0 ? size : 1);
    if (!data)
        throw std::bad_alloc();
    adviseHugePages(data, size);
    return data;
}

void freeHugePages(void *data) noexcept
{
    std::free(data);
}

} // namespace Memory
