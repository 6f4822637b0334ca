/*
 * Writes category-tagged lines to stderr after turning CP932 into readable UTF-8. A set of refused
 * paths makes each refusal appear once, and both writers check the enabled flag first.
 */
#include "platform/text/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "platform/text/cp932.h"

namespace plat {
namespace {
std::atomic<bool> g_enabled{true};
std::mutex g_mutex;
std::mutex g_refusedMutex;
std::set<std::string>* g_refused = new std::set<std::string>;  // never freed: used until exit
}  // namespace

void SetLogEnabled(bool on) { g_enabled = on; }

std::string ReadableText(std::string_view cp932) {
  std::string text(cp932);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsSjisLead(c)) {
      ++i;  // its trail byte may be 0x5C
    } else if (c == '\\') {
      text[i] = '/';
    }
  }
  return Cp932ToUtf8(text);
}

void Log(const char* category, const char* fmt, ...) {
  if (!g_enabled) return;
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  // Longer text is cut to 2047 bytes, possibly inside a double-byte character, which the lenient
  // conversion then shows as '?'.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::string text = ReadableText(buf);
  // The lock covers only the write, so concurrent lines do not interleave while their conversions
  // run in parallel.
  std::lock_guard<std::mutex> lock(g_mutex);
  std::fprintf(stderr, "[%s] %s\n", category, text.c_str());
}

}  // namespace plat

namespace plat {

void LogRefusedFile(const char* category, const char* path, const char* reason) {
  if (!g_enabled) return;  // not marked as reported while silenced
  const std::string key = path ? path : "";
  {
    std::lock_guard<std::mutex> lock(g_refusedMutex);
    if (!g_refused->insert(key).second) return;
  }
  Log(category, "%s: %s", key.c_str(), reason && *reason ? reason : "refused");
}

}  // namespace plat
