// The game's data check: every file under the game's Data folder is compared, when the game first
// opens it, with the size and CRC-32 the data build wrote into the check list (Data/files.crc). A
// file that no longer matches is refused (its readers see a file they cannot open, as for a missing
// one) and logged once with its path and the reason. A failing file the game cannot run without
// (the system and world tables, the scene table, the script sets, the archives, the fonts, the
// screen layouts) is also
// kept for the shell, which ends the game with a box naming it. Without a list (a data folder from
// an older build) nothing is checked; a file the list does not name (added by hand) is accepted.
// Both are logged once.
#pragma once
#include <string>

// Puts the check in front of every file the program opens for reading (the game executable does).
void InstallDataCheck();
// Takes it away again and forgets everything it learnt.
void RemoveDataCheck();
// Forgets the list, the files already judged and the failures kept (tests; the list is read again
// for the module directory of the next open).
void ResetDataCheck();

// How a data file was judged (relative paths as in the list: "Data/sys/scene.bin").
enum class DataVerdict { kUnseen, kAccepted, kUnlisted, kRefused, kUnchecked };
DataVerdict GetDataVerdict(const std::string& relativePath);

// True for a file the game cannot run without (by its path relative to the game folder).
bool IsRequiredDataFile(const std::string& relativePath);

// The first required file that failed: path relative to the game folder and the reason.
struct DataFailure {
  std::string path;
  std::string reason;
  bool missing = false;
};
bool GetRequiredDataFailure(DataFailure* out);

// The start-up look: every file the list names must be there (a regular file of its size) and every
// required one is summed, so that a damaged or missing table, archive or font ends the game before
// it starts instead of in the middle of it; a missing optional file is at least logged. True when
// no required file failed (or there is no list); its failures are kept as the reads' are.
bool CheckDataAtStartup();

// The box text (CP932) for a required file that failed.
std::string DataFailureBoxText(const DataFailure& failure);
