// Files the game writes and reads back (the settings, the play record and its check file, the
// read-message flags, the carry-over list, the slots' commit marks). One rule for all of them:
// what is read back is checked; something refused is kept aside as "<name>.damaged", logged, and
// replaced by what the game writes next, so nothing the player had is lost and nothing blocks the
// next write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/fixed_path.h"

enum class RecordRead { kRead, kMissing, kRefused };

// Reads a record whole, from disk only (never from an archive). kMissing when nothing is there;
// kRefused, with why, when what stands there cannot be the record: a folder, a pipe or a device,
// a file over the read cap or unreadable, or (expectedSize >= 0) a file of another size.
RecordRead ReadRecordFile(const FixedPath& path, int64_t expectedSize, std::vector<uint8_t>& out, std::string& why);

// Moves whatever stands at path (a file, a folder, a pipe) aside as "<name>.damaged" (then
// "<name>.damaged2" .. "<name>.damaged9" when those are taken) and logs "<path>: <why>: kept aside
// as <name>; <then>". False, logged, when it cannot be moved.
bool SetRecordAside(const FixedPath& path, const char* category, const char* why, const char* then);

// Something other than a regular file at path (a folder, a pipe, a device) can be neither read
// nor replaced by a rename: it is set aside (SetRecordAside). True when the way is clear (nothing
// there, or a regular file).
bool ClearRecordPlace(const FixedPath& path, const char* category, const char* then);
