/*
 * Renders a JSON art source into a list of named pictures. RenderArtSource parses the text, then
 * for each entry under "pictures" RenderPicture starts a blank canvas (or an area-reduced copy of
 * an earlier picture), draws its "shapes", and then draws each grid cell's "each" and "cells"
 * lists at that cell's offset. DrawShape picks the one kind key an object carries and draws it;
 * images come from pictures already rendered in this run or from the loader, so a picture can only
 * use pictures listed before it. Any ToolJsonFault raised while rendering is caught at the top,
 * which empties the output and fills in the error.
 */
#include "art_source.h"

#include "tool_color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "tool_json.h"

namespace plat {

namespace {

// A colour field ("#RRGGBB" or "#RRGGBBAA").
Rgba Color(const JsonAt& v) {
  ToolColor t;
  const std::string text = v;
  // The empty and '#' checks come first; ParseToolColor then decides which lengths and digits are
  // accepted.
  if (text.empty() || text[0] != '#' || !ParseToolColor(text, &t))
    v.Fail("a colour is \"#RRGGBB\" or \"#RRGGBBAA\", not \"" + text + "\"");
  return Rgba{t.r, t.g, t.b, t.a};
}

// Coordinates and sizes beyond this are no picture's.
constexpr float kFar = 1e6f;

// A list of `count` numbers from -1e6 to 1e6.
std::vector<float> Numbers(const JsonAt& v, size_t count) {
  std::vector<float> out;
  for (const JsonAt& n : v.Items(count)) out.push_back(n.get<float>(-kFar, kFar));
  return out;
}

// std::lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int I(float v) { return static_cast<int>(std::lround(v)); }

// What shapes may draw with besides the canvas: the text painter, the pictures described earlier in
// the same source, and the loader of pictures made before.
struct ArtTools {
  // Only references are held, so an ArtTools must not outlive the painter, the output vector or
  // the loader; RenderArtSource builds a fresh one for each picture.
  const ArtTextPainter& painter;
  const std::vector<ArtPicture>& earlier;
  const ArtPictureLoader& loader;
};

Canvas Reduce(const Canvas& from, int w, int h);

// The named picture: one described earlier in this source, else one the loader finds.
bool FindPicture(const std::string& name, const ArtTools& tools, Canvas& out) {
  // Pictures from this source are searched first, so one of them hides a loaded picture with the
  // same name.
  for (const ArtPicture& e : tools.earlier)
    if (e.file == name) {
      out = e.canvas;
      return true;
    }
  // An empty loader, or a loaded canvas with no pixels, counts as not found.
  return tools.loader && tools.loader(name, &out) && !out.empty();
}

// {"image": name, "at": [x, y], "source": [x, y, w, h], "size": [w, h], "alpha": a}: a picture (or
// the source part of it) drawn over the canvas, made smaller by area mean or larger by repetition.
void DrawImage(const JsonAt& s, int ox, int oy, Canvas& canvas, const ArtTools& tools) {
  Canvas pic;
  if (!FindPicture(s.at("image"), tools, pic))
    s.at("image").Fail("must name a picture described earlier or made before");
  const std::vector<float> at = Numbers(s.at("at"), 2);
  std::vector<float> src, size;
  if (s.contains("source")) {
    src = Numbers(s.at("source"), 4);
    // The rectangle's far edges are rounded before the bounds check: in a 100 x 50 picture, [90,
    // 0, 20, 10] reaches 110 and fails.
    if (src[0] < 0 || src[1] < 0 || src[2] < 1 || src[3] < 1 || I(src[0] + src[2]) > pic.width() ||
        I(src[1] + src[3]) > pic.height())
      s.at("source").Fail("must be [x, y, w, h] inside the picture (" + std::to_string(pic.width()) + " x " +
                          std::to_string(pic.height()) + ")");
  } else {
    src = {0, 0, static_cast<float>(pic.width()), static_cast<float>(pic.height())};
  }
  if (s.contains("size")) {
    size = Numbers(s.at("size"), 2);
    if (size[0] < 1 || size[1] < 1 || size[0] > Canvas::kMaxSide || size[1] > Canvas::kMaxSide)
      s.at("size").Fail("must be [w, h] from 1 to " + std::to_string(Canvas::kMaxSide));
  } else {
    // Without "size" the part is drawn at its own size, so no scaling happens.
    size = {src[2], src[3]};
  }
  const float alpha = s.value("alpha", 1.0f, 0.0f, 1.0f);
  // The source region is copied to its own canvas, so Reduce and the sampling below can both start
  // at (0, 0).
  Canvas part(I(src[2]), I(src[3]));
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x) {
      const Rgba c = pic.At(I(src[0]) + x, I(src[1]) + y);
      uint8_t* o = &part.pixels()[(static_cast<size_t>(y) * part.width() + x) * 4];
      o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a;
    }
  const int w = I(size[0]), h = I(size[1]);
  // Reduction is used only when neither side grows; a mixed target such as 20 x 5 from 10 x 10
  // takes the repetition path.
  const bool smaller = w <= part.width() && h <= part.height();
  const Canvas shown = smaller ? Reduce(part, w, h) : part;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Repetition samples the nearest source pixel: with part width 10 and w = 20, x = 7 reads
      // column 7 * 10 / 20 = 3.
      const Rgba c = smaller ? shown.At(x, y) : part.At(x * part.width() / w, y * part.height() / h);
      // Fully transparent pixels are skipped; the rest are blended with the shape's "alpha".
      if (c.a) canvas.Blend(I(at[0]) + ox + x, I(at[1]) + oy + y, c, alpha);
    }
}

