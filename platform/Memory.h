#pragma once

#include <cstddef>

// Memory for the large tables that are filled once at start-up, such as the
// rows of a catalogue of a million songs.
namespace Memory {

// A large buffer that is about to be filled: where the system has huge
// pages, each 2 MiB inside it then costs one page fault instead of 512.
// Only whole huge pages inside the buffer are asked for, so that it takes
// no more memory than with ordinary pages. Only advice: nothing fails.
void adviseHugePages(void *data, size_t size);

// size bytes, with huge pages advised for them; raises std::bad_alloc.
// Given back with freeHugePages.
void *allocateHugePages(size_t size);
void freeHugePages(void *data) noexcept;

// Gives a standard container's large table huge pages, which spares most
// of its page faults while it is filled.
template<typename T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template<typename U>
    HugePageAllocator(const HugePageAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t n) { return static_cast<T *>(allocateHugePages(n * sizeof(T))); }
    void deallocate(T *data, size_t) noexcept { freeHugePages(data); }
    bool operator==(const HugePageAllocator &) const = default;
};

} // namespace Memory
