#include "tests/support/recording_boxes.h"

#include <cstdio>

namespace v4test {

namespace {
// Each box also goes to the test's output, so a failure that names only a box's title can be
// traced to what it said and when.
RecordedBox Record(const char* text, const char* title) {
  RecordedBox b{text ? text : "", title ? title : ""};
  std::fprintf(stderr, "[box] %s: %s\n", b.title.c_str(), b.text.c_str());
  return b;
}
}  // namespace

bool RecordingBoxes::ShowErrorDialog(const char* text, const char* title) {
  boxes.push_back(Record(text, title));
  return true;
}

int RecordingBoxes::ShowMessageBox(const char* text, const char* title) {
  boxes.push_back(Record(text, title));
  return 1;
}

bool RecordingBoxes::Has(const std::string& title) const {
  for (const RecordedBox& b : boxes)
    if (b.title == title) return true;
  return false;
}

}  // namespace v4test
