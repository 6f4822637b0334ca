// Diagnostic log: one line per call on stderr, tagged with a category ("fs", "sound", ...).
// Messages are CP932 like all program text (never UTF-8 converted beforehand) and are written as
// ReadableText.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// Program text as a person reads it: UTF-8, and program paths as the file system names them. A
// backslash outside a double-byte character only ever separates a program path's components
// (the program's own form): it is written as '/'. Every log line goes through it; tools and boxes
// that show program text use it as well.
std::string ReadableText(std::string_view cp932);

void Log(const char* category, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// A file the program refuses (damaged, unreadable, of a kind it cannot use): "<path>: <reason>",
// logged once per path for the life of the program, since some loaders are retried every frame.
void LogRefusedFile(const char* category, const char* path, const char* reason);

// Tests may silence the log (it stays on by default).
void SetLogEnabled(bool on);

}  // namespace plat
