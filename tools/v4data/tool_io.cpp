#include "tool_io.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs/fs.h"

bool ReadToolInput(const char* who, const std::string& path, std::vector<uint8_t>& out) {
  std::string error;
  if (plat::ReadHostFile(path, out, &error)) return true;
  std::fprintf(stderr, "%s: %s: %s\n", who, path.c_str(), error.c_str());
  return false;
}

bool ReadToolText(const char* who, const std::string& path, std::string& out) {
  std::vector<uint8_t> bytes;
  if (!ReadToolInput(who, path, bytes)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

namespace {

const char* KindOf(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::array:
      return "a list";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::boolean:
      return "true or false";
    case nlohmann::json::value_t::binary:
      return "binary data";
    case nlohmann::json::value_t::discarded:
      return "nothing";
    default:
      return "a number";
  }
}

}  // namespace

void JsonAt::Fail(const std::string& what) const {
  const std::string place = at_.empty() ? std::string("at the top") : "at " + at_.to_string();
  throw ToolJsonFault(*file_ + ": " + place + ": " + what);
}

void JsonAt::FailKind(const char* wanted) const { Fail(std::string("must be ") + wanted + ", not " + KindOf(*v_)); }

bool JsonAt::Field(const std::string& key) const {
  if (!v_->is_object()) FailKind("an object");
  return v_->contains(key);
}

JsonAt JsonAt::at(const std::string& key) const {
  if (!Field(key)) Fail("the field \"" + key + "\" is missing");
  return JsonAt(*this, (*v_)[key], at_ / key);
}

JsonAt JsonAt::at(size_t index) const {
  if (!v_->is_array()) FailKind("a list");
  if (index >= v_->size()) Fail("the list has no item " + std::to_string(index) + " (counted from 0)");
  return JsonAt(*this, (*v_)[index], at_ / index);
}

std::vector<JsonAt> JsonAt::Items() const {
  if (!v_->is_array()) FailKind("a list");
  std::vector<JsonAt> out;
  out.reserve(v_->size());
  for (size_t i = 0; i < v_->size(); ++i) out.push_back(JsonAt(*this, (*v_)[i], at_ / i));
  return out;
}

std::vector<std::pair<std::string, JsonAt>> JsonAt::Fields() const {
  if (!v_->is_object()) FailKind("an object");
  std::vector<std::pair<std::string, JsonAt>> out;
  for (auto it = v_->begin(); it != v_->end(); ++it)
    out.emplace_back(it.key(), JsonAt(*this, it.value(), at_ / it.key()));
  return out;
}

bool ParseToolJson(const std::string& path, const std::string& text, ToolJsonDocument& out, std::string* why) {
  out.file = path;
  try {
    out.root = nlohmann::json::parse(text);
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    // The byte the parser stopped at (counted from 1), told as a line and column.
    const size_t at = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
    const size_t lastBreak = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    const size_t column = lastBreak == std::string::npos ? at + 1 : at - lastBreak;
    if (why) *why = "not valid JSON: at line " + std::to_string(line) + ", column " + std::to_string(column);
  }
  return false;
}

bool ReadToolJson(const char* who, const std::string& path, ToolJsonDocument& out) {
  std::string text, why;
  if (!ReadToolText(who, path, text)) return false;
  if (ParseToolJson(path, text, out, &why)) return true;
  std::fprintf(stderr, "%s: %s: %s\n", who, path.c_str(), why.c_str());
  return false;
}

bool ListToolFolder(const char* who, const std::filesystem::path& dir, bool followLinks,
                    std::vector<std::filesystem::path>& files) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto options = followLinks ? fs::directory_options::follow_directory_symlink : fs::directory_options::none;
  for (fs::recursive_directory_iterator it(dir, options, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    const fs::file_status status = it->status(kind);
    if (fs::is_directory(status) && (followLinks || !it->is_symlink(kind))) continue;
    if (fs::is_regular_file(status)) {
      files.push_back(it->path());
      continue;
    }
    const char* why = fs::is_directory(status) ? "a link to a folder (not followed here)"
                      : !fs::exists(status)    ? "a link to nothing"
                                               : "not a regular file (a pipe, socket or device)";
    std::fprintf(stderr, "%s: %s: %s\n", who, it->path().string().c_str(), why);
    return false;
  }
  if (ec) {
    std::fprintf(stderr, "%s: cannot list %s: %s\n", who, dir.string().c_str(), ec.message().c_str());
    return false;
  }
  return true;
}
