// A temporary data root, a panel state with its patch manager, and library snapshots.
#pragma once

#include <gtest/gtest.h>

#include <libconfig.h++>

#include <map>
#include <memory>
#include <string>

#include "elements/PanelState.h"
#include "platform/Commands.h"
#include "storage/DiskManager.h"
#include "storage/PatchManager.h"
#include "tests/elements/ElementFixture.h"
#include "tests/support/TempRoot.h"

namespace storagetest {

// Every file under a system folder: path relative to it -> content.
std::map<std::string, std::string> filesUnder(const std::string& systemFolder);

// Writes text to a system path, creating its folders.
void putFile(const std::string& systemPath, const std::string& text);
std::string readFile(const std::string& systemPath);
bool fileExists(const std::string& systemPath);

// The document as text, for comparing documents.
std::string documentText(const libconfig::Config& doc);

// Names and documents of a library in memory.
struct LibraryState {
    std::array<std::string, storage::LIBRARY_BANKS> banks;
    std::array<std::array<std::string, storage::LIBRARY_ITEMS>, storage::LIBRARY_BANKS> items;
    std::array<std::array<std::string, storage::LIBRARY_ITEMS>, storage::LIBRARY_BANKS> docs;
    bool operator==(const LibraryState&) const = default;
};
LibraryState stateOf(storage::DiskManager& disk);

class StorageTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::commands().reset(); }
    void TearDown() override { platform::commands().reset(); }

    testsupport::TempRoot root_;
};

// A panel state with its patch manager, in a fresh data root.
class PatchTest : public ElementTest {
  protected:
    void SetUp() override {
        platform::commands().reset();
        ElementTest::SetUp();
        patches_ = std::make_unique<storage::PatchManager>(*panel_);
    }
    void TearDown() override { platform::commands().reset(); }

    const PatchKeyTable& keys() const { return panel_->patchKeys_; }

    testsupport::TempRoot root_;
    std::unique_ptr<storage::PatchManager> patches_;
};

}  // namespace storagetest
