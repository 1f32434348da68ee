#pragma once

// Counts every allocation through the global operator new (the program's, the runtime's and the libraries'),
// for benchmarks that report allocations per operation. Replaces the global operators: include it in one
// source file of a program only.

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<long long> allocationCount{0};

// Allocations made so far.
inline long long allocations() { return allocationCount.load(std::memory_order_relaxed); }

}  // namespace bench

void* operator new(std::size_t size) {
    bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
