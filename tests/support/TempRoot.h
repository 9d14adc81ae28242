// A fresh temporary data root for one test, removed afterwards.
#pragma once

#include <string>

namespace testsupport {

class TempRoot {
  public:
    // Creates the directory (under parent, else the system's temporary directory) and makes it
    // the process's data root.
    explicit TempRoot(const std::string& parent = {});
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& path() const { return path_; }

    // A parent in memory where the host has one ("/dev/shm"), else empty: a start-up on an
    // empty root makes some 550 library folders, which a disk takes seconds to remove.
    static std::string memoryParent();

  private:
    std::string path_;
};

}  // namespace testsupport
