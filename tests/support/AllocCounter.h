// Counts heap allocations made by the calling thread while a scope is active, so tests can
// show that real-time code allocates nothing.
#pragma once

#include <cstddef>

namespace testsupport {

// Number of allocations (operator new, malloc, calloc, realloc, aligned allocations) made by
// this thread since the scope began.
class AllocCounter {
  public:
    AllocCounter();
    ~AllocCounter();
    AllocCounter(const AllocCounter&) = delete;
    AllocCounter& operator=(const AllocCounter&) = delete;

    std::size_t count() const;

  private:
    std::size_t start_;
    bool wasActive_;
};

}  // namespace testsupport
