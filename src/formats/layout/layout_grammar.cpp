/*
 * Implements the layout scanner as a byte-at-a-time state machine, plus the number helpers. Run
 * feeds each byte to Step, which dispatches on five states: outside, comment, bracket name,
 * element name and value list. In the value list, StepValue splits tokens at commas and EndToken
 * turns each token into a string or a number. Names are kept per depth so that JoinedName can
 * build "a/b/c" from the current level and the levels above it. Finished elements and findings go
 * to the sink as soon as they are known.
 */
#include "formats/layout/layout_grammar.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace v4fmt {

namespace {

// FLT_EPSILON, the gap between 1.0 and the next float; LayoutInt and LayoutNear use it as their
// tolerance.
constexpr float kNudge = 1.1920929e-07f;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class State { kOutside, kComment, kBracket, kElementName, kValues };

class Scanner {
 public:
  explicit Scanner(LayoutSink& sink) : sink_(sink) {}

  void Run(const uint8_t* bytes, size_t size) {
    if (!bytes) return;
    for (size_t i = 0; i < size; ++i) {
      const char c = static_cast<char>(bytes[i]);
      Step(c);
      // prev_ is updated after Step, so Step sees the byte before the current one. Two slashes
      // therefore start a comment even when the first slash was taken into a value.
      prev_ = c;
      if (c == '\n') ++line_;
      // Step has already handled the NUL as a line end, so an open element is finished before the
      // scan stops.
      if (c == '\0') break;
    }
    // An element whose value list was never ended by a line end is not passed to the sink.
    if (state_ == State::kValues) sink_.OnIssue(LayoutIssue::kOpenElementAtEnd, element_.line);
    // Only the line of the innermost unclosed block is reported.
    if (!openLines_.empty()) sink_.OnIssue(LayoutIssue::kOpenBlockAtEnd, openLines_.back());
  }

 private:
  static bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

  void Step(char c) {
    switch (state_) {
      case State::kOutside:
        // A single '/' outside is otherwise ignored; only a second one in a row starts a comment.
        if (c == '/' && prev_ == '/') {
          state_ = State::kComment;
        } else if (c == '[') {
          // A new bracket or element replaces this depth's name. Names left at deeper depths are
          // not read, because JoinedName stops at depth_.
          names_[depth_].clear();
          state_ = State::kBracket;
        } else if (c == ':') {
          names_[depth_].clear();
          element_ = LayoutElementData{};
          element_.line = line_;
          state_ = State::kElementName;
        } else if (c == '{') {
          // At the maximum depth the '{' is ignored, so its matching '}' will close the enclosing
          // block instead.
          if (depth_ < kLayoutMaxDepth) {
            ++depth_;
            openLines_.push_back(line_);
          } else {
            sink_.OnIssue(LayoutIssue::kDepthClamped, line_);
          }
        } else if (c == '}') {
          if (depth_ > 0) {
            --depth_;
            openLines_.pop_back();
          } else {
            sink_.OnIssue(LayoutIssue::kStrayClose, line_);
          }
        }
        break;
      case State::kComment:
        // A comment ends at CR, LF or NUL; Run counts the lines separately.
        if (IsLineEnd(c)) state_ = State::kOutside;
        break;
      case State::kBracket:
        // Only ']' ends a bracket name. Blanks and line ends are kept in the name, so a bracket
        // can span lines.
        if (c == ']') {
          sink_.OnBracket(JoinedName(), depth_, line_);
          state_ = State::kOutside;
        } else {
          AppendName(c);
        }
        break;
      case State::kElementName:
        // A name ends at a blank or a line end. When it ends at a line end the scanner still
        // enters the value state, so values would be taken from the following line; bareName
        // records that case.
        if (IsBlank(c) || IsLineEnd(c)) {
          element_.name = JoinedName();
          element_.bareName = IsLineEnd(c);
          token_.clear();
          quoteClosed_ = false;
          lastWasSlash_ = false;
          valueBytes_ = 0;
          state_ = State::kValues;
        } else {
          AppendName(c);
        }
        break;
      case State::kValues:
        StepValue(c);
        break;
    }
  }

