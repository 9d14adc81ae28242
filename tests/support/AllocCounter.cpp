// Replaces the global allocation functions with counting ones; counting is per thread so a
// test's own background threads do not disturb it.
#include "tests/support/AllocCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t tAllocations = 0;
thread_local bool tCounting = false;

void* countedAlloc(std::size_t size) {
    if (tCounting) ++tAllocations;
    if (size == 0) size = 1;
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void* countedAlignedAlloc(std::size_t size, std::align_val_t align) {
    if (tCounting) ++tAllocations;
    std::size_t a = static_cast<std::size_t>(align);
    std::size_t rounded = (size + a - 1) / a * a;
    void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

namespace testsupport {

AllocCounter::AllocCounter() : start_(tAllocations), wasActive_(tCounting) {
    tCounting = true;
}
AllocCounter::~AllocCounter() {
    tCounting = wasActive_;
}
std::size_t AllocCounter::count() const {
    return tAllocations - start_;
}

}  // namespace testsupport

void* operator new(std::size_t size) {
    return countedAlloc(size);
}
void* operator new[](std::size_t size) {
    return countedAlloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (tCounting) ++tAllocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (tCounting) ++tAllocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return countedAlignedAlloc(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return countedAlignedAlloc(size, a);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
