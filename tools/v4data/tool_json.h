// How every v4data command reads a JSON input: one parser that tells a syntax error or a number too
// large to hold by its line, column and place, and a reader (JsonAt) that checks each value a
// command takes for its kind and range. Every message reads "<file>: at <place>: <what is wrong>",
// the place a JSON pointer ("at the top" for the document itself); none is the JSON library's own.
#pragma once
#include <cmath>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// What is missing or wrong in a JSON input, for a person.
class ToolJsonFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value of a JSON input with its file and its place there. Reading through it checks what the
// command needs (a field there, an item there, a value of the kind and range asked for) and throws
// a ToolJsonFault naming the file and the place when it is not so.
class JsonAt {
 public:
  using json = nlohmann::json;
  JsonAt(const std::string& file, const json& top) : file_(&file), v_(&top) {}

  const json& Raw() const { return *v_; }
  const std::string& File() const { return *file_; }
  // The place as a JSON pointer ("" for the top).
  std::string Place() const { return at_.to_string(); }
  [[noreturn]] void Fail(const std::string& what) const;

  // A field that must be there (the value must be an object) and an item that must be there (the
  // value must be a list).
  JsonAt at(const std::string& key) const;
  JsonAt at(size_t index) const;
  JsonAt operator[](const std::string& key) const { return at(key); }
  JsonAt operator[](size_t index) const { return at(index); }
  // False also when the value is no object.
  bool contains(const std::string& key) const { return v_->is_object() && v_->contains(key); }
  // The items of a list; the fields of an object with their names.
  std::vector<JsonAt> Items() const;
  // The items of a list of exactly `count` items.
  std::vector<JsonAt> Items(size_t count) const;
  std::vector<std::pair<std::string, JsonAt>> Fields() const;
  size_t size() const { return v_->size(); }
  bool empty() const { return v_->empty(); }
  bool IsObject() const { return v_->is_object(); }
  bool IsArray() const { return v_->is_array(); }
  bool IsString() const { return v_->is_string(); }
  bool IsNumber() const { return v_->is_number(); }

  // The value as a number (within T's range, whole for a whole T), true or false, or text.
  template <class T>
  T get() const {
    if constexpr (std::is_same_v<T, bool>) {
      if (!v_->is_boolean()) FailKind("true or false");
      return v_->get<bool>();
    } else if constexpr (std::is_arithmetic_v<T>) {
      if (!v_->is_number()) FailKind("a number");
      const double d = v_->get<double>();
      // The range first: only a number in it may be converted (and tested for being whole).
      if (!(d >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
            d <= static_cast<double>(std::numeric_limits<T>::max())))
        Fail("the number " + v_->dump() + " is out of range");
      if constexpr (std::is_integral_v<T>) {
        if (d != std::trunc(d)) Fail("must be a whole number, not " + v_->dump());
        return v_->is_number_float() ? static_cast<T>(d) : v_->get<T>();
      } else {
        return static_cast<T>(d);
      }
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!v_->is_string()) FailKind("a string");
      return v_->get<std::string>();
    } else {
      static_assert(std::is_same_v<T, json>, "a number, bool, text or a JSON value");
      return *v_;
    }
  }
  // A number from lo to hi (both included).
  template <class T, class = std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>>
  T get(T lo, T hi) const {
    const T v = get<T>();
    if (!(v >= lo && v <= hi)) FailRange(static_cast<double>(lo), static_cast<double>(hi));
    return v;
  }
  // A text that is one of the choices.
  std::string OneOf(std::initializer_list<const char*> choices) const;
  // The value as the type its use asks for ("const int n = v.at(\"n\")").
  template <class T, class = std::enable_if_t<std::is_arithmetic_v<T> || std::is_same_v<T, std::string>>>
  operator T() const {
    return get<T>();
  }
  // A field that may be left out: its value as T, else the fallback (the value must be an object).
  template <class T>
  T value(const std::string& key, const T& fallback) const {
    return Field(key) ? at(key).get<T>() : fallback;
  }
  std::string value(const std::string& key, const char* fallback) const { return value(key, std::string(fallback)); }
  // The same, from lo to hi.
  template <class T>
  T value(const std::string& key, const T& fallback, T lo, T hi) const {
    return Field(key) ? at(key).get<T>(lo, hi) : fallback;
  }
  std::string value(const std::string& key, const char* fallback, std::initializer_list<const char*> choices) const {
    return Field(key) ? at(key).OneOf(choices) : std::string(fallback);
  }

 private:
  JsonAt(const JsonAt& parent, const json& v, json::json_pointer at)
      : file_(parent.file_), v_(&v), at_(std::move(at)) {}
  // Whether the object has the field (a fault when the value is no object).
  bool Field(const std::string& key) const;
  [[noreturn]] void FailKind(const char* wanted) const;
  [[noreturn]] void FailRange(double lo, double hi) const;
  const std::string* file_;
  const json* v_;
  json::json_pointer at_;
};

// A JSON input read whole; Top() reads it (the document must outlive what Top() gives).
struct ToolJsonDocument {
  std::string file;
  nlohmann::json root;
  JsonAt Top() const { return JsonAt(file, root); }
};
// Parses a JSON input; false with *why set to "<file>: ..." when it is not valid JSON ("not valid
// JSON: at line L, column C[, in <place>]: <what>") or holds a number too large to hold ("at
// <place> (line L, column C): the number 1e400 is too large").
bool ParseToolJson(const std::string& path, const std::string& text, ToolJsonDocument& out, std::string* why);
