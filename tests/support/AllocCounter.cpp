// Counts every allocation of the C and C++ heaps, per thread so a test's own background threads
// do not disturb it. Operator new goes to malloc, so each allocation counts once.
//
// In a plain build malloc and its family are replaced here and forward to the C library's own
// entry points. The sanitizers own malloc themselves, so there the count comes from their
// allocation hook instead (the thread sanitizer's misses aligned allocations).
#include "tests/support/AllocCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PYLON_SANITIZER_HEAP 1
// The sanitizer runtime's allocation hooks (its header is not installed with the compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAlloc)(const volatile void*,
                                                                         std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace {
thread_local std::size_t tAllocations = 0;
thread_local bool tCounting = false;

inline void counted() {
    if (tCounting) ++tAllocations;
}

void* newAlloc(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    return p;
}

void* newAlignedAlloc(std::size_t size, std::align_val_t align) {
    const std::size_t a = static_cast<std::size_t>(align);
    const std::size_t rounded = (size + a - 1) / a * a;
    void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded);
    if (!p) throw std::bad_alloc();
    return p;
}

#ifdef PYLON_SANITIZER_HEAP
void onSanitizerAlloc(const volatile void*, std::size_t) {
    counted();
}
void onSanitizerFree(const volatile void*) {}

// Installed before main so allocations in any test are seen.
[[maybe_unused]] const int gHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(onSanitizerAlloc, onSanitizerFree);
#endif
}  // namespace

#ifndef PYLON_SANITIZER_HEAP
// The C library's own allocator, under the names it exports for replacements to call.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
    counted();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    counted();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    counted();
    return __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}
void* memalign(std::size_t align, std::size_t size) {
    counted();
    return __libc_memalign(align, size);
}
void* aligned_alloc(std::size_t align, std::size_t size) {
    counted();
    return __libc_memalign(align, size);
}
int posix_memalign(void** out, std::size_t align, std::size_t size) {
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return 22;  // EINVAL
    counted();
    void* p = __libc_memalign(align, size);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}
#endif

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
    return newAlloc(size);
}
void* operator new[](std::size_t size) {
    return newAlloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return newAlignedAlloc(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return newAlignedAlloc(size, a);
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
