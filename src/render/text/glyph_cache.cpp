/*
 * Turns Shift-JIS text into glyph textures and keeps them in a two-level map from font key and
 * character bytes to a texture pointer. RasterizeGlyph takes metrics and a grey-level image from
 * the GlyphSource. It turns the image into white texels with coverage in alpha, dilated by
 * GlyphCoverage when a border is set, and uploads it into a cell sized from the advance and the
 * font height; bitmap-font faces go to the CDGFontManager instead. BuildGlyphList hands each
 * character's glyph out with a reference of its own, while PreloadText and RenderTextTexture
 * record the glyphs they make in owned_, whose references ReleaseAll drops. TakeSlot runs before
 * each reuse, so a cached glyph is only handed out for the device manager that made it.
 */
#include "render/text/glyph_cache.h"

#include <algorithm>

#include "platform/text/cp932.h"
#include "platform/text/log.h"
#include "render/dg_manager.h"
#include "render/dg_texture.h"

namespace {

// Longest face name, in bytes, that RasterizeGlyph accepts; longer or empty names fail before any
// font is opened.
constexpr size_t kMaxFaceBytes = 30;
// Larger glyph images than this are not believed (a failed rasteriser's garbage sizes).
constexpr int kMaxGlyphSide = 4096;

// Any non-zero byte counts as set, so italic 1 and italic 2 compare equal in the key order.
bool Flag(uint8_t v) { return v != 0; }

}  // namespace

bool GlyphFontKey::operator<(const GlyphFontKey& o) const {
  if (height != o.height) return height < o.height;
  if (border != o.border) return border < o.border;
  if (Flag(italic) != Flag(o.italic)) return Flag(italic);
  if (Flag(bold) != Flag(o.bold)) return Flag(bold);
  return face < o.face;  // std::string compares bytes as unsigned, a prefix first
}