// Draws one shape offset by (ox, oy).
void DrawShape(const JsonAt& s, int ox, int oy, Canvas& canvas, const ArtTools& tools) {
  const ArtTextPainter& painter = tools.painter;
  if (!s.IsObject()) s.Fail("a shape must be an object");
  static const char* const kKinds[] = {"rect", "gradient", "panel", "border", "ellipse",
                                       "ring", "polygon",  "text",  "image"};
  const char* kind = nullptr;
  for (const char* k : kKinds)
    if (s.contains(k)) {
      if (kind) s.Fail(std::string("a shape has both \"") + kind + "\" and \"" + k + "\"");
      kind = k;
    }
  if (!kind) s.Fail("a shape needs one of rect, gradient, panel, border, ellipse, ring, polygon, text, image");
  const std::string k = kind;
  // Images are handled before the colour lookup because they have no "color"; gradients use "from"
  // and "to" instead.
  if (k == "image") return DrawImage(s, ox, oy, canvas, tools);
  const Rgba color = k == "gradient" ? Rgba{} : Color(s.at("color"));
  if (k == "text") {
    const JsonAt t = s.at("text");
    if (t.get<std::string>().empty()) t.Fail("must be a non-empty string");
    const std::vector<float> v = Numbers(s.at("box"), 4);
    const float size = s.value("size", 24.0f, 4.0f, 512.0f);
    const std::string align = s.value("align", "left", {"left", "center", "right"});
    // The painter receives the alignment as a code: 0 for left, 1 for center, 2 for right.
    const int a = align == "left" ? 0 : align == "center" ? 1 : 2;
    // This check comes after the text, box, size and align fields are read, so errors in those
    // fields are reported first.
    if (!painter) t.Fail("no text painter (fonts are not available here)");
    std::string failure;
    if (!painter(canvas, t, I(v[0]) + ox, I(v[1]) + oy, I(v[2]), I(v[3]), I(size), color, a, &failure)) t.Fail(failure);
    return;
  }
  if (k == "polygon") {
    const std::vector<JsonAt> pts = s.at("polygon").Items();
    if (pts.size() < 3) s.at("polygon").Fail("needs at least three [x, y] points");
    std::vector<PointF> points;
    for (const JsonAt& p : pts) {
      const std::vector<float> v = Numbers(p, 2);
      points.push_back(PointF{v[0] + ox, v[1] + oy});
    }
    canvas.Polygon(points, color);
    return;
  }
  // A ring takes three numbers and every other kind four; rect, gradient, panel and border round
  // their numbers to pixels, while ellipse and ring keep floats.
  const std::vector<float> v = Numbers(s.at(k), k == "ring" ? 3 : 4);
  if (k == "rect") {
    canvas.FillRect(I(v[0]) + ox, I(v[1]) + oy, I(v[2]), I(v[3]), color);
  } else if (k == "gradient") {
    const Rgba from = Color(s.at("from")), to = Color(s.at("to"));
    canvas.GradientRect(I(v[0]) + ox, I(v[1]) + oy, I(v[2]), I(v[3]), from, to, s.value("horizontal", false));
  } else if (k == "panel") {
    canvas.RoundedRect(I(v[0]) + ox, I(v[1]) + oy, I(v[2]), I(v[3]), s.value("radius", 0.0f, 0.0f, kFar), color);
  } else if (k == "border") {
    const float r = s.value("radius", 0.0f, 0.0f, kFar), t = s.value("width", 1.0f, 0.0f, kFar);
    canvas.Border(I(v[0]) + ox, I(v[1]) + oy, I(v[2]), I(v[3]), t, r, color);
  } else if (k == "ellipse") {
    canvas.Ellipse(v[0] + ox, v[1] + oy, v[2], v[3], color);
  } else if (k == "ring") {
    canvas.Ring(v[0] + ox, v[1] + oy, v[2], s.value("width", 1.0f, 0.0f, kFar), color);
  }
}