  void StepValue(char c) {
    // The second slash of "//" ends the value list. The first slash, already in the token, is
    // removed and uncounted again, so "5//x" gives the number 5.
    if (c == '/' && prev_ == '/') {
      if (lastWasSlash_) {
        token_.pop_back();
        --valueBytes_;
      }
      EndToken();
      // Only blanks leave emptyValues set. A comma counts as a value byte, so ":a ," is not empty
      // and yields two numbers, both 0.
      element_.emptyValues = valueBytes_ == 0;
      sink_.OnElement(std::move(element_));
      state_ = State::kComment;
      return;
    }
    if (IsLineEnd(c)) {
      EndToken();
      element_.emptyValues = valueBytes_ == 0;
      sink_.OnElement(std::move(element_));
      state_ = State::kOutside;
      return;
    }
    if (c == ',') {
      // Each comma ends a token, even an empty one, which EndToken turns into the number 0.
      ++valueBytes_;
      EndToken();
      return;
    }
    if (IsBlank(c)) {
      // Blanks are never kept in a token. Inside a string whose quote is still open this is
      // reported, because the string loses the blanks.
      if (!token_.empty() && token_[0] == '"' && !quoteClosed_) sink_.OnIssue(LayoutIssue::kBlankInString, line_);
      return;
    }
    ++valueBytes_;
    // Bytes past the token limit are counted but dropped, with one report per token; EndToken
    // resets the flag.
    if (token_.size() >= kLayoutMaxToken) {
      if (!tokenTruncated_) sink_.OnIssue(LayoutIssue::kTokenTruncated, line_);
      tokenTruncated_ = true;
      lastWasSlash_ = false;
      return;
    }
    // The first quote after the opening one marks the string closed, so later blanks are no longer
    // reported. Any bytes after it stay in the token for EndToken to report.
    if (c == '"' && !token_.empty() && token_[0] == '"') quoteClosed_ = true;
    token_.push_back(c);
    lastWasSlash_ = (c == '/');
  }

  void EndToken() {
    if (!token_.empty() && token_[0] == '"') {
      // The string is the text between the opening quote and the next quote. Without a closing
      // quote, everything after the opening quote is kept.
      const size_t close = token_.find('"', 1);
      if (close == std::string::npos) {
        sink_.OnIssue(LayoutIssue::kUnterminatedString, line_);
        element_.strings.push_back(token_.substr(1));
      } else {
        if (close + 1 < token_.size()) sink_.OnIssue(LayoutIssue::kBytesAfterString, line_);
        element_.strings.push_back(token_.substr(1, close - 1));
      }
    } else if (!token_.empty() && token_[0] == '%') {
      // A '%' prefix marks a reference: the rest is parsed as a number and given type 1.
      element_.numbers.push_back({ParseLayoutNumber(token_.data() + 1, token_.size() - 1), 1});
    } else {
      // Any other token becomes a number, including an empty token or plain text; text without a
      // numeric prefix gives 0.
      element_.numbers.push_back({ParseLayoutNumber(token_.data(), token_.size()), 0});
    }
    token_.clear();
    quoteClosed_ = false;
    lastWasSlash_ = false;
    tokenTruncated_ = false;
  }

  void AppendName(char c) {
    std::string& name = names_[depth_];
    // Each byte past the level limit is dropped and reported, once per byte.
    if (name.size() >= kLayoutMaxLevelName) {
      sink_.OnIssue(LayoutIssue::kLevelNameTruncated, line_);
      return;
    }
    name.push_back(c);
  }

  std::string JoinedName() {
    std::string full;
    // Levels 0 through depth_ are joined with '/', empty names included, so an empty level appears
    // as an empty piece.
    for (int d = 0; d <= depth_; ++d) {
      if (d > 0) full.push_back('/');
      full += names_[d];
    }
    if (full.size() > kLayoutMaxFullName) {
      sink_.OnIssue(LayoutIssue::kFullNameTruncated, line_);
      // The name is cut after joining, so the bytes lost are those of the deepest levels.
      full.resize(kLayoutMaxFullName);
    }
    return full;
  }