size_t SjisCharLength(std::string_view text, size_t i) {
  // A lead byte that is the last byte of the text stands alone as a one-byte character, so a
  // cut-off string is never read past its end; i must be below text.size().
  return plat::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

std::vector<std::string> SplitSjisChars(std::string_view text) {
  std::vector<std::string> out;
  // The loop advances by each character's length, so every byte lands in exactly one piece; an
  // empty text gives an empty vector.
  for (size_t i = 0; i < text.size();) {
    const size_t n = SjisCharLength(text, i);
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

uint16_t SjisCharCode(std::string_view ch) {
  // An empty character gives code 0.
  if (ch.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(ch[0]);
  if (ch.size() < 2) return b0;
  // Bytes after the second are ignored; for example the bytes 0x82 0xA0 give 0x82A0.
  return static_cast<uint16_t>(b0 << 8 | static_cast<unsigned char>(ch[1]));
}

bool IsBlankGlyphCode(uint16_t code) { return code == 9 || code == 10 || code == 32 || code == 0x8140; }

void JoinBarAcrossCell(plat::GlyphImage* g) {
  // Nothing is changed for an empty image or a negative advance, so a blank bar keeps its empty
  // cell.
  if (!g || g->width <= 0 || g->height <= 0 || g->advance < 0) return;
  // The strip is one texel wider than the advance, matching the +1 in the glyph cell width; an
  // advance of 11 gives 12 columns.
  const int cellW = g->advance + 1;
  std::vector<uint8_t> levels(static_cast<size_t>(cellW) * static_cast<size_t>(g->height));
  for (int y = 0; y < g->height; ++y) {
    uint8_t row = 0;
    // Each row collapses to its darkest level, e.g. a row of levels 0, 3, 9, 2 becomes 9 across
    // the whole strip.
    for (int x = 0; x < g->width; ++x) row = std::max(row, g->levels[static_cast<size_t>(y) * g->width + x]);
    std::fill_n(levels.begin() + static_cast<ptrdiff_t>(y) * cellW, cellW, row);
  }
  g->levels = std::move(levels);
  g->width = cellW;
  // The strip starts at the pen, so it lines up with the left edge of the cell.
  g->originX = 0;
}

std::vector<uint8_t> GlyphCoverage(const plat::GlyphImage& g, int border, int* width, int* height) {
  // A negative border is treated as none.
  const int b = std::max(0, border);
  const int w = g.width + 2 * b, h = g.height + 2 * b;
  *width = w;
  *height = h;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
  if (b == 0) {
    // With no border the output has exactly the image's size, so levels map to alphas index for
    // index.
    for (size_t i = 0; i < out.size(); ++i) out[i] = GrayLevelToAlpha(g.levels[i]);
    return out;
  }
  // Adding every contribution with saturation equals saturating their total, and the texels that
  // reach (X, Y) are the source box [X - 2b, X] x [Y - 2b, Y]: box sums from a summed-area table
  // keep the cost at one pass over the image whatever the border.
  const size_t sw = static_cast<size_t>(g.width) + 1;
  // One extra row and column of zeros, so area[(y + 1) * sw + x + 1] is the alpha sum of the box
  // from (0, 0) to (x, y) inclusive.
  std::vector<uint64_t> area(sw * (static_cast<size_t>(g.height) + 1), 0);
  for (int y = 0; y < g.height; ++y) {
    uint64_t row = 0;
    for (int x = 0; x < g.width; ++x) {
      row += GrayLevelToAlpha(g.levels[static_cast<size_t>(y) * g.width + x]);
      // Each entry adds the running sum of its own row to the entry above it.
      area[(y + 1) * sw + x + 1] = area[y * sw + x + 1] + row;
    }
  }
  for (int y = 0; y < h; ++y) {
    // Source rows that reach output row y are y - 2b to y, clipped to the image; with b = 2 and y
    // = 1 that is rows 0 and 1 only.
    const int y0 = std::max(0, y - 2 * b), y1 = std::min(g.height, y + 1);
    // Output rows that no source row reaches stay zero.
    if (y0 >= y1) continue;
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(0, x - 2 * b), x1 = std::min(g.width, x + 1);
      if (x0 >= x1) continue;
      // Inclusion-exclusion over the four corners gives the box's sum; two full-ink texels give
      // 255 + 255, clamped to 255 below.
      const uint64_t sum = area[y1 * sw + x1] - area[y0 * sw + x1] - area[y1 * sw + x0] + area[y0 * sw + x0];
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::min<uint64_t>(255, sum));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// System fonts

bool SystemGlyphSource::Metrics(const GlyphFontKey& key, plat::FontMetrics* out) {
  // A font is opened on every call; any non-zero bold or italic byte asks for that style.
  auto font = plat::OpenFont(key.face, key.height, key.bold != 0, key.italic != 0);
  if (!font) return false;
  *out = font->Metrics();
  return true;
}

bool SystemGlyphSource::Render(const GlyphFontKey& key, uint16_t code, plat::GlyphImage* out) {
  // Opened again for each glyph: no font handle is kept between Metrics and Render.
  auto font = plat::OpenFont(key.face, key.height, key.bold != 0, key.italic != 0);
  if (!font) return false;
  return font->RenderGlyph(code, out);
}

// ---------------------------------------------------------------------------------------------
// CDGTextTextureManager

CDGTextTextureManager::CDGTextTextureManager() = default;

// Only the references the cache owns are dropped; glyphs still held by list entries stay with
// their holders.
CDGTextTextureManager::~CDGTextTextureManager() { ReleaseAll(); }

size_t CDGTextTextureManager::GlyphCount(const GlyphFontKey& key) const {
  auto it = cache_.find(key);
  // Counts the characters cached under the key without creating an entry for it.
  return it == cache_.end() ? 0 : it->second.size();
}

CDGTexture*& CDGTextTextureManager::FindGlyphSlot(const std::string& ch, const GlyphFontKey& key) {
  // operator[] inserts the key and the character with a null pointer when missing, so callers get
  // a slot they can fill in place.
  return cache_[key][ch];
}

// A cached glyph made on another device manager (or whose device went away) cannot be drawn:
// the slot is emptied so that it is made anew. Holders keep their own references to it.
CDGTexture* CDGTextTextureManager::TakeSlot(CDGTexture*& slot, CDGManager* manager) {
  // A texture that has no device texture, or was made for a different manager, is taken out of the
  // slot.
  if (slot && (!slot->HasTexture() || slot->GetManager() != manager)) {
    // Only a glyph the cache owns is released here; one handed to a glyph list has its reference
    // in the list entry.
    if (owned_.erase(slot)) slot->Release();
    slot = nullptr;
  }
  return slot;
}

bool CDGTextTextureManager::RasterizeGlyph(CDGManager* manager, const std::string& ch, const GlyphFontKey& key,
                                           CDGTexture** slot) {
  // A full slot is never overwritten; callers empty a stale one with TakeSlot first.
  if (!slot || *slot) return false;
  if (key.face.empty() || key.face.size() > kMaxFaceBytes || ch.empty()) return false;
  plat::FontMetrics fm;
  // Without metrics no glyph is made, not even a blank one.
  if (!source_->Metrics(key, &fm)) return false;
  const uint16_t code = SjisCharCode(ch);
  const bool blank = IsBlankGlyphCode(code);
  plat::GlyphImage g;
  const bool rendered = source_->Render(key, code, &g);
  // The image is kept only when both sides are within kMaxGlyphSide and the level buffer holds
  // exactly width times height values, so later indexing stays inside it.
  const bool sane = g.width >= 0 && g.height >= 0 && g.width <= kMaxGlyphSide && g.height <= kMaxGlyphSide &&
                    g.levels.size() == static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
  if (!rendered || !sane || blank) {
    // No ink: a blank character, or a glyph the rasteriser could not make (drawn as an empty cell
    // with its advance rather than sized from whatever the failed call left behind).
    g.width = g.height = 0;
    g.levels.clear();
  }
  // A negative or oversized advance falls back to the key's height for a two-byte code and half of
  // it for a single byte; height 24 gives 24 for 0x82A0 and 12 for 'A'.
  if (g.advance < 0 || g.advance > kMaxGlyphSide) g.advance = code > 0xFF ? key.height : key.height / 2;
  // Runs before the cell size is worked out; the strip's width, advance + 1, is the cell's width
  // without its border.
  if (code == kHorizontalBarCode) JoinBarAcrossCell(&g);
  const int b = std::max(0, key.border);
  // A cell beyond the device's largest texture cannot be made; checked before any image of that
  // size is allocated or dilated (a border comes from layout data).
  const int64_t cellW = int64_t{g.advance} + 2 * int64_t{b} + 1, cellH = int64_t{fm.height} + 2 * int64_t{b} + 1;
  // With no manager or no device the largest side is 0 and every glyph fails.
  const int maxSide = manager && manager->Device() ? manager->Device()->Caps().maxTextureSize : 0;
  if (fm.height < 0 || cellW > maxSide || cellH > maxSide) return false;
  const int texW = static_cast<int>(cellW), texH = static_cast<int>(cellH);
  auto* t = new CDGTexture(manager);
  if (!t->CreateEmpty(texW, texH)) {
    t->Release();
    return false;
  }
  // Counts every created texture, blank cells included.
  ++rasterized_;
  if (g.width > 0 && g.height > 0) {
    int w = 0, h = 0;
    const std::vector<uint8_t> cov = GlyphCoverage(g, b, &w, &h);
    // Ink that overhangs the cell (left of the pen, above the ascent, past the advance) is
    // clipped to the texture instead of failing the whole glyph.
    const int left = g.originX, top = fm.ascent - g.originY;
    const int x0 = std::max(0, left), y0 = std::max(0, top);
    const int x1 = std::min(texW, left + w), y1 = std::min(texH, top + h);
    if (x0 < x1 && y0 < y1) {
      // Every texel is white; only alpha carries the coverage.
      std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
      for (size_t i = 0; i < cov.size(); ++i) {
        bgra[i * 4 + 0] = bgra[i * 4 + 1] = bgra[i * 4 + 2] = 0xFF;
        bgra[i * 4 + 3] = cov[i];
      }
      // src is the visible part in image coordinates and dst the same part in the cell, so an
      // image with left -1 loses its first column.
      const DGRect src{x0 - left, y0 - top, x1 - left, y1 - top};
      const DGRect dst{x0, y0, x1, y1};
      if (!t->UpdateFromMemory(bgra.data(), w * 4, w, h, &src, &dst, kFmtA8R8G8B8)) {
        t->Release();
        return false;
      }
    }
  }
  *slot = t;
  return true;
}

bool CDGTextTextureManager::MakeGlyph(CDGManager* manager, const std::string& ch, const GlyphFontKey& key,
                                      bool bitmapFont, CDGTexture** slot) {
  // A bitmap-font glyph comes from the font manager by face name; success also needs a non-null
  // texture in the slot.
  if (bitmapFont) return fontManager_.GetGlyph(key.face.c_str(), ch, slot) && *slot;
  return RasterizeGlyph(manager, ch, key, slot);
}

void CDGTextTextureManager::BuildGlyphList(std::vector<GlyphListEntry>* out, std::string_view text,
                                           const std::string& face, int32_t height, uint8_t italic, uint8_t bold,
                                           int32_t border, CDGManager* manager) {
  if (!out) return;
  out->clear();
  const GlyphFontKey key{face, height, border, italic, bold};
  // The font manager is pointed at this device before any bitmap glyph is fetched.
  fontManager_.SetDevice(manager);
  const bool bitmapFont = fontManager_.HasFont(face.c_str());
  // The key's inner map is looked up once for the whole text.
  auto& glyphs = cache_[key];
  out->reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = SjisCharLength(text, i);
    const std::string ch(text.substr(i, n));
    i += n;
    CDGTexture*& slot = glyphs[ch];
    if (TakeSlot(slot, manager)) {
      // A cached glyph gets one more reference, owned by the new entry.
      slot->AddRef();
    } else if (!MakeGlyph(manager, ch, key, bitmapFont, &slot)) {
      // A character that cannot be made still gets an entry with a null texture, so there is one
      // entry per character.
      slot = nullptr;
    }
    // Only the single byte 10 marks a line feed.
    out->push_back(GlyphListEntry{slot, static_cast<uint8_t>(ch.size() == 1 && ch[0] == '\n')});
  }
}

bool CDGTextTextureManager::PreloadText(CDGManager* manager, std::string_view text, const std::string& face,
                                        int32_t height, uint8_t italic, uint8_t bold) {
  // Always border 0, so outlined text still rasterises its bordered glyphs later.
  const GlyphFontKey key{face, height, 0, italic, bold};
  for (size_t i = 0; i < text.size();) {
    const size_t n = SjisCharLength(text, i);
    const std::string ch(text.substr(i, n));
    i += n;
    CDGTexture*& slot = FindGlyphSlot(ch, key);
    // A glyph that fails leaves its slot empty; only glyphs made here enter owned_.
    if (!TakeSlot(slot, manager) && RasterizeGlyph(manager, ch, key, &slot)) owned_.insert(slot);
  }
  // Reports true even when some characters failed.
  return true;
}

CDGTexture* CDGTextTextureManager::RenderTextTexture(std::string_view text, const std::string& face, int32_t height,
                                                     uint8_t italic, uint8_t bold, int32_t border, int32_t charSpacing,
                                                     int32_t lineSpacing, CDGManager* manager) {
  const GlyphFontKey key{face, height, border, italic, bold};
  fontManager_.SetDevice(manager);
  // Bitmap fonts draw here too: handing a ".fnt" name to the system fonts would only give a
  // substitute face.
  const bool bitmapFont = fontManager_.HasFont(face.c_str());
  const int b = std::max(0, border);
  struct Placed {
    CDGTexture* glyph;
    int w, h;
    bool lineFeed;
  };
  std::vector<Placed> placed;
  int64_t lineW = 0, lineH = 0, widest = 0, total = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SjisCharLength(text, i);
    const std::string ch(text.substr(i, n));
    i += n;
    CDGTexture*& slot = FindGlyphSlot(ch, key);
    // A missing or stale glyph is made now and owned by the cache; the whole texture fails at the
    // first character that cannot be made.
    if (!TakeSlot(slot, manager)) {
      if (!MakeGlyph(manager, ch, key, bitmapFont, &slot)) {
        slot = nullptr;
        return nullptr;
      }
      owned_.insert(slot);
    }
    uint32_t w = 0, h = 0;
    if (!slot->GetSurfaceSize(&w, &h)) return nullptr;
    const bool lineFeed = ch.size() == 1 && ch[0] == '\n';
    placed.push_back(Placed{slot, static_cast<int>(w), static_cast<int>(h), lineFeed});
    // Each glyph advances by its cell width less both border margins plus the spacing, so bordered
    // glyphs overlap by 2b; a line feed's cell counts too.
    lineW += (static_cast<int64_t>(w) - 2 * b) + charSpacing;
    lineH = std::max<int64_t>(lineH, static_cast<int64_t>(h) - 2 * b);
    // A line closes at a line feed or at the last character; the line feed's own height is part of
    // the line it ends.
    if (lineFeed || i >= text.size()) {
      widest = std::max(widest, lineW);
      total += lineH;
      lineW = lineH = 0;
      if (lineFeed) total += lineSpacing;
    }
  }
  // The margins are added back once around the whole block; two glyphs 17 wide with border 2 and
  // spacing 1 give widest 28 and width 32.
  const int64_t texW64 = widest + 2 * b, texH64 = total + 2 * b;
  const int maxSide = manager && manager->Device() ? manager->Device()->Caps().maxTextureSize : 0;
  // Fails for empty text, a non-positive size, or a side beyond the device limit (0 without a
  // device).
  if (placed.empty() || texW64 <= 0 || texH64 <= 0 || texW64 > maxSide || texH64 > maxSide) return nullptr;
  const int texW = static_cast<int>(texW64), texH = static_cast<int>(texH64);
  auto* out = new CDGTexture(manager);
  if (!out->CreateEmpty(texW, texH)) {
    out->Release();
    return nullptr;
  }
  // System glyphs are white coverage: they are merged by the larger alpha, so that the margin of
  // one bordered glyph never erases the outline of the glyph before it. Bitmap glyphs carry their
  // own colours and are copied in afterwards.
  std::vector<uint8_t> bgra(static_cast<size_t>(texW) * texH * 4, 0);
  struct Copy {
    CDGTexture* glyph;
    DGRect src, dst;
  };
  std::vector<Copy> copies;
  int64_t px = 0, py = 0;
  for (const Placed& p : placed) {
    // Each glyph is clipped to the texture, as a negative spacing can put the pen before the left
    // edge.
    const int64_t x0 = std::max<int64_t>(0, px), y0 = std::max<int64_t>(0, py);
    const int64_t x1 = std::min<int64_t>(texW, px + p.w), y1 = std::min<int64_t>(texH, py + p.h);
    if (x0 < x1 && y0 < y1) {
      if (bitmapFont) {
        copies.push_back(Copy{p.glyph,
                              DGRect{static_cast<int32_t>(x0 - px), static_cast<int32_t>(y0 - py),
                                     static_cast<int32_t>(x1 - px), static_cast<int32_t>(y1 - py)},
                              DGRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                                     static_cast<int32_t>(y1)}});
      } else {
        for (int64_t y = y0; y < y1; ++y) {
          for (int64_t x = x0; x < x1; ++x) {
            uint8_t a = 0;
            // Texels whose alpha cannot be read, or is zero, leave the destination as it is.
            if (!p.glyph->GetTexelAlpha(static_cast<int>(x - px), static_cast<int>(y - py), &a) || a == 0) continue;
            uint8_t* d = &bgra[(static_cast<size_t>(y) * texW + static_cast<size_t>(x)) * 4];
            d[3] = std::max(d[3], a);
          }
        }
      }
    }
    if (p.lineFeed) {
      px = 0;
      // The next line starts lower by the line feed's own cell height less the margins, plus
      // lineSpacing.
      py += (p.h - 2 * b) + lineSpacing;
    } else {
      px += (p.w - 2 * b) + charSpacing;
    }
  }
  if (!bitmapFont) {
    // Colour is set only after merging, so every texel, inked or not, is white with its merged
    // alpha.
    for (size_t i = 0; i < bgra.size(); i += 4) bgra[i] = bgra[i + 1] = bgra[i + 2] = 0xFF;
    if (!out->UpdateFromMemory(bgra.data(), texW * 4, texW, texH, nullptr, nullptr, kFmtA8R8G8B8)) {
      out->Release();
      return nullptr;
    }
  }
  for (const Copy& c : copies) {
    // Any copy that fails drops the whole texture.
    if (!out->CopyFromTexture(c.glyph, &c.src, &c.dst)) {
      out->Release();
      return nullptr;
    }
  }
  return out;
}

void CDGTextTextureManager::ForgetTexture(CDGTexture* texture) {
  if (!texture) return;
  // Taken out of owned_ so that ReleaseAll does not release a texture whose last reference is
  // already gone.
  owned_.erase(texture);
  // Every key is scanned, as the texture may sit in any slot; a key whose inner map ends up empty
  // is erased too.
  for (auto it = cache_.begin(); it != cache_.end();) {
    auto& glyphs = it->second;
    for (auto g = glyphs.begin(); g != glyphs.end();) {
      if (g->second == texture)
        g = glyphs.erase(g);
      else
        ++g;
    }
    if (glyphs.empty())
      it = cache_.erase(it);
    else
      ++it;
  }
}

void CDGTextTextureManager::ReleaseAll() {
  std::set<CDGTexture*> owned;
  // The set is swapped out and the map cleared before any Release, so the cache is already empty
  // while the textures go.
  owned.swap(owned_);
  cache_.clear();
  for (CDGTexture* t : owned) t->Release();
}

CDGTextTextureManager& TextTextureManagerInstance() {
  // Built on first use; its destructor runs at program exit and releases the owned glyphs.
  static CDGTextTextureManager instance;
  return instance;
}
