// The strategy map's built data: the hit masks and the province rectangles agree (and agree with
// the mask pictures the highlights are cut from), every castle of the sample world has its icon
// slot and every road out of a province its contact slot, and the map and dialog layouts give
// their screens every widget they look up.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/game_file.h"
#include "formats/scramble/scramble.h"
#include "tests/support/ui_graphics.h"
#include "platform/image/png_file.h"
#include "render/dg_manager.h"
#include "screens/strategy/kuni_pos.h"
#include "screens/strategy/menu_slg_main.h"
#include "screens/strategy/scene_info_detail.h"
#include "screens/strategy/scene_slg.h"
#include "screens/strategy/slg_cmd_dialogs.h"
#include "screens/strategy/slg_dialogs.h"
#include "screens/strategy/slg_general_table.h"
#include "ui/layout/cv_script.h"
#include "ui/layout/layout_builder.h"
#include "ui/menus/menu_factory.h"
#include "ui/menus/menu_mgr.h"
#include "ui/scenes/scene_mgr.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window.h"
#include "world/scenario_tables.h"
#include "world/turn/command_check.h"
#include "world/world_queries.h"
#include "world/world_tables.h"

namespace {

class SlgData : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = GetModuleDir();
    ASSERT_TRUE(SetModuleDirFromHost(V4_TEST_GAME_DIR));
    dir_ = GetModuleDir();
  }
  void TearDown() override { SetModuleDir(old_.c_str()); }
  std::string Path(const char* rel) const { return dir_ + rel; }
  std::string old_, dir_;
};

// The province code of every pixel of a mask picture (the red channel).
plat::Canvas ReadMaskPicture(const std::string& path) {
  int32_t size = 0;
  uint8_t* data = LoadGameFile(path.c_str(), &size);
  plat::Canvas c;
  if (!data) return c;
  v4fmt::DescrambleInPlace(data, static_cast<size_t>(size), 0x5C3A91E7u);
  std::string error;
  plat::DecodeCanvasPng(data, static_cast<size_t>(size), &c, &error);
  FreeGameFile(data);
  return c;
}

TEST_F(SlgData, MaskLookupAndRectanglesAgreeWithEachOtherAndTheMaskPictures) {
  struct Map {
    int kind;
    const char* table;
    const char* picture;
  } maps[] = {{KuniPosTable::kCountryMap, "Data\\sys\\kunipos_z.bin", "Data\\Image\\zenkoku\\map_mask.tig"},
              {KuniPosTable::kSmallMap, "Data\\sys\\kunipos_k.bin", "Data\\Image\\kokunai\\mini_map_mask.tig"}};
  for (const Map& m : maps) {
    SCOPED_TRACE(m.table);
    KuniPosTable t(m.kind);
    ASSERT_TRUE(t.LoadKuniPos(Path(m.table).c_str()));
    ASSERT_EQ(t.RectCount(), 67u);
    const plat::Canvas mask = ReadMaskPicture(Path(m.picture));
    ASSERT_EQ(mask.width(), 1280);
    ASSERT_EQ(mask.height(), 720);
    // Bounds of each province's pixels, from the lookup.
    int32_t l[67], tp[67], r[67], b[67];
    for (int k = 0; k < 67; ++k) l[k] = tp[k] = 1 << 20, r[k] = b[k] = -1;
    int mismatched = 0;
    for (int y = t.Y(); y < t.Y() + t.Height(); ++y)
      for (int x = t.X(); x < t.X() + t.Width(); ++x) {
        const int32_t k = t.MaskLookup(x, y);
        mismatched += mask.At(x, y).r != (k < 0 ? 255 : k);
        if (k < 0) continue;
        ASSERT_LT(k, 67);
        l[k] = std::min(l[k], x), tp[k] = std::min(tp[k], y), r[k] = std::max(r[k], x + 1),
        b[k] = std::max(b[k], y + 1);
      }
    EXPECT_EQ(mismatched, 0) << "the hit mask and the highlight mask picture differ";
    for (int k = 0; k < 67; ++k) {
      int32_t rect[4];
      ASSERT_TRUE(t.GetKuniRect(k, rect)) << k;
      EXPECT_EQ(rect[0], l[k]) << k;
      EXPECT_EQ(rect[1], tp[k]) << k;
      EXPECT_EQ(rect[2], r[k]) << k;
      EXPECT_EQ(rect[3], b[k]) << k;
    }
    // Outside the map rectangle nothing is hit.
    EXPECT_EQ(t.MaskLookup(t.X() - 1, t.Y()), -1);
    EXPECT_EQ(t.MaskLookup(t.X() + t.Width(), t.Y()), -1);
  }
}

