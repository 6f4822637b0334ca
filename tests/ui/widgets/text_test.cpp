// Text widget with a renderer that reports a laid-out size of (characters x font size, font
// size) and counts its layouts and look changes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/text/cp932.h"
#include "render/text/text_renderer.h"
#include "ui/menus/menu_root.h"
#include "ui/widgets/menu_text.h"
#include "widget_fixture.h"
#include "tests/support/scoped_services.h"

namespace {

// Counts of Relayout and SetColor calls across every CountingText. The TextScreen constructor
// zeroes both, so each test or loop case reads them from zero.
int g_layouts = 0;
int g_colours = 0;

// A renderer whose measured size is the character count times the font height, by one height. The
// widget's alignment arithmetic can then be checked with exact numbers. It also counts its layouts
// and colour passes.
class CountingText : public CDGTextRenderer {
 public:
  CountingText(CDGManager* m, std::string_view face, int32_t height, int32_t ls, int32_t cs, uint8_t perGlyph,
               uint32_t argb)
      : CDGTextRenderer(m, 0, 0, 0, "", face, height, ls, cs, perGlyph, argb) {}
  // Counts characters, not bytes: an SJIS lead byte with a byte after it swallows that byte. The
  // four CP932 bytes of two kanji count as 2 and measure 40 by 20 at height 20. A lead byte at the
  // very end counts alone.
  bool Relayout() override {
    ++g_layouts;
    int chars = 0;
    const std::string& t = Text();
    for (size_t i = 0; i < t.size(); ++i, ++chars)
      if (plat::IsSjisLead(static_cast<unsigned char>(t[i])) && i + 1 < t.size()) ++i;
    size_[0] = static_cast<float>(chars * Height());
    size_[1] = static_cast<float>(Height());
    return true;
  }
  // Counts each colour pass before handing it to the base renderer, so a look change shows up even
  // when no relayout follows.
  bool SetColor(uint32_t argb, bool relayout) override {
    ++g_colours;
    return CDGTextRenderer::SetColor(argb, relayout);
  }
  const float* GetTextSize() const override { return size_; }

 private:
  float size_[3] = {0, 0, 0};
};

// A factory with the shape of the text-renderer service. The three float arguments are dropped,
// and the text is laid out at once, so a widget that has just made its renderer already sees a
// size.
CDGTextRenderer* MakeCounting(CDGManager* m, float, float, float, std::string_view text, std::string_view face,
                              int32_t height, int32_t ls, int32_t cs, uint8_t perGlyph, uint32_t argb) {
  auto* r = new CountingText(m, face, height, ls, cs, perGlyph, argb);
  r->Setup(text, face, height, true);  // the real renderer lays out on construction
  return r;
}

// Holds the state of one text test. env comes first, so the fake input and sound are in place.
// Then the renderer factory is swapped for MakeCounting for the fixture's lifetime.
struct TextScreen {
  WidgetEnv env;
  ScopedServices<UiServices> text{[](UiServices& s) { s.textRenderer = &MakeCounting; }};
  CVMenuSceneRoot* root = nullptr;
  TextScreen() {
    g_layouts = g_colours = 0;
    root = new CVMenuSceneRoot();
    GetMenuMgr().RegisterRoot(root);
  }
  // Runs before the members are destroyed, so the widgets are deleted while the counting factory
  // and WidgetEnv are still installed.
  ~TextScreen() { GetMenuMgr().DeleteAllRoots(); }
  // Builds a text widget with font size 20 in an areaW by areaH area. h and v are alignment codes
  // passed straight through.
  CVMenuText* Text(float areaW, float areaH, int32_t h, int32_t v, bool vertical = false) {
    TextParams p;
    p.fontSize = 20;
    p.width = areaW;
    p.height = areaH;
    p.alignH = h;
    p.alignV = v;
    p.vertical = vertical;
    return GetMenuMgr().CreateMenuText(root, p);
  }
};

TEST(Text, AlignmentSetsTheOffsetInsideTheArea) {
  // The area is 300 by 60 and the text 100 by 20. Code 1 centres: (300-100)/2 = 100 and (60-20)/2
  // = 20. Code 2 goes to the far edge: 200 and 40. The unknown codes 7 and 9 give 0. In the
  // vertical case the expected numbers swap axes: x 40 is 60-20 from v = 2, and y 100 is the
  // centring over 300 from h = 1.
  struct Case {
    int32_t h, v;
    bool vertical;
    float ox, oy;
  } cases[] = {
      {0, 0, false, 0, 0},    {1, 0, false, 100, 0}, {2, 0, false, 200, 0}, {1, 1, false, 100, 20},
      {2, 2, false, 200, 40}, {7, 9, false, 0, 0},   {1, 2, true, 40, 100},
  };
  for (const Case& c : cases) {
    TextScreen s;
    CVMenuText* t = s.Text(300, 60, c.h, c.v, c.vertical);
    t->SetText("abcde", true);  // 5 characters of 20: 100 wide, 20 high
    EXPECT_FLOAT_EQ(t->offset.x, c.ox) << c.h << "," << c.v << (c.vertical ? " vertical" : "");
    EXPECT_FLOAT_EQ(t->offset.y, c.oy) << c.h << "," << c.v << (c.vertical ? " vertical" : "");
  }
}

TEST(Text, VerticalTextsAndPerGlyphDrawingReachTheRenderer) {
  for (bool vertical : {false, true}) {
    TextScreen s;
    CVMenuText* t = s.Text(300, 60, 0, 0, vertical);
    // Set before SetText makes the renderer, which is then expected to report per-glyph 1 and the
    // widget's vertical setting.
    t->layoutValues[2] = 1;
    t->SetText("abc", true);
    auto* r = static_cast<CDGTextRenderer*>(t->GetRenderer());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->IsVertical(), vertical);
    EXPECT_EQ(r->PerGlyph(), 1);
  }
}

