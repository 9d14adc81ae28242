// Chord key-map files: "keymap<n>.jvc" (n = 1..8) in the chord folder, a 32-bit little-endian
// version (1) followed by the 4608-byte key map.
#pragma once

#include <string>

#include "contracts/ChordTypes.h"

inline constexpr const char* SD_CHORD_DIR = "/mnt/sd/library/chords";
inline constexpr const char* USB_CHORD_DIR = "/media/usb0/vask-external/library/chords";
inline constexpr int CHORD_FILE_VERSION = 1;
inline constexpr std::size_t CHORD_FILE_BYTES = 4 + sizeof(ChordKeyMap);

// The USB stick's chord folder when it is there, else the SD card's.
std::string chordDirectory();
// "<dir>/keymap<index + 1>.jvc".
std::string chordKeyMapPath(const std::string& dir, int index);

// Reads map index (0..7) from a whole file of version 1 (4612 bytes). False, with map
// untouched, when the file is missing, of another size or version, or holds a chord that cannot
// be (a count outside 0..8, an interval beyond an octave range of the keyboard); a file that is
// there and refused logs one line naming it and why.
bool loadChordKeyMap(const std::string& dir, int index, ChordKeyMap& map);
// Writes map index through a temporary file renamed over the old one, between a read-write
// and a read-only remount of the card; the card goes back read-only after the file is closed.
// False when the file could not be written (the old file then stays).
bool saveChordKeyMap(const std::string& dir, int index, const ChordKeyMap& map);