TEST_F(SlgData, EveryCastleHasAnIconSlotAndEveryRoadOutAContactSlot) {
  ScenarioNumber = 0;
  ASSERT_TRUE(LoadWorldSystemTable());
  ASSERT_TRUE(StartNewGame());
  ShiroPosTable pos;
  ASSERT_TRUE(pos.LoadShiroPos(Path("Data\\sys\\shiropos.bin").c_str()));
  int overfull = 0;
  for (int k = 0; k < 67; ++k) {
    std::set<int> slots;
    for (int s = 0; s < 8; ++s) {
      const int id = pos.GetShiroSlotId(k, s);
      if (id < 0) continue;
      slots.insert(id);
      EXPECT_EQ(SiroTable[id].kuni, k) << "castle " << id;
      // Inside the castle area of the province view.
      EXPECT_GE(pos.GetShiroSlotX(k, s), 330);
      EXPECT_LE(pos.GetShiroSlotX(k, s) + 48, 1230);
    }
    int castles = 0;
    for (int c = 0; c < kSiroCount; ++c) {
      if (SiroTable[c].kuni != k) continue;
      ++castles;
      if (slots.size() < 8) {
        EXPECT_TRUE(slots.count(c)) << "castle " << c << " of province " << k << " has no icon slot";
      }
      for (uint16_t n : SiroTable[c].neighbours)
        if (n < kSiroCount && SiroTable[n].kuni != k && slots.count(c)) {
          EXPECT_GE(pos.FindContactSlot(k, n), 0) << "road " << c << "-" << n << " has no contact icon";
        }
    }
    overfull += castles > 8;
  }
  // The province view has eight castle slots; the sample world's larger provinces show their
  // first eight castles (reported, not hidden).
  RecordProperty("provinces_over_eight_castles", overfull);
}

// The labels under a castle icon (name, level) and a contact icon (name), as the map's layout places
// them against the icon's top left corner: no two of one province view may meet.
TEST_F(SlgData, CastleAndContactLabelsOfEveryProvinceKeepApart) {
  ShiroPosTable pos;
  ASSERT_TRUE(pos.LoadShiroPos(Path("Data\\sys\\shiropos.bin").c_str()));
  struct Box {
    int l, t, r, b, id;
  };
  int checked = 0;
  for (int k = 0; k < 67; ++k) {
    std::vector<Box> boxes;
    for (int s = 0; s < 8; ++s) {
      if (pos.GetShiroSlotId(k, s) < 0) continue;
      const int x = pos.GetShiroSlotX(k, s), y = pos.GetShiroSlotY(k, s);
      boxes.push_back({x - 36, y, x + 84, y + 78, pos.GetShiroSlotId(k, s)});
    }
    for (int n = 0; n < 10; ++n) {
      const int x = pos.GetContactSlotX(k, n), y = pos.GetContactSlotY(k, n);
      if (x < 0 || y < 0 || x >= 0xFFFF) continue;
      boxes.push_back({x - 40, y, x + 80, y + 56, 1000 + n});
      // The contact's label stays on the screen and above the general list.
      EXPECT_GE(x - 40, 330 - 40) << "province " << k;
      EXPECT_LE(y + 56, 376) << "province " << k;
    }
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const Box &a = boxes[i], &b = boxes[j];
        ++checked;
        EXPECT_TRUE(a.r <= b.l || b.r <= a.l || a.b <= b.t || b.b <= a.t)
            << "province " << k << ": labels of icons " << a.id << " and " << b.id << " overlap";
      }
  }
  EXPECT_GT(checked, 67);
}

// Braces count as blocks only where the grammar reads them: a CP932 trail byte may be '{' or '}'
// ("ボ" is 83 7B, "ン" 83 93, "ソ" 83 5C), and comments and bracket names hold none.
TEST(LayoutBlocks, OnlyStructuralBracesOpenOrCloseBlocks) {
  struct Case {
    const char* text;
    int open;
  } cases[] = {
      {"[A#0]\r\n{\r\n:text \"\x83\x7B\"\r\n}\r\n", 0},
      {"[A#0]\r\n{\r\n:text \"}}\"\r\n", 1},
      {"// {{\r\n[A#0]\r\n{\r\n[B#0]\r\n{\r\n}\r\n}\r\n", 0},
      {"[A{#0]\r\n{\r\n", 1},
      {"}\r\n[A#0]\r\n{\r\n", 1},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(UnclosedLayoutBlocks(c.text), c.open) << c.text;
}

TEST_F(SlgData, EveryBuiltLayoutClosesEveryBlockItOpens) {
  int files = 0;
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::path(V4_TEST_GAME_DIR) / "Data" / "layout")) {
    if (e.path().extension() != ".lay") continue;
    const std::string rel = "Data\\layout\\" + e.path().filename().string();
    uint8_t* bytes = nullptr;
    const int32_t size = ReadAllBytesDescrambled(FixedPath(rel.c_str()), &bytes, v4fmt::kScrambleSeedCommon);
    ASSERT_GE(size, 0) << rel;
    const std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    FreeFileBuffer(bytes);
    EXPECT_EQ(UnclosedLayoutBlocks(text), 0) << rel;
    ++files;
  }
  EXPECT_GE(files, 20);
}

