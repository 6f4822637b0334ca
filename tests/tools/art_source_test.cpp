/*
 * Tests the art source renderer, which reads a JSON "pictures" list and draws each picture's
 * shapes, grid cells, reductions and placed images into a canvas. Each test renders a literal
 * description and checks single pixels, so the expected values follow from the blend and area-mean
 * rules. A refused description yields false, no pictures and a message naming the cause.
 */
#include "tools/v4data/art_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::Rgba;

// A grid of [1, 5] on a 20 x 50 picture stacks five 20 x 10 cells downward; "each" draws into
// every cell, the i-th list of "cells" only into cell i.
TEST(ArtSource, SheetCellsGetTheCommonAndTheirOwnShapes) {
  const std::string src = R"({"pictures": [
    {"file": "ui/btn.png", "width": 20, "height": 50, "grid": [1, 5],
     "each": [{"rect": [0, 0, 20, 10], "color": "#102030"}],
     "cells": [[], [{"rect": [5, 2, 10, 6], "color": "#FF000080"}], [], [], [{"ellipse": [10, 5, 4, 4], "color": "#00FF00"}]]},
    {"file": "bg.png", "width": 4, "height": 4,
     "shapes": [{"gradient": [0, 0, 4, 4], "from": "#000000FF", "to": "#FFFFFFFF"}]}]})";
  std::vector<plat::ArtPicture> pics;
  std::string error;
  ASSERT_TRUE(plat::RenderArtSource(src, &pics, &error)) << error;
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_EQ(pics[0].file, "ui/btn.png");
  const plat::Canvas& c = pics[0].canvas;
  for (int cell = 0; cell < 5; ++cell) EXPECT_EQ(c.At(1, cell * 10 + 1), (Rgba{16, 32, 48, 255})) << cell;
  // Cell 1 spans y 10 to 19 and its rect covers x 5 to 14, y 12 to 17; alpha 128 gives 255 x
  // 128/255 + 16 x 127/255 = 136 red, 32 x 127/255 ≈ 16, 48 x 127/255 ≈ 24.
  EXPECT_EQ(c.At(10, 15), (Rgba{136, 16, 24, 255}));  // half red over the base, only in cell 1
  EXPECT_EQ(c.At(10, 5), (Rgba{16, 32, 48, 255}));
  // Cell 4 starts at y 40, so the ellipse centred at (10, 5) in cell coordinates lands on (10,
  // 45).
  EXPECT_EQ(c.At(10, 45), (Rgba{0, 255, 0, 255}));
  // The gradient runs down the picture: row 0 takes "from" and row 3, the last, takes "to".
  EXPECT_EQ(pics[1].canvas.At(0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pics[1].canvas.At(0, 3), (Rgba{255, 255, 255, 255}));
}

TEST(ArtSource, EveryShapeKindDraws) {
  const std::string src = R"({"pictures": [{"file": "a.png", "width": 40, "height": 40, "shapes": [
    {"rect": [0, 0, 2, 2], "color": "#FF0000"},
    {"panel": [10, 0, 10, 10], "radius": 3, "color": "#00FF00"},
    {"border": [20, 0, 10, 10], "width": 1, "radius": 0, "color": "#0000FF"},
    {"ellipse": [5, 25, 4, 4], "color": "#FFFF00"},
    {"ring": [25, 25, 5], "width": 2, "color": "#00FFFF"},
    {"polygon": [[30, 30], [40, 30], [40, 40]], "color": "#FF00FF"}]}]})";
  std::vector<plat::ArtPicture> pics;
  std::string error;
  ASSERT_TRUE(plat::RenderArtSource(src, &pics, &error)) << error;
  const plat::Canvas& c = pics[0].canvas;
  EXPECT_EQ(c.At(1, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(c.At(15, 5), (Rgba{0, 255, 0, 255}));
  // A border of width 1 colours the edge column x = 20, while (25, 5) inside it stays transparent.
  EXPECT_EQ(c.At(20, 5), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(c.At(25, 5).a, 0);
  EXPECT_EQ(c.At(5, 25), (Rgba{255, 255, 0, 255}));
  // (29, 24) is about 4.1 pixels from the centre (25, 25), near the radius of 5.
  EXPECT_EQ(c.At(29, 24), (Rgba{0, 255, 255, 255}));  // on the ring line
  EXPECT_EQ(c.At(39, 31), (Rgba{255, 0, 255, 255}));
}

// A thumbnail reduced from its picture: each pixel the area mean of what it covers, transparent
// pixels not darkening the colour; shapes drawn over the reduction.
TEST(ArtSource, AReducedPictureIsTheAreaMeanOfItsSource) {
  // Red on the left, blue on the right; pixel (2, 0) left transparent.
  const std::string src = R"({"pictures": [
    {"file": "cg.png", "width": 6, "height": 3, "shapes": [
      {"rect": [0, 0, 2, 3], "color": "#FF0000"}, {"rect": [2, 1, 1, 2], "color": "#FF0000"},
      {"rect": [3, 0, 3, 3], "color": "#0000FF"}]},
    {"file": "th.png", "width": 2, "height": 1, "reduce": "cg.png"},
    {"file": "one.png", "width": 1, "height": 1, "reduce": "cg.png"},
    {"file": "th3.png", "width": 4, "height": 2, "reduce": "cg.png", "shapes": [{"rect": [3, 1, 1, 1], "color": "#FFFFFF"}]}]})";
  std::vector<plat::ArtPicture> pics;
  std::string error;
  ASSERT_TRUE(plat::RenderArtSource(src, &pics, &error)) << error;
  ASSERT_EQ(pics.size(), 4u);
  // The left half: 8 red pixels and the transparent one.
  EXPECT_EQ(pics[1].canvas.At(0, 0), (Rgba{255, 0, 0, 227}));
  // The right half covers only the 9 blue pixels. For the 1 x 1 picture below, alpha is 17 x 255 /
  // 18 ≈ 241 and colour is weighted by opaque pixels only: 8/17 x 255 = 120 red, 9/17 x 255 = 135
  // blue.
  EXPECT_EQ(pics[1].canvas.At(1, 0), (Rgba{0, 0, 255, 255}));
  // Everything: 8 red, 9 blue, 1 transparent.
  EXPECT_EQ(pics[2].canvas.At(0, 0), (Rgba{120, 0, 135, 241}));
  // 6 x 3 -> 4 x 2: target (1, 0) covers half of (1, 0), all of the transparent (2, 0), a quarter of
  // (1, 1) and half of (2, 1).
  EXPECT_EQ(pics[3].canvas.width(), 4);
  // The covered area is 0.5 + 1 + 0.25 + 0.5 = 2.25, of which 1.25 is opaque red: alpha 1.25 /
  // 2.25 x 255 ≈ 141.7, so 142.
  EXPECT_EQ(pics[3].canvas.At(1, 0), (Rgba{255, 0, 0, 142}));
  EXPECT_EQ(pics[3].canvas.At(0, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pics[3].canvas.At(2, 1), (Rgba{0, 0, 255, 255}));
  // Shapes are drawn after the reduction, so the white rect replaces the reduced pixel.
  EXPECT_EQ(pics[3].canvas.At(3, 1), (Rgba{255, 255, 255, 255}));
}

