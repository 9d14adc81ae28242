/*
 * Keeps one settings record in memory in step with its file and with the panel elements. At
 * start-up load() reads the file, keeps the resulting record as both settings_ and saved_, and
 * pushes it into the elements and the patch and sequence selection. Later changes go into
 * settings_ alone. saved_ moves on only after a successful write, so comparing the two tells
 * whether the file is behind.
 */
#include "storage/UserSettingsManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "elements/PanelState.h"
#include "platform/DataRoot.h"
#include "platform/Folders.h"
#include "platform/RefusedFile.h"
#include "platform/ReplaceFile.h"
#include "storage/PatchManager.h"

namespace storage {
namespace {

constexpr const char* DEFAULTS_USED = "; the defaults are used";
constexpr const char* NOT_REGULAR = "not a regular file; the defaults are used";

// The settings file into buffer, one byte past a whole record so a longer file shows; false
// when there is no usable file. Opened without following a link or waiting, so a FIFO planted
// at the path cannot hold the start up; anything but a regular file is refused with a log line.
// size is the file's size.
bool readSettingsFile(std::array<std::uint8_t, USER_SETTINGS_SIZE + 1>& buffer, std::size_t& got,
                      std::size_t& size) {
    got = 0;
    size = 0;
    const int fd = ::open(platform::hostPath(USER_SETTINGS_FILE, platform::FinalLink::Keep).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ELOOP is how O_NOFOLLOW reports a symbolic link, and ENXIO is what opening a socket
        // gives. A FIFO opens without error here and is caught by the S_ISREG test below. A
        // missing file (ENOENT) returns false without a log line from this function.
        if (errno == ENXIO || errno == ELOOP) {
            platform::logRefusedFile(USER_SETTINGS_FILE, NOT_REGULAR);
        } else if (errno != ENOENT) {
            platform::logRefusedFile(
                USER_SETTINGS_FILE,
                std::string("cannot be opened (") + std::strerror(errno) + ")" + DEFAULTS_USED);
        }
        return false;
    }
    struct stat info {};
    // Asked of the open descriptor rather than the path, so the file judged is the one that is
    // read.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Reads may come back short, so it goes on until end of file, an error or a full buffer. A
    // 60-byte file ends with got at 60; a longer one stops at 61, which shows it is too long.
    while (regular && got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!regular) platform::logRefusedFile(USER_SETTINGS_FILE, NOT_REGULAR);
    // info is filled only when fstat succeeded, which regular implies.
    size = regular ? static_cast<std::size_t>(info.st_size) : 0;
    return regular;
}

}  // namespace

UserSettingsManager::UserSettingsManager(PanelState& panel, PatchManager& patches,
                                         std::function<void(int, int)> selectSequence)
    : panel_(panel), patches_(patches), selectSequence_(std::move(selectSequence)) {
    // Both copies start equal, so a saveIfChanged() before load() writes nothing.
    settings_.setDefaults();
    saved_ = settings_;
}

UserSettingsManager::~UserSettingsManager() = default;

void UserSettingsManager::load() {
    std::array<std::uint8_t, USER_SETTINGS_SIZE + 1> buffer{};
    std::size_t got = 0;
    std::size_t size = 0;
    const bool opened = readSettingsFile(buffer, got, size);
    std::string why;
    // The span covers only the bytes read, not the zeros that fill the rest of the buffer.
    settings_ = readUserSettings(std::span(buffer.data(), got), opened, &why, size);
    if (!why.empty()) platform::logRefusedFile(USER_SETTINGS_FILE, why + DEFAULTS_USED);
    saved_ = settings_;
    apply(true);
}

// Pushes one field of the record into its element, skipping a field whose element the panel does
// not have. The casts are unchecked, so a field's kind must match the real type of its element.
void UserSettingsManager::applyField(const SettingField& field) {
    BaseElement* element = panel_.element(field.element);
    if (!element) return;
    const std::uint8_t byte = settings_.bytes[field.offset];
    switch (field.kind) {
        case SettingKind::Selector: {
            auto* selector = static_cast<GlobalBaseIncDec*>(element);
            // An index the selector does not have is ignored and the selector stays where it is:
            // with a count of 4, bytes 0 to 3 are taken.
            if (byte < selector->count_ && byte != selector->index_) selector->setIndex(byte);
            break;
        }
        case SettingKind::Toggle: {
            auto* toggle = static_cast<GlobalBaseToggle*>(element);
            const std::uint8_t state = byte != 0 ? 1 : 0;
            if (state != toggle->state_) toggle->setState(state);
            break;
        }
        case SettingKind::Integer: {
            auto* range = static_cast<GlobalVirtualDiscreteRange*>(element);
            if (byte != range->value_) range->setIntValue(byte);
            break;
        }
        case SettingKind::Float:
            // A float spans several bytes, so it is read through floatAt() instead of byte, and it
            // is set on every apply without comparing.
            static_cast<GlobalBaseKnob*>(element)->setUnitValue(settings_.floatAt(field.offset));
            break;
    }
}

void UserSettingsManager::apply(bool startup) {
    const auto fields = settingFields();
    // The last field ("SHOW PARAM CHANGES") follows the selection.
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) applyField(fields[i]);
    if (startup) {
        int bank = settings_.bytes[SELECTED_PATCH_BANK];
        int patch = settings_.bytes[SELECTED_PATCH];
        // One value out of range drops the pair: bank 3 with patch 16 becomes bank 0, patch 0, not
        // bank 3, patch 0.
        if (bank > 15 || patch > 15) bank = patch = 0;
        // Taken before the bank and patch change, because the slot being left gets its stored name
        // back as its working name.
        const int previous = patches_.selectedSlot();
        patches_.workingNames_[previous] = patches_.patchNames_[previous];
        patches_.currentBank_ = bank;
        patches_.currentPatch_ = patch;
        patches_.recallSlotToTimbre(patches_.selectedSlot(), TIMBRE_BOTH);
        patches_.clearRecallFlags();
        selectSequence_(settings_.bytes[SELECTED_SEQ_BANK], settings_.bytes[SELECTED_SEQ]);
    }
    // Applied on both paths. At start-up the recall above has then run under the value this
    // element had before.
    applyField(fields.back());
}

