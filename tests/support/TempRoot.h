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

  private:
    std::string path_;
};

}  // namespace testsupport
