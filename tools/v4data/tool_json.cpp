/*
 * Parses JSON inputs and reads values out of them with messages that name the file, the place and
 * the fault. ParseToolJson drives PlacedParser, which builds the document through the library's
 * DOM builder while tracking the pointer to the value being read. On a failure it turns the
 * parser's byte position into a line and column. JsonAt's members check each value's kind,
 * presence or range and throw a ToolJsonFault through Fail when it is wrong.
 */
#include "tool_json.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

const char* KindOf(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "a list";
    case json::value_t::string:
      return "a string";
    case json::value_t::boolean:
      return "true or false";
    case json::value_t::binary:
      return "binary data";
    case json::value_t::discarded:
      return "nothing";
    default:
      return "a number";
  }
}

// Up to ten significant digits, so 65535 prints as "65535" and 0.5 as "0.5".
std::string Number(double d) {
  char b[32];
  std::snprintf(b, sizeof b, "%.10g", d);
  return b;
}

// Builds the document as the library's own builder does, and keeps the place of the value being
// read, so that an error is told where it is. The member names are the ones the library's event
// parser calls.
// NOLINTBEGIN(readability-identifier-naming)
class PlacedParser {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  // The false turns off the builder's exceptions, so errors reach parse_error instead of being
  // thrown.
  explicit PlacedParser(json& root) : dom_(root, false) {}

  bool null() { return Scalar(dom_.null()); }
  bool boolean(bool v) { return Scalar(dom_.boolean(v)); }
  bool number_integer(number_integer_t v) { return Scalar(dom_.number_integer(v)); }
  bool number_unsigned(number_unsigned_t v) { return Scalar(dom_.number_unsigned(v)); }
  bool number_float(number_float_t v, const string_t& s) { return Scalar(dom_.number_float(v, s)); }
  bool string(string_t& v) { return Scalar(dom_.string(v)); }
  bool binary(binary_t& v) { return Scalar(dom_.binary(v)); }
  bool start_object(std::size_t n) {
    levels_.push_back({false, 0, {}, false});
    return dom_.start_object(n);
  }
  bool key(string_t& k) {
    // The key is kept until the next one replaces it, so the place names the field whose value is
    // being read.
    levels_.back().key = k;
    levels_.back().hasKey = true;
    return dom_.key(k);
  }
  bool end_object() {
    // Popped first, so the finished object counts as one item of a list holding it.
    levels_.pop_back();
    Scalar(true);
    return dom_.end_object();
  }
  bool start_array(std::size_t n) {
    levels_.push_back({true, 0, {}, false});
    return dom_.start_array(n);
  }
  bool end_array() {
    levels_.pop_back();
    Scalar(true);
    return dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
    failed_ = true;
    position_ = position;
    token_ = token;
    // 406 is the library's error id for a number too large to parse; it is told apart from syntax
    // errors.
    overflow_ = e.id == 406;
    // False stops the parse.
    return false;
  }

  bool failed() const { return failed_; }
  bool overflow() const { return overflow_; }
  size_t position() const { return position_; }
  const std::string& token() const { return token_; }
  // The place being read: the field or item under way (or, for the container, the list or object
  // it is in), as a JSON pointer.
  std::string Place(bool container) const {
    json::json_pointer p;
    // With container set, the innermost level is dropped: in {"a":[1,} the place is /a, not /a/1.
    const size_t n = container && !levels_.empty() ? levels_.size() - 1 : levels_.size();
    for (size_t i = 0; i < n; ++i) {
      const Level& l = levels_[i];
      if (l.array)
        p /= l.index;
      else if (l.hasKey)
        p /= l.key;
    }
    return p.to_string();
  }

 private:
  struct Level {
    // index counts the items finished so far; hasKey stays false before an object's first key, so
    // that level adds nothing to the pointer.
    bool array;
    size_t index;
    std::string key;
    bool hasKey;
  };
  // A value ended: the next one of a list is its next item.
  bool Scalar(bool ok) {
    // After items 0 and 1 of a list, index is 2, so the next value reads as /2.
    if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
    return ok;
  }
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::vector<Level> levels_;
  bool failed_ = false, overflow_ = false;
  size_t position_ = 0;
  std::string token_;
};
// NOLINTEND(readability-identifier-naming)