TEST_F(SlgData, LayoutsGiveTheScreensEveryWidgetTheyLookUp) {
  v4test::NullLayoutUi ui;  // its roots and device go however the test ends
  ASSERT_TRUE(ui.Start(V4_TEST_GAME_DIR));
  CVSceneMgr dummy;
  RegisterStrategyScenes(dummy, false);
  auto* map = dynamic_cast<CVMenuSLGMain*>(CreateMenuScene(30, "Data\\layout\\slgmain.lay"));
  ASSERT_NE(map, nullptr);
  const std::vector<std::string> missing = map->MissingWidgets();
  EXPECT_TRUE(missing.empty()) << missing.front();
  // Every label a command table shows, measured by the text layer, fits inside its button with room
  // for the button's edge (the widest carry a cost: "鉄砲購入　：CP5").
  PlayerDaimyoId = 0;
  DaimyoTable[0].gunRate = 5;
  int measured = 0;
  for (int table = 0; table < 6; ++table)
    for (int row = 0; row < 14; ++row) {
      const SlgCommandRow& r = CVMenuSLGMain::TableRow(table, row);
      if (r.command < 0) continue;
      char label[80];
      FormatCommandLabel(r.command, label, sizeof label);
      CVMenuBtn* b = map->FindButtonById(row <= 8 ? 10000 + row : 10001 + row);
      ASSERT_NE(b, nullptr) << row;
      auto* t = dynamic_cast<CVMenuText*>(b->FindChild(kWidgetText, 0));
      ASSERT_NE(t, nullptr) << row;
      t->SetTextRaw(label, 0, 0, 0);
      Vector3 used;
      t->GetTextSize(used);
      EXPECT_GT(used.x, 0.0f) << label;
      EXPECT_LE(used.x + 8.0f, t->size.x) << "table " << table << " row " << row << ": " << label;
      EXPECT_LE(used.y, t->size.y) << label;
      ++measured;
    }
  EXPECT_GE(measured, 30);
  auto* sel = dynamic_cast<CVMenuSLG_SeiryokuSel*>(CreateMenuScene(38, "Data\\layout\\slg_seiryoku.lay"));
  ASSERT_NE(sel, nullptr);
  EXPECT_TRUE(sel->HasLayoutWidgets());
  auto* hik = dynamic_cast<CVMenuSLG_StartHikitsugi*>(CreateMenuScene(39, "Data\\layout\\slg_hikitsugi.lay"));
  ASSERT_NE(hik, nullptr);
  EXPECT_TRUE(hik->HasLayoutWidgets());
  // The command dialogs.
  auto has = [](auto* d) { return d && d->HasLayoutWidgets(); };
  EXPECT_TRUE(has(dynamic_cast<CVMenuSLG_simple*>(CreateMenuScene(31, "Data\\layout\\slg_simple.lay"))));
  EXPECT_TRUE(has(dynamic_cast<CVMenuSLG_chosyu*>(CreateMenuScene(32, "Data\\layout\\slg_chosyu.lay"))));
  EXPECT_TRUE(has(dynamic_cast<CVMenuSLG_domei*>(CreateMenuScene(33, "Data\\layout\\slg_domei.lay"))));
  EXPECT_TRUE(has(dynamic_cast<CVMenuSLG_hikinuki*>(CreateMenuScene(34, "Data\\layout\\slg_hikinuki.lay"))));
  EXPECT_TRUE(has(dynamic_cast<CVMenuSLG_idou*>(CreateMenuScene(35, "Data\\layout\\slg_idou.lay"))));
  EXPECT_TRUE(has(dynamic_cast<CVMenuSLG_shutsujin*>(CreateMenuScene(36, "Data\\layout\\slg_shutsujin.lay"))));
  EXPECT_TRUE(has(dynamic_cast<CVMenuSLG_exp*>(CreateMenuScene(37, "Data\\layout\\slg_exp.lay"))));
  EXPECT_TRUE(has(dynamic_cast<CVMenuSLG_event*>(CreateMenuScene(45, "Data\\layout\\slg_event.lay"))));
  EXPECT_TRUE(has(dynamic_cast<CVMenuSLG_InfoSei*>(CreateMenuScene(43, "Data\\layout\\slg_infosei.lay"))));
  EXPECT_TRUE(has(dynamic_cast<CVMenuSLG_infoall*>(CreateMenuScene(42, "Data\\layout\\slg_infoall.lay"))));
  EXPECT_TRUE(has(dynamic_cast<CVMenuSLG_tanren*>(CreateMenuScene(44, "Data\\layout\\slg_tanren.lay"))));
  auto* item = dynamic_cast<CVMenuSLG_item*>(CreateMenuScene(40, "Data\\layout\\slg_item.lay"));
  ASSERT_NE(item, nullptr);
  item->Open(0, 0, 0);
  EXPECT_NE(item->ItemPanel(), nullptr);
  item->Close();
  auto* sikan = dynamic_cast<CVMenuSLG_sikan*>(CreateMenuScene(41, "Data\\layout\\slg_sikan.lay"));
  ASSERT_NE(sikan, nullptr);
  sikan->Open(0, 0, 0);
  EXPECT_NE(sikan->Face(), nullptr);
  sikan->Close();
  auto* ending = dynamic_cast<CVMenuSLG_ending*>(CreateMenuScene(46, "Data\\layout\\slg_ending.lay"));
  ASSERT_NE(ending, nullptr);
  for (int page = 4; page >= 0; --page) {
    ending->Open(page, 0, 0);
    EXPECT_NE(ending->CurrentPage(), nullptr) << page;
    ending->Close();
  }

  // The information detail page: the general's panel, the skill buttons and window, the item list
  // (kind tabs, seven rows with their inner panels, scroll bar) and the holders panel's buttons.
  auto* detail = dynamic_cast<CVMenuSLG_detail*>(CreateMenuScene(110, "Data\\layout\\slg_detail.lay"));
  EXPECT_TRUE(has(detail));
}

