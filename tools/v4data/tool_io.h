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
// A JSON document; a syntax error is printed with its position. The document is noted for
// ToolJsonError.
bool ReadToolJson(const char* who, const std::string& path, nlohmann::json& out);
// The JSON library's message (of a parse or a use) in plain words, without its codes.
std::string DescribeJsonError(const std::string& what);
// Notes a JSON document a command reads (ReadToolJson does it), so that an error met while using
// it names its file.
void NoteToolJson(const std::string& path, const nlohmann::json& document);
// An error met while reading or using JSON input, for a person: "<file>: at <place>: <what is
// missing or wrong>", the file being the noted document that holds the place (the last noted when
// none can be told), without the JSON library's codes. Any other error: its own text.
std::string ToolJsonError(const std::exception& e);
// Every file under a folder, searched through its subfolders (also those reached through links
// when followLinks). Anything else found there (a pipe, socket or device, a link to nothing) is
// refused with its reason: a tool never leaves out in silence what it was given. False also when
// the folder cannot be listed.
bool ListToolFolder(const char* who, const std::filesystem::path& dir, bool followLinks,
                    std::vector<std::filesystem::path>& files);
