// How every v4data command reads its input files: whole, through the file layer (folders, pipes,
// devices and oversized files refused), with the reason printed as "<who>: <path>: <reason>".
#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

bool ReadToolInput(const char* who, const std::string& path, std::vector<uint8_t>& out);
bool ReadToolText(const char* who, const std::string& path, std::string& out);
// A JSON document; a syntax error is printed with its position.
bool ReadToolJson(const char* who, const std::string& path, nlohmann::json& out);
// Every file under a folder, searched through its subfolders (also those reached through links
// when followLinks). Anything else found there (a pipe, socket or device, a link to nothing) is
// refused with its reason: a tool never leaves out in silence what it was given. False also when
// the folder cannot be listed.
bool ListToolFolder(const char* who, const std::filesystem::path& dir, bool followLinks,
                    std::vector<std::filesystem::path>& files);