void DrawList(const JsonAt& list, int ox, int oy, Canvas& canvas, const ArtTools& tools) {
  for (const JsonAt& shape : list.Items()) DrawShape(shape, ox, oy, canvas, tools);
}

// Rejects empty names, leading '/' or '\\', any backslash, and any empty, "." or ".." segment.
// "a//b" fails on its empty middle segment, and "a/" fails because the empty part after the slash
// is still read when start equals the size.
bool SafeRelativeName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = name.find('/', start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// `from` resampled to w x h, each target pixel the area-weighted mean of the source pixels it
// covers (colours weighted by alpha, so transparent edges do not darken).
Canvas Reduce(const Canvas& from, int w, int h) {
  Canvas out(w, h);
  // Each target pixel covers sx by sy source pixels. For 10 wide reduced to 4, sx = 2.5, so x = 1
  // spans 2.5 to 5: pixel 2 with weight 0.5, then pixels 3 and 4 with weight 1.
  const double sx = static_cast<double>(from.width()) / w, sy = static_cast<double>(from.height()) / h;
  for (int y = 0; y < h; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (int x = 0; x < w; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double acc[4] = {0, 0, 0, 0}, area = 0;
      for (int py = static_cast<int>(y0); py < y1 && py < from.height(); ++py) {
        const double wy = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
        for (int px = static_cast<int>(x0); px < x1 && px < from.width(); ++px) {
          const double wgt = wy * (std::min<double>(px + 1, x1) - std::max<double>(px, x0));
          // Skips source pixels whose overlap with the target span is zero or negative.
          if (wgt <= 0) continue;
          const Rgba c = from.At(px, py);
          const double a = c.a / 255.0;
          acc[0] += c.r * a * wgt;
          acc[1] += c.g * a * wgt;
          acc[2] += c.b * a * wgt;
          acc[3] += a * wgt;
          area += wgt;
        }
      }
      // An area with no opacity at all leaves the output pixel as the new canvas holds it.
      if (area <= 0 || acc[3] <= 0) continue;
      auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
      uint8_t* o = &out.pixels()[(static_cast<size_t>(y) * w + x) * 4];
      // Dividing by the alpha sum undoes the alpha weighting, so the colour is the mean of the
      // visible pixels only.
      o[0] = byte(acc[0] / acc[3]);
      o[1] = byte(acc[1] / acc[3]);
      o[2] = byte(acc[2] / acc[3]);
      // The alpha is the mean coverage: an opaque red pixel and a transparent pixel of equal
      // weight give r = 255 and alpha about 128.
      o[3] = byte(acc[3] / area * 255.0);
    }
  }
  return out;
}

void RenderPicture(const JsonAt& pic, const ArtTools& tools, ArtPicture& out) {
  const std::vector<ArtPicture>& earlier = tools.earlier;
  if (!pic.IsObject()) pic.Fail("a picture must be an object");
  out.file = pic.at("file").get<std::string>();
  if (!SafeRelativeName(out.file)) pic.at("file").Fail("must be a relative path inside the output folder");
  for (const ArtPicture& e : earlier)
    if (e.file == out.file) pic.at("file").Fail("\"" + out.file + "\" is described twice");
  const int width = pic.at("width").get<int>(1, Canvas::kMaxSide);
  const int height = pic.at("height").get<int>(1, Canvas::kMaxSide);
  out.canvas = Canvas(width, height);
  if (pic.contains("reduce")) {
    const JsonAt r = pic.at("reduce");
    const ArtPicture* source = nullptr;
    for (const ArtPicture& e : earlier)
      if (e.file == r.get<std::string>()) source = &e;
    if (!source) r.Fail("must name a picture described earlier in the same source");
    // "reduce" only shrinks, on both sides, relative to the picture it names.
    if (width > source->canvas.width() || height > source->canvas.height())
      r.Fail("makes a picture smaller, not larger");
    out.canvas = Reduce(source->canvas, width, height);
  }
  if (pic.contains("shapes")) DrawList(pic.at("shapes"), 0, 0, out.canvas, tools);
  if (!pic.contains("grid")) {
    // Cell lists have no meaning without a grid, so they are refused rather than ignored.
    if (pic.contains("cells") || pic.contains("each")) pic.Fail("\"cells\" and \"each\" need a \"grid\"");
    return;
  }
  const std::vector<JsonAt> grid = pic.at("grid").Items(2);
  // There can be at most one column per pixel of width and one row per pixel of height.
  const int cols = grid[0].get<int>(1, width), rows = grid[1].get<int>(1, height);
  // A 96 x 64 picture with grid [3, 2] gets 32 x 32 cells; [5, 2] fails because 96 % 5 is not 0.
  if (width % cols || height % rows) pic.at("grid").Fail("the grid must divide the picture into equal cells");
  const int cw = width / cols, ch = height / rows;
  const std::vector<JsonAt> cells = pic.contains("cells") ? pic.at("cells").Items() : std::vector<JsonAt>();
  if (cells.size() > static_cast<size_t>(cols) * static_cast<size_t>(rows))
    pic.at("cells").Fail("at most columns x rows (" + std::to_string(cols * rows) + ") shape lists, not " +
                         std::to_string(cells.size()));
  for (int i = 0; i < cols * rows; ++i) {
    // Cells are numbered row by row: with 3 columns of 32, cell 4 sits at (32, 32).
    const int ox = (i % cols) * cw, oy = (i / cols) * ch;
    // "each" is drawn before the cell's own list, so the cell's shapes land on top of it.
    if (pic.contains("each")) DrawList(pic.at("each"), ox, oy, out.canvas, tools);
    if (static_cast<size_t>(i) < cells.size()) DrawList(cells[static_cast<size_t>(i)], ox, oy, out.canvas, tools);
  }
}

}  // namespace

bool RenderArtSource(const std::string& jsonText, std::vector<ArtPicture>* out, std::string* error,
                     const ArtTextPainter& painter, const ArtPictureLoader& loader, const std::string& file) {
  // A null output gives false and leaves the error untouched.
  if (!out) return false;
  out->clear();
  ToolJsonDocument document;
  std::string why;
  if (!ParseToolJson(file, jsonText, document, &why)) {
    if (error) *error = why;
    return false;
  }
  try {
    // The tools see *out as it stands, so each picture can use every picture pushed before it; it
    // is pushed only after rendering, so it cannot refer to itself.
    for (const JsonAt& p : document.Top().at("pictures").Items()) {
      ArtPicture pic;
      RenderPicture(p, ArtTools{painter, *out, loader}, pic);
      out->push_back(std::move(pic));
    }
  } catch (const ToolJsonFault& e) {
    if (error) *error = e.what();
    // A failure discards the pictures already rendered, so callers never receive a partial list.
    out->clear();
    return false;
  }
  return true;
}

}  // namespace plat