  LayoutSink& sink_;
  State state_ = State::kOutside;
  int depth_ = 0;
  std::vector<uint32_t> openLines_;  // the line of each open block's '{'
  // Holds one name per depth from 0 to kLayoutMaxDepth. depth_ never exceeds the maximum, so
  // indexing stays in range.
  std::string names_[kLayoutMaxDepth + 1];
  // Starts as a blank, so a '/' at the very first byte is never taken as the second of a pair.
  char prev_ = ' ';
  uint32_t line_ = 1;
  LayoutElementData element_;
  std::string token_;
  bool quoteClosed_ = false;
  bool lastWasSlash_ = false;
  bool tokenTruncated_ = false;
  size_t valueBytes_ = 0;  // commas and bytes taken into tokens (a comment's first slash excepted)
};

}  // namespace

void ScanLayoutText(const uint8_t* bytes, size_t size, LayoutSink& sink) {
  Scanner scanner(sink);
  scanner.Run(bytes, size);
}

float ParseLayoutNumber(const char* text, size_t length) {
  if (!text) return 0.0f;
  size_t i = 0;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t mantissaStart = i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < length && IsDigit(text[i])) ++i, ++intDigits;
  if (i < length && text[i] == '.') {
    size_t j = i + 1;
    while (j < length && IsDigit(text[j])) ++j, ++fracDigits;
    // A point counts only when a digit stands on at least one side of it. So "5." and ".5" are
    // numbers, while "." alone gives 0.
    if (intDigits > 0 || fracDigits > 0) i = j;
  }
  if (intDigits == 0 && fracDigits == 0) return 0.0f;
  const size_t mantissaEnd = i;
  // An exponent counts only with at least one digit.
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < length && (text[j] == '+' || text[j] == '-')) ++j;
    const size_t digits = j;
    while (j < length && IsDigit(text[j])) ++j;
    // Without exponent digits the 'e' is left out, so "2e" and "2e+" both read as 2.
    if (j > digits) i = j;
  }
  // from_chars takes no '+' sign; the exponent's '+' is fine.
  std::string clean(text + mantissaStart, i - mantissaStart);
  double value = 0.0;
  // clean starts after the sign, which is applied again at the end; from_chars does not depend on
  // the locale.
  const auto result = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  // On result_out_of_range, from_chars leaves value unchanged, so the result is decided here from
  // the decimal magnitude.
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: decide by the decimal magnitude.
    long exponent = 0;
    const size_t e = clean.find_first_of("eE");
    if (e != std::string::npos) {
      const char* p = clean.c_str() + e + 1;
      bool neg = *p == '-';
      if (*p == '+' || *p == '-') ++p;
      // The exponent stops growing past 100000, already far beyond the double range, so the long
      // cannot overflow.
      for (; *p; ++p) exponent = exponent > 100000 ? exponent : exponent * 10 + (*p - '0');
      if (neg) exponent = -exponent;
    }
    // Leading significant digit position relative to the point.
    const std::string mant = clean.substr(0, mantissaEnd - mantissaStart);
    long lead = 0;
    const size_t point = mant.find('.');
    const std::string ip = mant.substr(0, point);
    const size_t nz = ip.find_first_not_of('0');
    if (nz != std::string::npos) {
      // lead counts the integer digits from the first nonzero one. For example, "00123e400" gives
      // 3, and since 3 + 400 > 0 the result is infinity.
      lead = static_cast<long>(ip.size() - nz);
    } else if (point != std::string::npos) {
      const std::string fp = mant.substr(point + 1);
      const size_t fnz = fp.find_first_not_of('0');
      // For a pure fraction, lead is minus the number of zeros before the first nonzero digit. For
      // example, "0.001e-400" gives -2, and -2 - 400 <= 0 gives 0.
      lead = fnz == std::string::npos ? -100000 : -static_cast<long>(fnz);
    }
    value = (lead + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  const float f = static_cast<float>(value);
  return negative ? -f : f;
}

int32_t LayoutInt(float value) {
  if (std::isnan(value)) return 0;
  // The cast truncates toward zero, so the nudge is added to positive values and subtracted from
  // the rest. An input of exactly 0 takes the subtracting branch and still truncates to 0.
  const float nudged = value > 0.0f ? value + kNudge : value - kNudge;
  // 2147483647.0f rounds to 2^31, so this test catches every float too large for int32_t. The
  // lower bound -2^31 is exact, and it maps to the same minimum.
  if (nudged >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (nudged <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(nudged);
}

bool LayoutNear(float value, float target) { return std::fabs(value - target) <= kNudge; }

}  // namespace v4fmt