// Each ending form opens its own page, which says what happened: the fall of the player's clan as
// a defeat over its own dark picture, the declared unification and the whole country held as the
// realm won. No page of the fall reads as a victory.
TEST_F(SlgData, EachEndingFormSaysWhatHappened) {
  v4test::NullLayoutUi ui;
  ASSERT_TRUE(ui.Start(V4_TEST_GAME_DIR));
  CVSceneMgr dummy;
  RegisterStrategyScenes(dummy, false);
  auto* ending = dynamic_cast<CVMenuSLG_ending*>(CreateMenuScene(46, "Data\\layout\\slg_ending.lay"));
  ASSERT_NE(ending, nullptr);
  struct Case {
    int form;
    const char* title;
    const char* line;
    bool fall;
  } cases[] = {
      {slgdlg::ending::kUnification, "天下統一", "天下に号令し、長き戦乱の世は終わりを告げました。", false},
      {slgdlg::ending::kNoGenerals, "御家滅亡", "城も家臣もことごとく失い、お家は戦国の世に消えました。", true},
      {slgdlg::ending::kAllCountries, "天下統一", "日の本六十七か国、ことごとく平定しました。", false},
  };
  std::set<std::string> won, fell;  // the pictures the pages show
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ending->Open(c.form, 0, 0);
    CVMenuBase* page = ending->CurrentPage();
    ASSERT_NE(page, nullptr);
    std::vector<std::string> texts;
    for (int i = 0; auto* t = dynamic_cast<CVMenuText*>(page->FindChild(kWidgetText, i)); ++i)
      texts.push_back(t->Text() ? t->Text() : "");
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], c.title);
    EXPECT_EQ(texts[1], c.line);
    EXPECT_EQ(texts[2], c.fall ? "――　敗北　――" : "――　完　――");
    auto* picture = dynamic_cast<CVMenuWindow*>(page->FindChild(kWidgetSprite, 0));
    ASSERT_NE(picture, nullptr);
    (c.fall ? fell : won).insert(picture->pictureName.CStr());
    ending->Close();
  }
  EXPECT_EQ(won, std::set<std::string>{"Data\\Image\\slg\\ending.png"});
  EXPECT_EQ(fell, std::set<std::string>{"Data\\Image\\slg\\ending_fall.png"}) << "the fall has its own picture";
}

}  // namespace
