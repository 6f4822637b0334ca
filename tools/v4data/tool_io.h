// How every v4data command reads its input files: whole, through the file layer (folders, pipes,
// devices and oversized files refused), with the reason printed as "<who>: <path>: <reason>".
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_json.h"

bool ReadToolInput(const char* who, const std::string& path, std::vector<uint8_t>& out);
bool ReadToolText(const char* who, const std::string& path, std::string& out);
// Every file under a folder, searched through its subfolders (also those reached through links
// when followLinks). Anything else found there (a pipe, socket or device, a link to nothing) is
// refused with its reason: a tool never leaves out in silence what it was given. False also when
// the folder cannot be listed.
bool ListToolFolder(const char* who, const std::filesystem::path& dir, bool followLinks,
                    std::vector<std::filesystem::path>& files);

// Reads and parses a JSON input; what is wrong is printed as "<who>: <reason>" (the reason names the
// file, see ParseToolJson).
bool ReadToolJson(const char* who, const std::string& path, ToolJsonDocument& out);