// A screen drawn from its pictures: an earlier picture, a part of one, a loaded one, scaled and
// faded.
TEST(ArtSource, ImagesDrawEarlierAndLoadedPicturesAtTheirPlace) {
  // btn.png splits into two 4 x 2 cells, red on top, blue below; "source" picks a rect of it in
  // its own pixels, "size" scales it and "alpha" fades it.
  const std::string src = R"({"pictures": [
    {"file": "btn.png", "width": 4, "height": 4, "grid": [1, 2],
     "cells": [[{"rect": [0, 0, 4, 2], "color": "#FF0000"}], [{"rect": [0, 0, 4, 2], "color": "#0000FF"}]]},
    {"file": "screen.png", "width": 10, "height": 10, "shapes": [
      {"rect": [0, 0, 10, 10], "color": "#000000"},
      {"image": "btn.png", "at": [1, 1], "source": [0, 2, 4, 2]},
      {"image": "made/before.png", "at": [6, 6], "size": [4, 4]},
      {"image": "btn.png", "at": [0, 8], "source": [0, 0, 4, 2], "size": [2, 1], "alpha": 0.5}]}]})";
  // The loader plays the part of a file read: it supplies the 2 x 2 green canvas for the one name
  // it knows and returns false for any other.
  plat::Canvas before(2, 2);
  before.FillRect(0, 0, 2, 2, Rgba{0, 255, 0, 255});
  const plat::ArtPictureLoader loader = [&](const std::string& file, plat::Canvas* out) {
    if (file != "made/before.png") return false;
    *out = before;
    return true;
  };
  std::vector<plat::ArtPicture> pics;
  std::string error;
  ASSERT_TRUE(plat::RenderArtSource(src, &pics, &error, {}, loader)) << error;
  const plat::Canvas& c = pics[1].canvas;
  EXPECT_EQ(c.At(1, 1), (Rgba{0, 0, 255, 255})) << "the second cell";
  EXPECT_EQ(c.At(4, 2), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(c.At(5, 1), (Rgba{0, 0, 0, 255})) << "only the cell's width";
  EXPECT_EQ(c.At(9, 9), (Rgba{0, 255, 0, 255})) << "the loaded picture, enlarged";
  EXPECT_EQ(c.At(6, 6), (Rgba{0, 255, 0, 255}));
  // Red at alpha 0.5 over black gives 255 x 0.5 = 127.5, which rounds to 128.
  EXPECT_EQ(c.At(1, 8), (Rgba{128, 0, 0, 255})) << "half over black";
  EXPECT_EQ(c.At(2, 8), (Rgba{0, 0, 0, 255})) << "made smaller";
}