TEST(Text, LaysOutOnlyWhenTheTextChanges) {
  TextScreen s;
  CVMenuText* t = s.Text(300, 60, 1, 0);
  t->SetText("abc", true);
  const int afterFirst = g_layouts;
  // The identical string with apply causes no relayout.
  t->SetText("abc", true);
  EXPECT_EQ(g_layouts, afterFirst);
  t->SetText("abcd", true);
  EXPECT_EQ(g_layouts, afterFirst + 1);
  // Without apply, the layout waits for the next draw.
  t->SetText("xy", false);
  EXPECT_EQ(g_layouts, afterFirst + 1);
  EXPECT_EQ(t->textDirty, 1);
  // The root is opened and one frame is run before Draw, as a scene would, and that draw performs
  // the pending layout.
  s.root->Open(0, 0, 0);
  RunFrame(s.root, 0, 0, 0, 16);
  s.root->Draw(0);
  EXPECT_EQ(g_layouts, afterFirst + 2);
  EXPECT_EQ(t->textDirty, 0);
  // "xy" is 2 x 20 = 40 wide, and centred in 300 that is (300-40)/2 = 130, so the deferred layout
  // also re-aligned.
  EXPECT_FLOAT_EQ(t->offset.x, 130);
  // A colour change passes the look again without a new layout.
  const int colours = g_colours;
  t->SetColour(Color(255, 0, 0, 255));
  s.root->Draw(0);
  EXPECT_EQ(g_layouts, afterFirst + 2);
  EXPECT_EQ(g_colours, colours + 1);
  s.root->Draw(0);  // nothing changed: nothing passed
  EXPECT_EQ(g_colours, colours + 1);
}

TEST(Text, NullAndEmptyTexts) {
  TextScreen s;
  CVMenuText* t = s.Text(300, 60, 0, 0);
  // A null text leaves no renderer and reads back as the empty string.
  t->SetText(nullptr, true);
  EXPECT_EQ(t->Renderer(), nullptr);
  EXPECT_STREQ(t->Text(), "");
  t->SetText("a\nb\nc", true);
  // Each newline counts as one break, so three lines give 2.
  EXPECT_EQ(t->lineBreaks, 2);
  t->SetText(nullptr, true);
  EXPECT_STREQ(t->Text(), "");
  s.root->Open(0, 0, 0);
  EXPECT_FALSE(t->IsDrawable(0));  // an empty text draws nothing
}

// The expected strings treat kind as a minimum width, padded with spaces on the left: 7 at 3
// becomes two spaces and 7. Longer values are not cut (1234567 at 2), and kinds 7 and -1 change
// nothing.
TEST(Text, NumbersByWidthKind) {
  struct Case {
    int32_t value, kind;
    const char* expected;
  } cases[] = {{7, 3, "  7"},           {7, 0, "7"},   {-42, 1, "-42"}, {123, 6, "   123"},
               {1234567, 2, "1234567"}, {5, 7, "old"}, {5, -1, "old"}};
  for (const Case& c : cases) {
    TextScreen s;
    CVMenuText* t = s.Text(300, 60, 0, 0);
    // Set without apply, so "old" shows which kinds leave the text alone.
    t->SetText("old", false);
    t->SetNumber(c.value, c.kind);
    EXPECT_STREQ(t->Text(), c.expected) << c.value << " kind " << c.kind;
  }
}

TEST(Text, LongTextsAreCutAtACharacterBoundary) {
  TextScreen s;
  CVMenuText* t = s.Text(300, 60, 0, 0);
  std::string text = "a";
  for (int i = 0; i < 400; ++i) text += "あ";  // 2 bytes each in CP932
  t->SetText(text.c_str(), false);
  const std::string kept = t->Text();
  // 801 bytes go in and 519 come back: the "a" plus 259 whole two-byte characters. One more byte
  // would leave a lead byte alone.
  EXPECT_EQ(kept.size(), 519u);
  EXPECT_EQ(kept.substr(0, 3), text.substr(0, 3));
  // The last byte is a whole character's end, not a lone lead byte.
  EXPECT_EQ(kept.back(), text[2]);
}

TEST(Text, ShownCharacterCountLimitsTheRenderedText) {
  TextScreen s;
  CVMenuText* t = s.Text(300, 60, 2, 0);
  t->shownChars = 2;
  t->SetText("漢字テスト", true);
  EXPECT_EQ(t->ShownText(), std::string("漢字"));
  // Only "漢字" is measured: 2 x 20 = 40 wide, right-aligned by code 2 at 300 - 40 = 260.
  EXPECT_FLOAT_EQ(t->offset.x, 260);
}

TEST(Text, ScreenAndSceneTextsReachTheRendererDifferently) {
  TextScreen s;
  CVMenuText* t = s.Text(300, 60, 0, 0);
  t->position = Vector3(100, 50, 3);
  t->SetText("ab", true);
  s.root->Open(0, 0, 0);
  RunFrame(s.root, 0, 0, 0, 16);
  s.root->Draw(0);
  // Without the screen flag the renderer gets draw mode 0.
  EXPECT_EQ(t->Renderer()->DrawModeValue(), 0);
  t->SetFlag(kWfScreen, true);
  // The flag only marks the look dirty; the renderer sees mode 1 at the next Draw.
  EXPECT_EQ(t->lookDirty, 1);
  s.root->Draw(0);
  EXPECT_EQ(t->Renderer()->DrawModeValue(), 1);
  Vector3 o;
  // With position (100, 50, 3) in screen mode, the read-back offset must still be finite.
  t->GetTextOffset(o);
  EXPECT_TRUE(std::isfinite(o.x));
}

}  // namespace