// Line and column (counted from 1) of the byte at `at` (counted from 0).
std::string LineAndColumn(const std::string& text, size_t at) {
  at = std::min(at, text.size());
  const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
  const size_t lastBreak = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
  const size_t column = lastBreak == std::string::npos ? at + 1 : at - lastBreak;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

void JsonAt::Fail(const std::string& what) const {
  // For example "f.json: at /a/0: must be a number, not a string".
  const std::string place = at_.empty() ? std::string("at the top") : "at " + at_.to_string();
  throw ToolJsonFault(*file_ + ": " + place + ": " + what);
}

void JsonAt::FailKind(const char* wanted) const { Fail(std::string("must be ") + wanted + ", not " + KindOf(*v_)); }

void JsonAt::FailRange(double lo, double hi) const {
  Fail("must be from " + Number(lo) + " to " + Number(hi) + ", not " + v_->dump());
}

std::string JsonAt::OneOf(std::initializer_list<const char*> choices) const {
  const std::string v = get<std::string>();
  std::string list;
  for (const char* c : choices) {
    // Choices are matched exactly, case included; the message lists all of them, as "x" is none of
    // "a", "b".
    if (v == c) return v;
    list += (list.empty() ? "\"" : ", \"") + std::string(c) + "\"";
  }
  Fail("\"" + v + "\" is none of " + list);
}

bool JsonAt::Field(const std::string& key) const {
  // Unlike contains, a value that is not an object is a fault here.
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
  // Each item's pointer is the list's with its index added.
  for (size_t i = 0; i < v_->size(); ++i) out.push_back(JsonAt(*this, (*v_)[i], at_ / i));
  return out;
}

std::vector<JsonAt> JsonAt::Items(size_t count) const {
  std::vector<JsonAt> out = Items();
  if (out.size() != count)
    Fail("must be a list of " + std::to_string(count) + " items, not " + std::to_string(out.size()));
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
  // Cleared before parsing, so a reused document never keeps a value from an earlier read.
  out.root = json();
  PlacedParser parser(out.root);
  // A failure is taken from either sign, the call's result or the flag set in parse_error.
  if (json::sax_parse(text, &parser) && !parser.failed()) return true;
  std::string said;
  if (parser.overflow()) {
    const std::string place = parser.Place(false);
    // The position is the number's end; it is told by its start.
    const size_t start = parser.position() >= parser.token().size() ? parser.position() - parser.token().size() : 0;
    said = (place.empty() ? std::string("at the top") : "at " + place) + " (" + LineAndColumn(text, start) +
           "): the number " + parser.token() + " is too large";
  } else {
    // The position counts the bytes read up to and including the one the parser stopped at.
    const std::string place = parser.Place(true);
    // Position 1 means the first byte, index 0.
    const size_t at = parser.position() > 0 ? parser.position() - 1 : 0;
    std::string what = "the text ends before the document does";
    // A whole string, number or word the parser read before it stopped is told by its start.
    const std::string& token = parser.token();
    // The token counts as read whole only when it ends exactly at the position and is a quoted
    // string, number characters or lowercase letters.
    const bool word = token.size() <= parser.position() && !token.empty() &&
                      text.compare(parser.position() - token.size(), token.size(), token) == 0 &&
                      ((token.size() >= 2 && token.front() == '"' && token.back() == '"') ||
                       token.find_first_not_of("0123456789+-.eE") == std::string::npos ||
                       token.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos);
    // A one-character token is told by the byte report below instead.
    if (word && token.size() > 1) {
      const size_t start = parser.position() - token.size();
      said = "not valid JSON: at " + LineAndColumn(text, start) + (place.empty() ? "" : ", in " + place) +
             ": unexpected '" + (token.size() > 40 ? token.substr(0, 40) + "..." : token) + "'";
      out.root = json();
      if (why) *why = path + ": " + said;
      return false;
    }
    // At the end of the text the position can lie past it, leaving "the text ends before the
    // document does".
    if (parser.position() <= text.size() && at < text.size()) {
      // The character there (a whole UTF-8 sequence), or the byte's value when it is none.
      const auto c = static_cast<unsigned char>(text[at]);
      // The UTF-8 lead byte gives the sequence length; a continuation byte or invalid lead gives
      // 0.
      const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", c);
      // Control characters, DEL, invalid leads and sequences cut off by the text's end are shown
      // in hex, as a tab gives "unexpected byte 0x09".
      what = c >= 0x20 && c != 0x7F && len > 0 && at + len <= text.size() ? "unexpected '" + text.substr(at, len) + "'"
                                                                          : "unexpected byte " + std::string(hex);
    }
    said = "not valid JSON: at " + LineAndColumn(text, at) + (place.empty() ? "" : ", in " + place) + ": " + what;
  }
  // A half-built tree is dropped, so a failed parse leaves no partial document.
  out.root = json();
  if (why) *why = path + ": " + said;
  return false;
}