TEST(ArtSource, BadDescriptionsAreRefusedWithTheirCause) {
  struct Case {
    const char* json;
    const char* expect;  // part of the message
  };
  // Each case must fail with its text somewhere in the message; the fuller texts show the form "at
  // <JSON path>: <cause>". Refused are sizes out of range, paths that are absolute or leave the
  // root, malformed shapes, a grid that does not split the size evenly, extra cell lists, a
  // repeated file, reductions naming a later picture or growing one, and images unknown, unplaced
  // or read outside their source.
  const Case cases[] = {
      {"", "not valid JSON: at line 1, column 1"},
      {"[1,2]", "at the top: must be an object, not a list"},
      {R"({"pictures": 3})", "at /pictures: must be a list"},
      {R"({"pictures": [{"file": "a.png", "width": 0, "height": 4}]})", "width"},
      {R"({"pictures": [{"file": "a.png", "width": 9000, "height": 4}]})", "width"},
      {R"({"pictures": [{"file": "../a.png", "width": 4, "height": 4}]})", "relative"},
      {R"({"pictures": [{"file": "/abs.png", "width": 4, "height": 4}]})", "relative"},
      {R"({"pictures": [{"file": "x/../../a.png", "width": 4, "height": 4}]})", "relative"},
      {R"({"pictures": [{"width": 4, "height": 4}]})", "at /pictures/0: the field \"file\" is missing"},
      {R"({"pictures": [{"file": "a.png", "width": 4, "height": 4, "shapes": [{"rect": [0, 0, 1], "color": "#FFFFFF"}]}]})",
       "at /pictures/0/shapes/0/rect: must be a list of 4 items, not 3"},
      {R"({"pictures": [{"file": "a.png", "width": 4, "height": 4, "shapes": [{"rect": [0, 0, 1, 1], "color": "red"}]}]})",
       "color"},
      {R"({"pictures": [{"file": "a.png", "width": 4, "height": 4, "shapes": [{"rect": [0, 0, 1, 1], "panel": [0, 0, 1, 1], "color": "#FFFFFF"}]}]})",
       "both"},
      {R"({"pictures": [{"file": "a.png", "width": 4, "height": 4, "shapes": [{"circle": [0, 0, 1]}]}]})", "one of"},
      {R"({"pictures": [{"file": "a.png", "width": 4, "height": 4, "shapes": [{"polygon": [[0, 0], [1, 1]], "color": "#FFFFFF"}]}]})",
       "three"},
      {R"({"pictures": [{"file": "a.png", "width": 4, "height": 4, "shapes": [{"gradient": [0, 0, 1, 1], "from": "#FFFFFF"}]}]})",
       "at /pictures/0/shapes/0: the field \"to\" is missing"},
      {R"({"pictures": [{"file": "a.png", "width": 4, "height": 4, "shapes": [{"rect": [0, 0, 1e300, 1], "color": "#FFFFFF"}]}]})",
       "rect"},
      {R"({"pictures": [{"file": "a.png", "width": 10, "height": 10, "grid": [3, 1]}]})", "equal cells"},
      {R"({"pictures": [{"file": "a.png", "width": 10, "height": 10, "grid": [0, 1]}]})",
       "at /pictures/0/grid/0: must be from 1 to 10, not 0"},
      {R"({"pictures": [{"file": "a.png", "width": 10, "height": 10, "grid": [1, 2], "cells": [[], [], []]}]})",
       "at most"},
      {R"({"pictures": [{"file": "a.png", "width": 10, "height": 10, "cells": [[]]}]})", "grid"},
      {R"({"pictures": [{"file": "a.png", "width": 2, "height": 2}, {"file": "a.png", "width": 2, "height": 2}]})",
       "twice"},
      {R"({"pictures": [{"file": "t.png", "width": 2, "height": 2, "reduce": "cg.png"}, {"file": "cg.png", "width": 4, "height": 4}]})",
       "earlier"},
      {R"({"pictures": [{"file": "cg.png", "width": 4, "height": 4}, {"file": "t.png", "width": 8, "height": 2, "reduce": "cg.png"}]})",
       "smaller"},
      {R"({"pictures": [{"file": "cg.png", "width": 4, "height": 4}, {"file": "t.png", "width": 2, "height": 2, "reduce": 3}]})",
       "reduce"},
      {R"({"pictures": [{"file": "a.png", "width": 4, "height": 4, "shapes": [{"image": "none.png", "at": [0, 0]}]}]})",
       "image: must name"},
      {R"({"pictures": [{"file": "b.png", "width": 2, "height": 2}, {"file": "a.png", "width": 4, "height": 4, "shapes": [{"image": "b.png"}]}]})",
       "at"},
      {R"({"pictures": [{"file": "b.png", "width": 2, "height": 2}, {"file": "a.png", "width": 4, "height": 4, "shapes": [{"image": "b.png", "at": [0, 0], "source": [1, 1, 2, 2]}]}]})",
       "inside"},
  };
  for (const Case& k : cases) {
    // pics starts with one element, so the empty check below shows that a refusal clears the
    // output rather than leaving partial pictures.
    std::vector<plat::ArtPicture> pics(1);
    std::string error;
    EXPECT_FALSE(plat::RenderArtSource(k.json, &pics, &error)) << k.json;
    EXPECT_TRUE(pics.empty());
    EXPECT_NE(error.find(k.expect), std::string::npos) << k.json << " -> " << error;
  }
}

}  // namespace
