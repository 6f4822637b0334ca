// The first or last element of a container for a failure message, or "(none)" when it is empty:
// the check that failed may be failing because nothing was recorded at all.
#pragma once
#include <sstream>
#include <string>

namespace v4test {

template <class T>
std::string Streamed(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

template <class Container>
std::string FrontOrNone(const Container& c) {
  return c.empty() ? std::string("(none)") : Streamed(c.front());
}

template <class Container>
std::string BackOrNone(const Container& c) {
  return c.empty() ? std::string("(none)") : Streamed(c.back());
}

}  // namespace v4test
