// GCC 12 sees the JSON library's diagnostics mode (the parent links it sets after building a value)
// walk a map inside a value that holds a string, a path no run takes: a false -Warray-bounds.
#pragma GCC diagnostic ignored "-Warray-bounds"

#include "tool_io.h"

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

bool ReadToolJson(const char* who, const std::string& path, nlohmann::json& out) {
  std::string text;
  if (!ReadToolText(who, path, text)) return false;
  try {
    out = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s: %s\n", who, path.c_str(), DescribeJsonError(e.what()).c_str());
    return false;
  }
  NoteToolJson(path, out);
  return true;
}

namespace {

struct NotedJson {
  std::string path;
  nlohmann::json document;  // a copy: the command's own may move
};
std::vector<NotedJson>& Noted() {
  static std::vector<NotedJson> noted;
  return noted;
}

// The library's "[json.exception.<kind>.<id>] (<pointer>) <text>", split.
struct JsonFault {
  std::string kind;  // "parse_error.101", "out_of_range.403", ...
  std::string pointer;
  bool hasPointer = false;
  std::string text;
};

bool SplitJsonFault(const std::string& what, JsonFault& f) {
  static const std::string kPrefix = "[json.exception.";
  if (what.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  const size_t close = what.find("] ");
  if (close == std::string::npos) return false;
  f.kind = what.substr(kPrefix.size(), close - kPrefix.size());
  f.text = what.substr(close + 2);
  if (!f.text.empty() && f.text[0] == '(') {
    const size_t end = f.text.find(") ");
    if (end != std::string::npos) {
      f.pointer = f.text.substr(1, end - 1);
      f.hasPointer = true;
      f.text = f.text.substr(end + 2);
    }
  }
  return true;
}

// The library's wording of what is wrong, in plain words.
std::string PlainJsonText(const JsonFault& f) {
  std::string t = f.text;
  auto between = [&](const std::string& a, const std::string& b, std::string& out) {
    const size_t i = t.find(a);
    if (i == std::string::npos) return false;
    const size_t j = t.find(b, i + a.size());
    if (j == std::string::npos) return false;
    out = t.substr(i + a.size(), j - i - a.size());
    return true;
  };
  std::string x, y;
  if (f.kind == "out_of_range.403" && between("key '", "' not found", x)) return "the field \"" + x + "\" is missing";
  if (f.kind == "out_of_range.401" && between("array index ", " is out of range", x))
    return "the list has no item " + x + " (counted from 0)";
  if (f.kind == "type_error.302" && between("type must be ", ", but is ", x)) {
    y = t.substr(t.find(", but is ") + 9);
    auto article = [](const std::string& w) { return std::string(w == "array" || w == "object" ? "an " : "a ") + w; };
    return "must be " + article(x) + ", not " + article(y);
  }
  if (f.kind.rfind("parse_error.", 0) == 0) {
    if (t.rfind("parse error ", 0) == 0) t = t.substr(12);
    return "not valid JSON: " + t;
  }
  return t;
}

}  // namespace

std::string DescribeJsonError(const std::string& what) {
  JsonFault f;
  if (!SplitJsonFault(what, f)) return what;
  return PlainJsonText(f);
}

void NoteToolJson(const std::string& path, const nlohmann::json& document) { Noted().push_back({path, document}); }

std::string ToolJsonError(const std::exception& e) {
  JsonFault f;
  if (!SplitJsonFault(e.what(), f)) return e.what();
  // The noted documents that hold the place (for a missing field, those whose object there lacks
  // it); several when the place cannot tell them apart.
  std::vector<std::string> holders;
  if (f.hasPointer || f.kind == "out_of_range.403") {
    std::string key;
    const size_t k = f.text.find("key '");
    if (f.kind == "out_of_range.403" && k != std::string::npos)
      key = f.text.substr(k + 5, f.text.find('\'', k + 5) - k - 5);
    for (auto it = Noted().rbegin(); it != Noted().rend(); ++it) {
      try {
        const nlohmann::json::json_pointer at(f.pointer);
        if (!it->document.contains(at)) continue;
        const nlohmann::json& v = it->document.at(at);
        if (!key.empty() && (!v.is_object() || v.contains(key))) continue;
        holders.push_back(it->path);
      } catch (const std::exception&) {
        continue;
      }
    }
  }
  std::string out;
  if (holders.size() == 1) {
    out = holders[0] + ": " + (f.pointer.empty() ? "at the top: " : "at " + f.pointer + ": ");
  } else if (holders.size() > 1) {
    out = "one of";
    for (const std::string& h : holders) out += " " + h;
    out += ": " + (f.pointer.empty() ? std::string("at the top: ") : "at " + f.pointer + ": ");
  } else if (!Noted().empty()) {
    out = Noted().back().path + ": ";
  }
  return out + PlainJsonText(f);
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
