// A file the card refuses to replace, for tests of a failed save: a folder stands at its path,
// and renaming the written temporary file over a folder fails even for root (whom file modes
// do not stop).
#pragma once

#include <string>

namespace testsupport {

class RefusedFile {
  public:
    // Puts a folder, holding one file, at the system path (its parent folders made as needed).
    explicit RefusedFile(std::string systemPath);
    ~RefusedFile() { release(); }
    RefusedFile(const RefusedFile&) = delete;
    RefusedFile& operator=(const RefusedFile&) = delete;

    // The folder and its file are still there, and no write left a temporary file beside it.
    bool untouched() const;
    // Takes the folder away: the path can be written again.
    void release();

  private:
    std::string systemPath_;
};

}  // namespace testsupport
