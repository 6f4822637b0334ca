/*
 * Builds the stored layout file from author text in three steps, which CompileLayout runs in
 * order. NormalizeLayoutText converts the UTF-8 lines to CP932 joined with CRLF. CheckLayoutText
 * then runs the shared scanner with CheckSink, collecting every finding that the reader would act
 * on silently. Only when both steps add no message are the bytes scrambled with the common seed.
 * Each step appends to the caller's error list and judges success by whether the list grew, so
 * messages already in the list do not cause failure.
 */
#include "formats/layout/layout_compiler.h"

#include <set>

#include "formats/layout/layout_grammar.h"
#include "formats/scramble/scramble.h"
#include "platform/text/cp932.h"

namespace v4fmt {

namespace {

// Every message takes the form "line N: ...".
std::string At(uint32_t line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

bool IsAscii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// "Root#<digits>" as the last piece of a joined name.
bool IsRootNode(const std::string& fullName) {
  // Only the last slash-separated piece counts, so "A/Root#3" qualifies but "Root#3/B" does not.
  const size_t slash = fullName.rfind('/');
  const std::string piece = slash == std::string::npos ? fullName : fullName.substr(slash + 1);
  // At least one digit must follow "Root#", hence the six-byte minimum.
  if (piece.size() < 6 || piece.compare(0, 5, "Root#") != 0) return false;
  for (size_t i = 5; i < piece.size(); ++i) {
    if (piece[i] < '0' || piece[i] > '9') return false;
  }
  return true;
}

class CheckSink : public LayoutSink {
 public:
  explicit CheckSink(std::vector<std::string>& errors) : errors_(errors) {}

  void OnElement(LayoutElementData&& e) override {
    // bareName catches a name directly followed by a line end. emptyValues catches a name followed
    // only by blanks.
    if (e.bareName || e.emptyValues)
      errors_.push_back(At(e.line, "element \"" + e.name + "\" has no value on its line"));
    // A name ending in '/' means this level's name was empty, for example ':' followed by a blank
    // inside a block.
    if (e.name.empty() || e.name.back() == '/') errors_.push_back(At(e.line, "an element has no name"));
    if (!IsAscii(e.name)) errors_.push_back(At(e.line, "element name \"" + e.name + "\" must be ASCII"));
    // Names are recorded even when refused, so that Finish can look up each node's "/pos".
    names_.insert(e.name);
  }
  void OnBracket(const std::string& fullName, int depth, uint32_t line) override {
    if (!IsAscii(fullName)) errors_.push_back(At(line, "node name \"" + fullName + "\" must be ASCII"));
    // Root nodes are kept with their line and judged in Finish, once every element name has been
    // collected.
    if (IsRootNode(fullName)) roots_.push_back({fullName, line});
  }
  void OnIssue(LayoutIssue issue, uint32_t line) override {
    switch (issue) {
      case LayoutIssue::kLevelNameTruncated:
        // The scanner reports once for each byte past the limit; Once reduces this to a single
        // message per line.
        Once(line, "a name is longer than 254 bytes");
        break;
      case LayoutIssue::kFullNameTruncated:
        Once(line, "an element's full name is longer than 511 bytes");
        break;
      case LayoutIssue::kTokenTruncated:
        Once(line, "a value is longer than 511 bytes");
        break;
      case LayoutIssue::kDepthClamped:
        Once(line, "nesting deeper than 14 levels");
        break;
      case LayoutIssue::kBlankInString:
        Once(line, "a string holds a blank (blanks are dropped)");
        break;
      case LayoutIssue::kUnterminatedString:
        Once(line, "a string has no closing quote (a comma, \"//\" or the line end cut it)");
        break;
      case LayoutIssue::kBytesAfterString:
        Once(line, "bytes after a string's closing quote (they are ignored)");
        break;
      case LayoutIssue::kOpenElementAtEnd:
        Once(line, "the last element has no line break after it");
        break;
      case LayoutIssue::kStrayClose:
        Once(line, "'}' closes no block");
        break;
      case LayoutIssue::kOpenBlockAtEnd:
        Once(line, "'{' opens a block that is never closed");
        break;
    }
  }
  void Finish() {
    for (const auto& [name, line] : roots_) {
      // ":pos" inside the block under [Root#1] is joined as "Root#1/pos", which is the name looked
      // up here.
      if (!names_.count(name + "/pos"))
        errors_.push_back(At(line, "node \"" + name + "\" has no :pos element (it would build nothing)"));
    }
  }

 private:
  void Once(uint32_t line, const std::string& what) {
    const std::string msg = At(line, what);
    // Only a message equal to the last one is suppressed. The same issue on another line, or after
    // a different message, is reported again.
    if (errors_.empty() || errors_.back() != msg) errors_.push_back(msg);
  }
  std::vector<std::string>& errors_;
  std::set<std::string> names_;
  std::vector<std::pair<std::string, uint32_t>> roots_;
};

}  // namespace

bool NormalizeLayoutText(std::string_view utf8, std::string& cp932, std::vector<std::string>& errors) {
  cp932.clear();
  // A UTF-8 byte order mark is dropped before the text is split into lines.
  if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  // Split into lines at CRLF, CR or LF.
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' || utf8[i] == '\n') {
      lines.push_back(utf8.substr(start, i - start));
      // CRLF counts as one line end, so it does not produce an extra empty line.
      if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // A last line without a line end is kept. Trailing empty lines are then removed, so the output
  // ends with one CRLF after the last line that holds text.
  if (start < utf8.size()) lines.push_back(utf8.substr(start));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  const size_t before = errors.size();
  for (size_t n = 0; n < lines.size(); ++n) {
    const uint32_t line = static_cast<uint32_t>(n + 1);
    // The line is still converted after a NUL is found, so a conversion failure on the same line
    // is also reported.
    if (lines[n].find('\0') != std::string_view::npos) errors.push_back(At(line, "NUL byte"));
    std::string converted;
    if (!plat::Utf8ToCp932Strict(lines[n], converted)) {
      errors.push_back(At(line, "text that CP932 cannot hold (or not UTF-8)"));
      // A line that fails conversion is left out, but the remaining lines are still checked so
      // every bad line is listed.
      continue;
    }
    cp932 += converted;
    cp932 += "\r\n";
  }
  return errors.size() == before;
}

bool CheckLayoutText(const std::string& cp932, std::vector<std::string>& errors) {
  const size_t before = errors.size();
  CheckSink sink(errors);
  ScanLayoutText(reinterpret_cast<const uint8_t*>(cp932.data()), cp932.size(), sink);
  sink.Finish();
  return errors.size() == before;
}

bool CompileLayout(std::string_view utf8, std::vector<uint8_t>& out, std::vector<std::string>& errors) {
  out.clear();
  std::string text;
  // Checking runs only on text that converted fully. Lines left out would make the scanner's line
  // numbers disagree with the author's.
  if (!NormalizeLayoutText(utf8, text, errors)) return false;
  if (!CheckLayoutText(text, errors)) return false;
  out.assign(text.begin(), text.end());
  // out stays empty on any refusal, since it was cleared first.
  ScrambleInPlace(out.data(), out.size(), kScrambleSeedCommon);
  return true;
}

}  // namespace v4fmt