void UserSettingsManager::resetToDefaults() {
    const UserSettings kept = settings_;
    settings_.setDefaults();
    // apply(false) does not touch the selection, so these four bytes must stay for the record to
    // match what is selected.
    for (std::size_t i : {SELECTED_PATCH_BANK, SELECTED_PATCH, SELECTED_SEQ_BANK, SELECTED_SEQ}) {
        settings_.bytes[i] = kept.bytes[i];
    }
    apply(false);
    // Written without comparing first. If it fails, saved_ keeps the old bytes and a later
    // saveIfChanged() tries again while they differ.
    writeFile();
    refreshScreens_();
}

bool UserSettingsManager::storeMessage(std::uint32_t id, std::uint32_t value) {
    return storeSettingsMessage(settings_, id, value);
}

bool UserSettingsManager::saveSelection(int patchBank, int patch, int sequenceBank, int sequence) {
    // Only the low byte is kept: -1 is stored as 255, which apply() turns into bank 0, patch 0 at
    // the next start.
    settings_.bytes[SELECTED_PATCH_BANK] = static_cast<std::uint8_t>(patchBank & 0xFF);
    settings_.bytes[SELECTED_PATCH] = static_cast<std::uint8_t>(patch & 0xFF);
    settings_.bytes[SELECTED_SEQ_BANK] = static_cast<std::uint8_t>(sequenceBank & 0xFF);
    settings_.bytes[SELECTED_SEQ] = static_cast<std::uint8_t>(sequence & 0xFF);
    return saveIfChanged();
}

bool UserSettingsManager::saveIfChanged() {
    return settings_.bytes == saved_.bytes || writeFile();
}

bool UserSettingsManager::writeFile() {
    const std::string file = platform::hostPath(USER_SETTINGS_FILE);
    // The folder has to exist before the file can be put in it. A failure here is not checked; it
    // shows when replaceFile() fails.
    platform::makeFolders(std::filesystem::path(file).parent_path().string());
    const std::string_view bytes(reinterpret_cast<const char*>(settings_.bytes.data()),
                                 settings_.bytes.size());
    if (!platform::replaceFile(USER_SETTINGS_FILE, bytes)) return false;
    saved_ = settings_;
    return true;
}

}  // namespace storage
