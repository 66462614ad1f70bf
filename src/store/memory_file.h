#pragma once
// Addressing and whole-range access of a memory file (its geometry is store/memory_layout.h).
// Positions count from 1.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/file.h"
#include "store/memo_tables.h"
#include "store/memory_layout.h"
#include "store/position.h"

namespace velmorant {

// The position of the first byte of the record that a SoundKey addresses (user digit, two
// bank digits, sound digit; a 3-character key has a one-digit bank), or 0 for an invalid key.
long long SoundPosition(std::string_view key);
// The same rule with numbers, for a valid user (1-2), bank (1-16) and sound (1-8).
FilePosition RecordPosition(int user, int bank, int sound);
// The position of the first byte of a bank's name, for a valid user and bank.
FilePosition BankNamePosition(int user, int bank);
// The same for the user, bank and sound of a place (its memo names the file, not a position
// in it).
inline FilePosition RecordPosition(const Position& at) {
  return RecordPosition(at.user, at.bank, at.sound);
}
inline FilePosition BankNamePosition(const Position& at) {
  return BankNamePosition(at.user, at.bank);
}

// Whole-range access to a memory file: one call per record or name.
SoundRecord ReadRecord(File& file, int user, int bank, int sound);
void WriteRecord(File& file, int user, int bank, int sound, const SoundRecord& record);
// The record of a place's user, bank and sound in the file of its memo, opened by the caller.
inline SoundRecord ReadRecord(File& file, const Position& at) {
  return ReadRecord(file, at.user, at.bank, at.sound);
}
inline void WriteRecord(File& file, const Position& at, const SoundRecord& record) {
  WriteRecord(file, at.user, at.bank, at.sound, record);
}
std::string ReadName(File& file, long long position);
// A record's name field as the name tables hold it after loading: its 16 bytes with every
// byte below 32 a blank.
std::string SoundNameAsLoaded(std::span<const std::uint8_t> nameField);
// The records of quarter q (0-3) in one call; `out` holds kQuarterRecordsLength bytes.
void ReadQuarterRecords(File& file, int quarter, std::span<std::uint8_t> out);
// The 16 bytes WriteName writes for a name: its first 16 bytes, blanks after a shorter one.
std::array<std::uint8_t, kNameLength> NameBytes(std::string_view name);
void WriteName(File& file, long long position, std::string_view name);

}  // namespace velmorant
