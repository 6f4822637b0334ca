// The 3-D battle field on the built sample data: headless on the null device (models load, units
// take their places and walk, attacks run their steps and figures, the siege shows its castle, the
// toggles reach plc.dat, everything ends without drawing) and on real GL offscreen (the units stand
// on their lanes). Set V4_FIELD3D_DUMP to a PNG path to keep the GL frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battle/battle_state.h"
#include "core/game_file.h"
#include "core/file_io.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/null_device.h"
#include "platform/image/png_file.h"
#include "render/dg_manager.h"
#include "save/system_files.h"
#include "screens/battle/kassen_field3d.h"
#include "sound/busyo_voice.h"
#include "sound/sound_pack.h"
#include "sound/sound.h"
#include "world/world_tables.h"

namespace fs = std::filesystem;

namespace {

class KassenField3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path data = fs::path(V4_TEST_GAME_DIR) / "Data";
    ASSERT_TRUE(fs::exists(data / "Image" / "kassen" / "unit" / "400" / "walk.x")) << "build the sample data first";
    dir_ = fs::temp_directory_path() / ("v4_field3d_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::create_directory_symlink(data, dir_ / "Data");
    oldModuleDir_ = GetModuleDir();
    ASSERT_TRUE(SetModuleDirFromHost(dir_.string()));
    oldOptions_ = PlayRecordBlock.optionFlags;
    PlaceArmies();
  }
  void TearDown() override {
    field_.reset();
    SetDGManager(nullptr);
    if (mgr_) mgr_->Release();
    ctx_.reset();
    PlayRecordBlock.optionFlags = oldOptions_;
    std::fill(std::begin(SkillTable), std::end(SkillTable), SkillRecord{});
    g_Battle = BattleState();
    if (!oldModuleDir_.empty()) SetModuleDir(oldModuleDir_.c_str());
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool StartNull() {
    mgr_ = new CDGManager();
    if (!mgr_->CreateDeviceWith([](int w, int h) { return std::make_unique<plat::NullDevice>(w, h); }, true, 1280, 720))
      return false;
    SetDGManager(mgr_);
    return true;
  }
  bool StartGl() {
    ctx_ = plat::OffscreenGlContext::Create(1280, 720);
    if (!ctx_) return false;
    mgr_ = new CDGManager();
    if (!mgr_->CreateDevice(nullptr, true, 1280, 720, 32)) return false;
    mgr_->SetDefaultRenderStates(true);
    mgr_->SetCameraByDistance(100000.0f, Vector3(0, 0, -1), Vector3(0, 0, 0), 0.0f, 1.0f, 200000.0f,
                              CDGManager::kOrthographic);
    SetDGManager(mgr_);
    return true;
  }
  // Both sides on a field of the size: side 0 in columns 3, side 1 in 4; lane `gap` left empty.
  void PlaceArmies(int size = 2, int lanes = 5, int gap = -1) {
    g_Battle = BattleState();
    g_Battle.siroSize = static_cast<uint8_t>(size);
    g_Battle.laneCount = static_cast<uint8_t>(lanes);
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < kBattleUnits; ++i) {
        BattleUnit& u = g_Battle.sides[side].units[i];
        ClearBattleUnit(u);
        g_Battle.slots[side][i] = BattleFieldSlot{255, 255, 0, 0};
        if (i >= lanes || i == gap) continue;
        u.general = static_cast<uint16_t>(side * 6 + i + 1);
        u.soldiers = 40;
        u.morale = 100;
        u.kind = static_cast<uint16_t>(1 + i % 3);
        u.lane = static_cast<uint8_t>(i);
        g_Battle.slots[side][i] =
            BattleFieldSlot{static_cast<uint8_t>(i), static_cast<uint8_t>(side == 0 ? 3 : 4), 0, 0};
      }
    }
  }
  void Run(int frames, float ms = 16.667f) {
    for (int i = 0; i < frames; ++i) {
      field_->Sync(g_Battle);
      field_->Update(ms, false);
    }
  }
  // A new field on g_Battle, settled, its camera at `preset` (the unit of markSide >= 0 marked
  // acting first).
  void ShowField(int preset, int markSide = -1, int markLane = 0) {
    field_ = std::make_unique<KassenField3D>(mgr_);
    field_->Setup(0, g_Battle, 1);
    Run(2);
    if (markSide >= 0) field_->MarkActor(markSide, markLane);
    field_->MoveCamera(preset, 0);
    Run(1);
  }
  // The field drawn alone and read back; empty when drawing or reading fails.
  std::vector<uint8_t> DrawnField() {
    field_->Draw();
    mgr_->SwapRenderQueues();
    std::vector<uint8_t> px;
    if (!mgr_->RenderFrame() || !mgr_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px)) px.clear();
    return px;
  }
  // Frames until the field stops presenting (bounded).
  int Settle() {
    int n = 0;
    for (; n < 2000 && field_->IsActionPlaying(); ++n) Run(1);
    return n;
  }

  fs::path dir_;
  std::string oldModuleDir_;
  uint32_t oldOptions_ = 1;
  std::unique_ptr<plat::OffscreenGlContext> ctx_;
  CDGManager* mgr_ = nullptr;
  std::unique_ptr<KassenField3D> field_;
};

TEST_F(KassenField3DTest, ModelsLoadAndUnitsTakeTheirPlaces) {
  ASSERT_TRUE(StartNull());
  struct Case {
    int size, lanes;
    bool road, siro;
    int weather, background, weatherModel, layers;
  };
  for (Case c : {Case{2, 5, false, false, 0, 3, -1, 1}, Case{0, 2, false, true, 1, 103, 0, 3},
                 Case{1, 3, true, false, 2, 203, 1, 2}}) {
    PlaceArmies(c.size, c.lanes);
    g_Battle.roadLinked = c.road;
    g_Battle.siroFlag = c.siro;
    g_Battle.weather = static_cast<uint8_t>(c.weather);
    field_ = std::make_unique<KassenField3D>(mgr_);
    field_->Setup(7, g_Battle, 1);
    EXPECT_EQ(field_->Background(), c.background);
    EXPECT_EQ(field_->WeatherModel(), c.weatherModel);
    EXPECT_EQ(field_->SkyLayerCount(), c.layers);
    EXPECT_EQ(field_->CameraPreset(), 1) << "the overview toggle is off in the default record";
    // Background, field (and the falling rain, not in fog) and one walking figure per placed unit.
    EXPECT_EQ(field_->LoadedModels(), 2 + (c.weather == 1) + 2 * c.lanes) << c.size;
    for (int side = 0; side < 2; ++side)
      for (int place = 0; place < KassenField3D::kPlaces; ++place) {
        const bool placed = place < c.lanes;
        EXPECT_EQ(field_->PlaceShown(side, place), placed) << side << " " << place;
        if (!placed) continue;
        const FieldPoint want = KassenFieldPosition(c.size, place + 1, side == 0 ? 3 : 4, FieldPoint{0, 0});
        EXPECT_FLOAT_EQ(field_->PlacePoint(side, place).across, want.across);
        EXPECT_FLOAT_EQ(field_->PlacePoint(side, place).along, want.along);
        const BattleUnit& u = g_Battle.sides[side].units[place];
        EXPECT_EQ(field_->PlaceModel(side, place), KassenUnitModelId(u.kind, false, c.road, side == 0));
      }
  }
}

TEST_F(KassenField3DTest, UnitsWalkWhenTheyMoveAndOnlyThen) {
  ASSERT_TRUE(StartNull());
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  Run(1);
  EXPECT_EQ(field_->PlaceAnimation(0, 1), 0) << "standing where it stands plays no walk";
  g_Battle.slots[0][1].column = 4;  // side 0 advances
  g_Battle.slots[1][2].column = 6;  // side 1 falls back
  Run(1);
  EXPECT_EQ(field_->PlaceAnimation(0, 1), 7);
  EXPECT_EQ(field_->PlaceAnimation(1, 2), 8);
  const float start = field_->PlacePoint(0, 1).along;
  Run(10);
  const float mid = field_->PlacePoint(0, 1).along;
  EXPECT_LT(mid, start) << "on the way";
  EXPECT_GT(mid, -4 * kColumnSpacing);
  Run(40);
  EXPECT_EQ(field_->PlaceAnimation(0, 1), 0);
  EXPECT_FLOAT_EQ(field_->PlacePoint(0, 1).along, -4 * kColumnSpacing);
  EXPECT_FLOAT_EQ(field_->PlacePoint(1, 2).along, -6 * kColumnSpacing);
  // A unit leaving its lane leaves the field; another unit taking a place switches the figure.
  g_Battle.slots[1][0] = BattleFieldSlot{255, 255, 0, 0};
  g_Battle.slots[0][2].unit = 5;
  g_Battle.sides[0].units[5].general = 99;
  g_Battle.sides[0].units[5].kind = 3;
  Run(1);
  EXPECT_FALSE(field_->PlaceShown(1, 0));
  EXPECT_EQ(field_->PlaceAnimation(0, 2), 6);
  EXPECT_EQ(field_->PlaceModel(0, 2), 402);
}

// Without presentations nothing returns the camera to rest, so the close-up follows the units when
// their places change (a walk, a unit come out of the reserve) and stands still while they do not.
TEST_F(KassenField3DTest, TheCloseUpFollowsTheUnitsWithoutPresentations) {
  ASSERT_TRUE(StartNull());
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  Run(1);
  field_->SetCloseUp(true);
  Run(40);
  const bool overview = field_->CameraPreset() == 4;
  ASSERT_EQ(field_->CameraPreset(), field_->RestingPreset());
  auto expectAt = [&](int firstColumn, int lastColumn) {
    const KassenCameraKey want =
        KassenCloseUpKey(2, overview, -firstColumn * kColumnSpacing, -lastColumn * kColumnSpacing, false);
    EXPECT_NEAR(field_->Camera().distance, want.distance, 0.5f);
    EXPECT_NEAR(field_->Camera().target[0], want.target[0], 0.5f);
    EXPECT_NEAR(field_->Camera().target[2], want.target[2], 0.5f);
  };
  expectAt(3, 4);
  const float before = field_->Camera().distance;
  g_Battle.slots[1][2].column = 7;  // a unit falls back to the far end
  Run(60);
  expectAt(3, 7);
  EXPECT_GT(field_->Camera().distance, before) << "drawn back to take the unit in";
  Run(10);
  expectAt(3, 7);
}

// The whole field's view makes room for a detached unit come to wait beside the field, and gives it
// back when the unit has gone.
TEST_F(KassenField3DTest, TheWholeFieldsViewMakesRoomForTheWaitingDetachedUnit) {
  ASSERT_TRUE(StartNull());
  PlaceArmies(2, 3);
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  Run(40);
  const int preset = field_->RestingPreset();
  ASSERT_EQ(field_->CameraPreset(), preset);
  auto expectView = [&](bool reserve) {
    const KassenCameraKey want = preset == 2 ? KassenOverviewKey(2, reserve) : KassenFieldViewKey(2, reserve);
    EXPECT_NEAR(field_->Camera().distance, want.distance, 0.5f) << "reserve " << reserve;
    EXPECT_NEAR(field_->Camera().target[2], want.target[2], 0.5f) << "reserve " << reserve;
  };
  expectView(false);
  // Side 1's fourth unit waits beside the three-lane field.
  BattleUnit& u = g_Battle.sides[1].units[3];
  u.general = 99, u.soldiers = 20, u.morale = 100, u.kind = 1, u.lane = 3;
  Run(60);
  expectView(true);
  ClearBattleUnit(u);
  Run(60);
  expectView(false);
}

TEST_F(KassenField3DTest, FogHidesUnseenEnemiesWhileTheyStillMove) {
  ASSERT_TRUE(StartNull());
  PlaceArmies(2, 5);
  g_Battle.weather = 2;
  // Side 1's lane 4 unit stands far off, out of contact.
  g_Battle.slots[1][4].column = 7;
  g_Battle.slots[0][4] = BattleFieldSlot{255, 255, 0, 0};
  g_Battle.slots[0][3] = BattleFieldSlot{255, 255, 0, 0};
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  EXPECT_TRUE(field_->PlaceShown(1, 0)) << "in contact";
  EXPECT_FALSE(field_->PlaceShown(1, 4)) << "not seen in fog";
  g_Battle.slots[1][4].column = 6;
  Run(1);
  EXPECT_EQ(field_->PlaceAnimation(1, 4), 7) << "the hidden model still walks";
  Run(60);
  EXPECT_FLOAT_EQ(field_->PlacePoint(1, 4).along, -6 * kColumnSpacing);
  field_->ShowDamage(1, 4, -5, false, true);
  field_->ShowDamage(1, 0, -5, false, true);
  EXPECT_EQ(field_->ActiveFigures(), 2);
}

TEST_F(KassenField3DTest, AnAttackRunsItsStepsAndEndsHeadless) {
  ASSERT_TRUE(StartNull());
  for (bool presentation : {false, true}) {
    PlaceArmies();
    field_ = std::make_unique<KassenField3D>(mgr_);
    field_->Setup(0, g_Battle, presentation ? 1u : 1u | kPlcAttackPresentationOff);
    Run(2);
    EXPECT_FALSE(field_->IsActionPlaying());
    // Side 0's lane 2 unit charges: it pays 3 morale, the unit facing it loses 9 soldiers and 12
    // morale.
    field_->PresentAction(g_Battle, 0, 2, 8, 0, -12, -9, -3);
    bool attacked = false, figures = false, mode2 = false;
    int frames = 0;
    for (; frames < 2000; ++frames) {
      Run(1);
      attacked |= field_->PlaceAnimation(0, 2) == 100 + KassenUnitMotionId(3, false, false, true);
      figures |= field_->ActiveFigures() == 2 && field_->ActionStep() == 5;
      mode2 |= field_->DisplayMode() == 2;
      if (!field_->IsActionPlaying()) break;
    }
    EXPECT_LT(frames, 2000) << "the presentation ends";
    EXPECT_TRUE(attacked) << "the charge motion played";
    EXPECT_TRUE(figures) << "both damage figures showed";
    EXPECT_EQ(mode2, presentation) << "the full presentation only with its toggle on";
    EXPECT_EQ(field_->DisplayMode(), 1);
    EXPECT_EQ(field_->ActionStep(), 0);
    EXPECT_EQ(field_->CameraPreset(), 1) << "back on the overview";
  }
}

TEST_F(KassenField3DTest, AClickSkipsButNotAPendingDisplayChange) {
  ASSERT_TRUE(StartNull());
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  field_->MoveCamera(30, 5000);
  EXPECT_TRUE(field_->IsActionPlaying());
  field_->Update(16, true);
  EXPECT_FALSE(field_->IsActionPlaying()) << "the camera lands at once";
  KassenCameraKey want;
  const FieldPoint none[6] = {};
  ASSERT_TRUE(KassenCameraPreset(30, false, 2, none, want));
  EXPECT_FLOAT_EQ(field_->Camera().target[0], want.target[0]);
  // With the presentation on, the switch to it waits its time even when clicked.
  field_->PresentAction(g_Battle, 0, 0, 1, 0, -5, -20, 0);
  field_->Update(1, true);
  EXPECT_EQ(field_->DisplayMode(), 2);
  field_->Update(1, true);
  EXPECT_EQ(field_->ActionStep(), 1) << "still waiting for the display change";
  EXPECT_TRUE(field_->IsActionPlaying());
  for (int i = 0; i < 200 && field_->IsActionPlaying(); ++i) field_->Update(16, true);
  EXPECT_FALSE(field_->IsActionPlaying());
  // The close-up toggle moves a group view to the group's close-up.
  field_->MoveCamera(7, 0);
  const float far = field_->Camera().distance;
  field_->SetCloseUp(true);
  field_->Update(16, true);
  EXPECT_LT(field_->Camera().distance, far);
  EXPECT_EQ(field_->CameraPreset(), 7);
  field_->SetCloseUp(false);
  field_->Update(16, true);
  EXPECT_EQ(field_->Camera().distance, far);
  // A toggle flip by a click is refused while something plays, taken otherwise.
  field_->MoveCamera(2, 1000);
  EXPECT_FALSE(field_->FlipOverviewCamera(true));
  field_->Update(16, true);
  EXPECT_TRUE(field_->FlipOverviewCamera(true));
}

TEST_F(KassenField3DTest, SkillsPlayTheCutinAndTheActorIsMarked) {
  ASSERT_TRUE(StartNull());
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  EXPECT_FALSE(field_->CutinPlaying());
  SkillTable[15].cutin = 1;
  field_->PresentAction(g_Battle, 1, 3, 11, 16, 0, 0, 0);
  Run(1);
  EXPECT_TRUE(field_->CutinPlaying());
  EXPECT_TRUE(field_->IsActionPlaying());
  EXPECT_LT(Settle(), 2000);
  EXPECT_FALSE(field_->CutinPlaying());
  g_Battle.order = {BattleOrderEntry{1, 2, 9, false}};
  g_Battle.currentActor = 0;
  Run(1);
  EXPECT_EQ(field_->MarkedSide(), 1);
  EXPECT_EQ(field_->MarkedPlace(), 2);
  g_Battle.currentActor = -1;
  Run(1);
  EXPECT_EQ(field_->MarkedPlace(), -1);
}

TEST_F(KassenField3DTest, TogglesAreKeptInThePlayRecord) {
  ASSERT_TRUE(StartNull());
  ClearPlayRecord();  // a fresh record, as the game takes at start when it has none: it may be written
  PlayRecordBlock.optionFlags = 1;
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, PlayRecordBlock.optionFlags);
  EXPECT_TRUE(field_->AttackPresentationOn());
  EXPECT_FALSE(field_->OverviewCameraOn());
  ASSERT_TRUE(field_->FlipAttackPresentation(true));
  ASSERT_TRUE(field_->FlipOverviewCamera(false));
  EXPECT_EQ(field_->CameraPreset(), 2);
  EXPECT_EQ(PlayRecordBlock.optionFlags, 1u | 8u | 16u);
  // plc.dat was written at each flip: a fresh read gives the same word, and a new field starts
  // from it (the overview camera on preset 2 at once).
  const fs::path plc = dir_ / "SaveData" / "sys" / "plc.dat";
  ASSERT_TRUE(fs::exists(plc));
  std::ifstream in(plc, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kPlcBytes));
  DescrambleBytes(bytes.data(), static_cast<int32_t>(bytes.size()), kSaveSeed);
  PlcData read;
  PlcFromBytes(*reinterpret_cast<const uint8_t(*)[kPlcBytes]>(bytes.data()), read);
  EXPECT_EQ(read.optionFlags, 1u | 8u | 16u);
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, PlayRecordBlock.optionFlags);
  EXPECT_FALSE(field_->AttackPresentationOn());
  EXPECT_TRUE(field_->OverviewCameraOn());
  EXPECT_EQ(field_->CameraPreset(), 2);
  EXPECT_FALSE(field_->IsActionPlaying()) << "the restore moves the camera at once";
}

TEST_F(KassenField3DTest, TheSiegeShowsTheCastleAndItBurns) {
  ASSERT_TRUE(StartNull());
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  const int models = field_->LoadedModels();
  g_Battle.fieldBattle = 0;
  g_Battle.siroLevel = 24;
  g_Battle.attackerSide = 0;
  g_Battle.siegeOrder = kOrderStorm;
  Run(1);
  EXPECT_EQ(field_->CastleNumber(), KassenCastleNumber(24, true, false));
  EXPECT_EQ(field_->DisplayMode(), 3);
  EXPECT_TRUE(field_->PlaceShown(0, 2)) << "the attacking army as one figure";
  EXPECT_EQ(field_->PlaceModel(0, 2), 404);
  for (int place : {0, 1, 3, 4}) EXPECT_FALSE(field_->PlaceShown(0, place));
  for (int place = 0; place < 5; ++place) EXPECT_FALSE(field_->PlaceShown(1, place)) << "the defenders are cleared";
  EXPECT_EQ(field_->LoadedModels(), models + 3) << "the castle plain and burning, the army's figure";
  EXPECT_EQ(field_->CameraPreset(), SysConfigBlock[4] == 0 ? 8 : 5);
  // Below half its strength the castle burns.
  g_Battle.siroLevel = 12;
  Run(1);
  EXPECT_FALSE(field_->CastleBurning());
  g_Battle.siroLevel = 11;
  Run(1);
  EXPECT_TRUE(field_->CastleBurning());
  // The rules move the gate: a storm shakes it, the fallen castle's opens, and the field waits for
  // it; once open it is not shaken again.
  g_Battle.round = 2;
  Run(1);
  EXPECT_EQ(field_->GateHalf(), 0) << "a new round alone does not move the gate";
  field_->PlayGate(1);
  Run(1);
  EXPECT_EQ(field_->GateHalf(), 1);
  g_Battle.siroLevel = 0;
  field_->PlayGate(2);
  Run(1);
  EXPECT_EQ(field_->GateHalf(), 2);
  field_->PlayGate(1);
  EXPECT_EQ(field_->GateHalf(), 2);
  EXPECT_TRUE(field_->IsActionPlaying());
  EXPECT_LT(Settle(), 2000);
  EXPECT_EQ(field_->GateHalf(), 2);
}

// On real GL: each placed unit's figure shows its side's colour above its lane cell, and the empty
// lane shows none.
TEST_F(KassenField3DTest, UnitsStandOnTheirLanesOnRealGl) {
  if (!StartGl()) GTEST_SKIP() << "no GL 3.3 context offscreen";
  PlaceArmies(2, 5, 4);  // the nearest lane stays empty
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  Run(2);
  field_->Draw();
  mgr_->SwapRenderQueues();
  ASSERT_TRUE(mgr_->RenderFrame());
  std::vector<uint8_t> px;
  ASSERT_TRUE(mgr_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px));
  if (const char* dump = std::getenv("V4_FIELD3D_DUMP")) {
    plat::Canvas c(1280, 720);
    c.pixels() = px;
    plat::WriteCanvasPng(dump, c, nullptr);
  }
  // Pixels of a side's colour around a screen point: side 0 bluish, side 1 reddish.
  auto sideColoured = [&](int side, float fx, float fy) {
    int n = 0;
    for (int y = static_cast<int>(fy) - 6; y <= static_cast<int>(fy) + 6; ++y)
      for (int x = static_cast<int>(fx) - 6; x <= static_cast<int>(fx) + 6; ++x) {
        if (x < 0 || y < 0 || x >= 1280 || y >= 720) continue;
        const uint8_t* p = &px[(static_cast<size_t>(y) * 1280 + x) * 4];
        const int r = p[0], g = p[1], b = p[2];
        n += side == 0 ? (b > r + 40 && b >= g) : (r > b + 40 && r > g + 40);
      }
    return n;
  };
  for (int side = 0; side < 2; ++side) {
    for (int lane = 0; lane < 4; ++lane) {
      const FieldPoint p = KassenFieldPosition(2, lane + 1, side == 0 ? 3 : 4, FieldPoint{0, 0});
      float x = 0, y = 0;
      ASSERT_TRUE(field_->ProjectToScreen(p.along, 45.0f, p.across, x, y));  // the torso
      EXPECT_GT(sideColoured(side, x, y), 20) << "side " << side << " lane " << lane << " at " << x << "," << y;
    }
    const FieldPoint empty = KassenFieldPosition(2, 5, side == 0 ? 3 : 4, FieldPoint{0, 0});
    float x = 0, y = 0;
    ASSERT_TRUE(field_->ProjectToScreen(empty.along, 10.0f, empty.across, x, y));
    EXPECT_EQ(sideColoured(side, x, y), 0) << "the empty lane of side " << side;
  }
}

// On real GL: from the overview camera (preset 2) the figures of neighbouring lanes stand apart,
// each drawn over none of the next lane's (same column, the nearest they come). Each figure's pixels
// are those a render with it alone changes. V4_FIELD3D_LANES_DUMP=<prefix> writes the view with
// every lane filled.
TEST_F(KassenField3DTest, NeighbouringLanesFiguresStandApartInTheOverviewOnRealGl) {
  if (!StartGl()) GTEST_SKIP() << "no GL 3.3 context offscreen";
  constexpr int kAllLanes = 9;
  const char* dump = std::getenv("V4_FIELD3D_LANES_DUMP");
  auto render = [&](int preset, int lane) {
    PlaceArmies(2, 5);
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < kBattleUnits; ++i) {
        if (lane == kAllLanes || (side == 0 && i == lane)) continue;
        ClearBattleUnit(g_Battle.sides[side].units[i]);
        g_Battle.slots[side][i] = BattleFieldSlot{255, 255, 0, 0};
      }
    ShowField(preset);
    const std::vector<uint8_t> px = DrawnField();
    if (lane == kAllLanes) {
      plat::Canvas c(1280, 720);
      c.pixels() = px;
      plat::WriteCanvasPng((std::string(dump) + std::to_string(preset) + ".png").c_str(), c, nullptr);
    }
    return px;
  };
  for (int preset : {2}) {
    if (dump) render(preset, kAllLanes);
    const std::vector<uint8_t> empty = render(preset, -1);
    ASSERT_EQ(empty.size(), 1280u * 720u * 4u);
    std::vector<std::vector<bool>> figure(5);
    for (int lane = 0; lane < 5; ++lane) {
      const std::vector<uint8_t> px = render(preset, lane);
      ASSERT_EQ(px.size(), empty.size());
      figure[lane].resize(1280 * 720);
      int n = 0;
      for (size_t i = 0; i < figure[lane].size(); ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(px[i * 4 + c] - empty[i * 4 + c]));
        n += figure[lane][i] = d > 24;
      }
      EXPECT_GT(n, 200) << "preset " << preset << ": the figure of lane " << lane + 1 << " shows";
    }
    for (int lane = 0; lane + 1 < 5; ++lane) {
      int both = 0;
      for (size_t i = 0; i < figure[lane].size(); ++i) both += figure[lane][i] && figure[lane + 1][i];
      EXPECT_EQ(both, 0) << "preset " << preset << ": pixels of lanes " << lane + 1 << " and " << lane + 2;
    }
  }
}

// On real GL: in the resting view of either overview toggle (presets 1 and 2: at the formation's
// choice and between orders) an acting unit, marked, in any lane of a field of any size and at
// either end of its lane, is drawn clear of every panel and button the battle screen shows around
// the field (the layout's rectangles, data/ui/gen/kassen_layout.py), its banner with it. Its pixels
// are those a render with it alone changes.
TEST_F(KassenField3DTest, TheRestingViewsKeepEveryActingUnitClearOfThePanelsOnRealGl) {
  if (!StartGl()) GTEST_SKIP() << "no GL 3.3 context offscreen";
  struct Rect {
    const char* what;
    int x, y, w, h;
  };
  std::vector<Rect> panels = {
      {"message line", 40, 20, 1200, 48},   {"order icons", 280, 70, 560, 62},    {"duel panel 1", 280, 124, 300, 110},
      {"duel panel 2", 600, 124, 300, 110}, {"presentation", 1080, 464, 160, 48}, {"overview", 1080, 522, 160, 48},
      {"browse", 1080, 580, 160, 48},       {"back", 1080, 640, 160, 48},         {"close-up", 900, 522, 160, 48}};
  for (int i = 0; i < 8; ++i) panels.push_back({"command button", 40 + (i % 4) * 210, 540 + (i / 4) * 64, 200, 56});
  for (int i = 0; i < 6; ++i) panels.push_back({"unit panel", 20, 110 + i * 62, 240, 56});
  for (int i = 0; i < 6; ++i) panels.push_back({"enemy's list", 900, 120 + i * 56, 360, 48});
  const char* dump = std::getenv("V4_FIELD3D_OVERVIEW_DUMP");
  // The field of the size with one unit (or none) in the lane and column, marked as the actor.
  auto render = [&](int preset, int size, int side, int lane, int column) {
    const int lanes = size == 0 ? 2 : size == 1 ? 3 : 5;
    PlaceArmies(size, lanes);
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < kBattleUnits; ++i) {
        if (s == side && i == lane) {
          g_Battle.slots[s][i].column = static_cast<uint8_t>(column);
          continue;
        }
        ClearBattleUnit(g_Battle.sides[s].units[i]);
        g_Battle.slots[s][i] = BattleFieldSlot{255, 255, 0, 0};
      }
    ShowField(preset, side, lane);
    return DrawnField();
  };
  for (int preset : {1, 2})
    for (int size = 0; size < 3; ++size) {
      const int lanes = size == 0 ? 2 : size == 1 ? 3 : 5;
      const std::vector<uint8_t> empty = render(preset, size, -1, 0, 0);
      ASSERT_EQ(empty.size(), 1280u * 720u * 4u);
      if (dump) {
        PlaceArmies(size, lanes);
        plat::Canvas c(1280, 720);
        ShowField(preset);
        c.pixels() = DrawnField();
        if (!c.pixels().empty())
          plat::WriteCanvasPng(
              (std::string(dump) + std::to_string(preset) + "_" + std::to_string(lanes) + ".png").c_str(), c, nullptr);
      }
      for (int side = 0; side < 2; ++side)
        for (int lane = 0; lane < lanes; ++lane)
          for (int column : {0, 7}) {
            const std::vector<uint8_t> px = render(preset, size, side, lane, column);
            ASSERT_EQ(px.size(), empty.size());
            int shown = 0;
            std::vector<std::string> under;
            for (int y = 0; y < 720; ++y)
              for (int x = 0; x < 1280; ++x) {
                const size_t i = (static_cast<size_t>(y) * 1280 + x) * 4;
                int d = 0;
                for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(px[i + c] - empty[i + c]));
                if (d <= 24) continue;
                ++shown;
                for (const Rect& r : panels)
                  if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h &&
                      std::find(under.begin(), under.end(), r.what) == under.end())
                    under.push_back(r.what);
              }
            SCOPED_TRACE(testing::Message() << "preset " << preset << ", " << lanes << " lanes, side " << side
                                            << ", lane " << lane + 1 << ", column " << column);
            EXPECT_GT(shown, 150) << "the unit shows";
            EXPECT_TRUE(under.empty()) << "under " << testing::PrintToString(under);
          }
    }
}

// On real GL: the close-up of a cell (the attack presentation's camera) shows the unit standing in
// it whole, its head inside the frame.
TEST_F(KassenField3DTest, TheCellCloseUpShowsTheWholeFigureOnRealGl) {
  if (!StartGl()) GTEST_SKIP() << "no GL 3.3 context offscreen";
  PlaceArmies(2, 5);
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < kBattleUnits; ++i) {
      if (side == 0 && i == 2) continue;
      ClearBattleUnit(g_Battle.sides[side].units[i]);
      g_Battle.slots[side][i] = BattleFieldSlot{255, 255, 0, 0};
    }
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  Run(2);
  field_->MoveCamera(13 + 2 * 8 + 3, 0);  // shown lane 3, column 3
  Run(1);
  field_->Draw();
  mgr_->SwapRenderQueues();
  ASSERT_TRUE(mgr_->RenderFrame());
  std::vector<uint8_t> px;
  ASSERT_TRUE(mgr_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px));
  if (const char* dump = std::getenv("V4_FIELD3D_CLOSEUP_DUMP")) {
    plat::Canvas c(1280, 720);
    c.pixels() = px;
    plat::WriteCanvasPng(dump, c, nullptr);
  }
  // The face's skin colour: present, and clear of the frame's top edge.
  int skin = 0, top = 720;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      const uint8_t* q = &px[(static_cast<size_t>(y) * 1280 + x) * 4];
      const int r = q[0], g = q[1], b = q[2];
      if (r > 180 && r > g + 15 && g > b + 15 && b > 90) {
        ++skin;
        top = std::min(top, y);
      }
    }
  EXPECT_GT(skin, 200) << "the face shows";
  EXPECT_GT(top, 20) << "the head stands inside the frame";
}

// On real GL: the burning castle of the siege stands beyond the defenders' end, with its fire.
TEST_F(KassenField3DTest, TheBurningCastleShowsOnRealGl) {
  if (!StartGl()) GTEST_SKIP() << "no GL 3.3 context offscreen";
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  g_Battle.fieldBattle = 0;
  g_Battle.siroLevel = 24;
  g_Battle.attackerSide = 0;
  g_Battle.siegeOrder = kOrderStorm;
  Run(1);
  g_Battle.siroLevel = 5;
  Run(3);
  ASSERT_TRUE(field_->CastleBurning());
  field_->Draw();
  mgr_->SwapRenderQueues();
  ASSERT_TRUE(mgr_->RenderFrame());
  std::vector<uint8_t> px;
  ASSERT_TRUE(mgr_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px));
  if (const char* dump = std::getenv("V4_FIELD3D_SIEGE_DUMP")) {
    plat::Canvas c(1280, 720);
    c.pixels() = px;
    plat::WriteCanvasPng(dump, c, nullptr);
  }
  // Fire colours (bright, red above blue) around the castle's middle, and none at the other end.
  auto fiery = [&](float along) {
    float fx = 0, fy = 0;
    if (!field_->ProjectToScreen(along, 200.0f, 2 * kLaneSpacing, fx, fy)) return -1;
    int n = 0;
    for (int y = static_cast<int>(fy) - 30; y <= static_cast<int>(fy) + 30; ++y)
      for (int x = static_cast<int>(fx) - 30; x <= static_cast<int>(fx) + 30; ++x) {
        if (x < 0 || y < 0 || x >= 1280 || y >= 720) continue;
        const uint8_t* p = &px[(static_cast<size_t>(y) * 1280 + x) * 4];
        n += p[0] > 200 && p[0] > p[2] + 80;
      }
    return n;
  };
  EXPECT_GT(fiery(field_->CastleAlong()), 100);
  EXPECT_EQ(fiery(2 * kColumnSpacing), 0);
}

// A skill with the cut-in flag plays the band with its two pictures (each only when it loads) and
// the unit's face; one without the flag restarts the unit's figure and asks for the panels.
TEST_F(KassenField3DTest, ASkillsCutinShowsItsPicturesOrRefreshesThePanels) {
  ASSERT_TRUE(StartNull());
  SkillTable[15].cutin = 1;  // skill 16: pictures 16_0 and 16_1 in the sample data
  SkillTable[16].cutin = 1;  // skill 17: the flag, but no pictures
  struct Case {
    int skill;
    bool cutin, pictures;
  };
  for (Case c : {Case{16, true, true}, Case{17, true, false}, Case{19, false, false}, Case{300, false, false}}) {
    PlaceArmies();
    field_ = std::make_unique<KassenField3D>(mgr_);
    field_->Setup(0, g_Battle, 1);
    Run(1);
    field_->PresentAction(g_Battle, 0, 2, 11, c.skill, 0, 0, 0);
    Run(1);
    EXPECT_EQ(field_->CutinPlaying(), c.cutin) << c.skill;
    EXPECT_EQ(field_->IsActionPlaying(), c.cutin) << c.skill;
    EXPECT_EQ(field_->CutinPictureShown(0), c.pictures) << c.skill;
    EXPECT_EQ(field_->CutinPictureShown(1), c.pictures) << c.skill;
    EXPECT_EQ(field_->CutinFaceShown(), c.cutin) << c.skill;
    EXPECT_EQ(field_->TakePanelRefresh(), !c.cutin) << c.skill;
    EXPECT_FALSE(field_->TakePanelRefresh()) << "asked once";
    if (c.cutin) {
      EXPECT_EQ(field_->CutinSkill(), c.skill);
    }
    // A click ends the cut-in and lets its pictures go.
    field_->Update(16, true);
    EXPECT_FALSE(field_->CutinPlaying());
    EXPECT_FALSE(field_->CutinPictureShown(0));
    EXPECT_FALSE(field_->CutinFaceShown());
  }
}

// A battle in rain plays the rain's loop while the field shows; it stops when the field is told
// to or goes. Other weather is silent.
TEST_F(KassenField3DTest, RainPlaysItsLoopUntilTheFieldGoes) {
  ASSERT_TRUE(StartNull());
  ASSERT_NE(InitSoundCapture(), nullptr);
  StartSoundStreams();
  for (int ch = 0; ch < kSoundChannelCount; ++ch) SetChannelVolumeLevel(ch, 4);
  SetSoundWindowActive(true);
  struct Case {
    int weather;
    bool rain;
  };
  for (Case c : {Case{0, false}, Case{2, false}, Case{1, true}}) {
    g_Battle.weather = static_cast<uint8_t>(c.weather);
    field_ = std::make_unique<KassenField3D>(mgr_);
    field_->Setup(0, g_Battle, 1);
    EXPECT_EQ(field_->RainPlaying(), c.rain) << c.weather;
    EXPECT_EQ(IsChannelPlaying(4), c.rain) << c.weather;
    field_.reset();
    EXPECT_FALSE(IsChannelPlaying(4)) << c.weather;
  }
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  ASSERT_TRUE(IsChannelPlaying(4));
  field_->StopAmbience();
  EXPECT_FALSE(IsChannelPlaying(4));
  EXPECT_FALSE(field_->RainPlaying());
  // The channel given to another sound since is left alone.
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  PlaySound(4, "Data\\slg_se\\slg_se009.voi", 1, 0, 0);
  field_.reset();
  EXPECT_TRUE(IsChannelPlaying(4));
  ReleaseSound();
}

// The free debug camera answers only in debug mode: Space turns it and its panel on, F1 moves to
// the next view over 300 ms, a drag turns it, Esc shows the cells' overlay.
TEST_F(KassenField3DTest, TheDebugCameraAnswersOnlyInDebugMode) {
  ASSERT_TRUE(StartNull());
  for (int i = 0; i < kBusyoCount && i < 16; ++i)
    std::snprintf(BusyoTable[i].name, sizeof BusyoTable[i].name, "g%d", i);
  g_Battle.slots[1][3] = BattleFieldSlot{255, 255, 0, 0};
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1);
  KassenField3D::DebugInput space;
  space.space = true;
  field_->DebugControl(space, false);
  EXPECT_FALSE(field_->FreeCameraOn()) << "not in debug mode";
  EXPECT_TRUE(field_->DebugPanelText().empty());
  field_->DebugControl(space, true);
  ASSERT_TRUE(field_->FreeCameraOn());
  Run(1);
  field_->DebugControl(KassenField3D::DebugInput{}, true);
  const std::string panel = field_->DebugPanelText();
  EXPECT_NE(panel.find("0 : g1"), std::string::npos) << panel;
  EXPECT_NE(panel.find("(x:3)"), std::string::npos) << panel;
  EXPECT_NE(panel.find("3 : ----"), std::string::npos) << "side 1's empty lane: " << panel;
  EXPECT_NE(panel.find("\x93\x78"), std::string::npos) << "the field of view in degrees";
  // A drag with the left button from (100, 100) to (150, 100) turns the view by 5 degrees.
  const float yaw = field_->FreeCamera().Key().yaw;
  KassenField3D::DebugInput drag;
  drag.left = true;
  drag.x = drag.y = 100;
  field_->DebugControl(drag, true);
  drag.x = 150;
  field_->DebugControl(drag, true);
  EXPECT_NEAR(field_->FreeCamera().Key().yaw, KassenFreeCamera::WrapYaw(yaw + 5.0f), 1e-3);
  // F1: the first view of the cycle, over 300 ms; the free camera rides along to it.
  KassenField3D::DebugInput f1;
  f1.f1 = true;
  field_->DebugControl(f1, true);
  EXPECT_EQ(field_->CameraPreset(), 1);
  EXPECT_TRUE(field_->IsActionPlaying());
  Run(30);
  EXPECT_FALSE(field_->IsActionPlaying());
  EXPECT_FLOAT_EQ(field_->FreeCamera().Key().yaw, field_->Camera().yaw);
  EXPECT_FLOAT_EQ(field_->FreeCamera().Key().distance, field_->Camera().distance);
  KassenField3D::DebugInput esc;
  esc.escape = true;
  field_->DebugControl(esc, true);
  EXPECT_TRUE(field_->DebugOverlayOn());
  field_->DebugControl(space, true);
  EXPECT_FALSE(field_->FreeCameraOn());
  EXPECT_TRUE(field_->DebugPanelText().empty());
  field_->DebugControl(esc, true);
  EXPECT_TRUE(field_->DebugOverlayOn()) << "Esc answers only with the free camera on";
  field_->DebugControl(f1, true);
  EXPECT_EQ(field_->CameraPreset(), 1) << "and so does F1";
  // Leaving debug mode puts everything away.
  field_->DebugControl(space, true);
  field_->DebugControl(KassenField3D::DebugInput{}, false);
  EXPECT_FALSE(field_->FreeCameraOn());
  EXPECT_FALSE(field_->DebugOverlayOn());
}

// On real GL: a skill's cut-in draws its name picture on the band (the sample picture of skill 16
// is its name in bright red); skill 17 has the flag but no pictures, so the band shows without it.
TEST_F(KassenField3DTest, TheCutinShowsTheSkillsPictureOnRealGl) {
  if (!StartGl()) GTEST_SKIP() << "no GL 3.3 context offscreen";
  SkillTable[15].cutin = 1;
  SkillTable[16].cutin = 1;
  auto brightRed = [&](int skill) {
    PlaceArmies();
    field_ = std::make_unique<KassenField3D>(mgr_);
    field_->Setup(0, g_Battle, 1);
    Run(1);
    field_->PresentAction(g_Battle, 0, 1, 11, skill, 0, 0, 0);
    Run(36);  // the band has opened and the pictures are fully in
    EXPECT_TRUE(field_->CutinPlaying()) << skill;
    field_->Draw();
    mgr_->SwapRenderQueues();
    EXPECT_TRUE(mgr_->RenderFrame());
    std::vector<uint8_t> px;
    EXPECT_TRUE(mgr_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px));
    int n = 0;
    for (int y = 290; y < 430; ++y)
      for (int x = 310; x < 730; ++x) {
        const uint8_t* p = &px[(static_cast<size_t>(y) * 1280 + x) * 4];
        n += p[0] > 200 && p[1] < 150 && p[2] < 120;
      }
    return n;
  };
  EXPECT_GT(brightRed(16), 500) << "the skill's name picture on the band";
  EXPECT_EQ(brightRed(17), 0) << "no picture: the band alone";
}

// On real GL, the weathers told apart: fog veils the field more the farther it lies (the units in
// front stand as in clear weather, the far hills and sky fade into grey) and nothing falls in it;
// rain falls (the ground under it changes from one moment to the next). Set V4_FIELD3D_FOG_DUMP to a
// path prefix to keep the frames.
TEST_F(KassenField3DTest, FogVeilsTheFarFieldAndRainFallsOnRealGl) {
  if (!StartGl()) GTEST_SKIP() << "no GL 3.3 context offscreen";
  auto grab = [&](const char* name) {
    field_->Draw();
    mgr_->SwapRenderQueues();
    EXPECT_TRUE(mgr_->RenderFrame());
    std::vector<uint8_t> px;
    EXPECT_TRUE(mgr_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px));
    if (const char* dump = std::getenv("V4_FIELD3D_FOG_DUMP")) {
      plat::Canvas c(1280, 720);
      c.pixels() = px;
      plat::WriteCanvasPng(std::string(dump) + name + ".png", c, nullptr);
    }
    return px;
  };
  // The frame of a weather after the units have walked in, and one 1.5 s later.
  struct Frames {
    std::vector<uint8_t> first, later;
  };
  auto frames = [&](int weather) {
    PlaceArmies(2, 5);
    g_Battle.weather = static_cast<uint8_t>(weather);
    field_ = std::make_unique<KassenField3D>(mgr_);
    field_->Setup(0, g_Battle, 1);
    Run(60);
    Frames f;
    const std::string name = std::to_string(weather);
    f.first = grab(name.c_str());
    Run(83);
    f.later = grab((name + "_later").c_str());
    return f;
  };
  const Frames clear = frames(0), rain = frames(1), fog = frames(2);
  // Mean difference of two frames, and the spread of one frame's brightness, over a screen box.
  auto difference = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(720, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(1280, x1); ++x, ++n)
        for (int c = 0; c < 3; ++c) {
          const size_t i = (static_cast<size_t>(y) * 1280 + x) * 4 + c;
          sum += std::abs(a[i] - b[i]) / 3.0;
        }
    return n ? sum / n : 0.0;
  };
  // Mean distance of a frame's pixels from the fog's pale grey over a screen box.
  auto fromGrey = [](const std::vector<uint8_t>& a, int x0, int y0, int x1, int y1) {
    const int grey[3] = {0xD8, 0xDC, 0xE0};
    double sum = 0;
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(720, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(1280, x1); ++x, ++n)
        for (int c = 0; c < 3; ++c) sum += std::abs(a[(static_cast<size_t>(y) * 1280 + x) * 4 + c] - grey[c]) / 3.0;
    return n ? sum / n : 0.0;
  };
  // The nearest lane's unit of side 0, and the hills beyond the field's far edge (a stretch of them
  // along the field's middle, wherever the view puts it).
  const FieldPoint near = KassenFieldPosition(2, 5, 3, FieldPoint{0, 0});
  float nx = 0, ny = 0, hl = 0, ht = 0, hr = 0, hb = 0;
  ASSERT_TRUE(field_->ProjectToScreen(near.along, 45.0f, near.across, nx, ny));
  ASSERT_TRUE(field_->ProjectToScreen(-553.7f - 744.0f, 220.0f, -1500.0f, hl, ht));
  ASSERT_TRUE(field_->ProjectToScreen(-553.7f + 744.0f, 20.0f, -1500.0f, hr, hb));
  const int ux0 = static_cast<int>(nx) - 10, uy0 = static_cast<int>(ny) - 10;
  const int ux1 = ux0 + 20, uy1 = uy0 + 20;
  const int hx0 = static_cast<int>(std::min(hl, hr)), hy0 = static_cast<int>(ht);
  const int hx1 = static_cast<int>(std::max(hl, hr)), hy1 = static_cast<int>(hb);
  EXPECT_LT(difference(fog.first, clear.first, ux0, uy0, ux1, uy1), 10.0) << "the nearest unit stands clear";
  EXPECT_GT(difference(fog.first, clear.first, hx0, hy0, hx1, hy1), 40.0) << "the hills fade";
  EXPECT_LT(fromGrey(fog.first, hx0, hy0, hx1, hy1), fromGrey(clear.first, hx0, hy0, hx1, hy1) * 0.5)
      << "into the fog's grey";
  // The ground of the field's lower half: nothing moves on it in clear weather or fog; rain falls.
  EXPECT_EQ(difference(clear.first, clear.later, 0, 400, 1280, 720), 0.0);
  EXPECT_EQ(difference(fog.first, fog.later, 0, 400, 1280, 720), 0.0) << "nothing falls in fog";
  EXPECT_GT(difference(rain.first, rain.later, 0, 400, 1280, 720), 0.05) << "rain falls";
}

// On real GL: every style of damage figure has a dark rim, so that the green ones read on the green
// field as well as the white and red: around the figure far more dark pixels than without it.
TEST_F(KassenField3DTest, DamageFiguresHaveADarkRimOnRealGl) {
  if (!StartGl()) GTEST_SKIP() << "no GL 3.3 context offscreen";
  auto darkAround = [&](int value, bool kindFlag, bool figure) {
    PlaceArmies(2, 5);
    field_ = std::make_unique<KassenField3D>(mgr_);
    field_->Setup(0, g_Battle, 1);
    Run(60);
    if (figure) field_->ShowDamage(0, 2, value, kindFlag, true);
    Run(1);
    field_->Draw();
    mgr_->SwapRenderQueues();
    EXPECT_TRUE(mgr_->RenderFrame());
    std::vector<uint8_t> px;
    EXPECT_TRUE(mgr_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px));
    // Around where the figure stands (over the unit's head), with or without it.
    const FieldPoint p = field_->PlacePoint(0, 2);
    float fx = 0, fy = 0;
    if (!field_->ProjectToScreen(p.along, kKassenBodyTop, p.across, fx, fy)) return -1;
    int n = 0;
    for (int y = static_cast<int>(fy) - 80; y < static_cast<int>(fy) + 10; ++y)
      for (int x = static_cast<int>(fx) - 80; x < static_cast<int>(fx) + 80; ++x) {
        if (x < 0 || y < 0 || x >= 1280 || y >= 720) continue;
        const uint8_t* q = &px[(static_cast<size_t>(y) * 1280 + x) * 4];
        n += 0.3 * q[0] + 0.59 * q[1] + 0.11 * q[2] < 40.0;
      }
    return n;
  };
  const int none = darkAround(0, false, false);
  ASSERT_GE(none, 0);
  struct Case {
    int value;
    bool kindFlag;
  };
  for (Case c : {Case{123, false}, Case{-123, false}, Case{123, true}, Case{-123, true}})
    EXPECT_GT(darkAround(c.value, c.kindFlag, true), none + 150) << c.value << " " << c.kindFlag;
}

// A damage figure is read over the screen's panels: drawn after every panel (here a plain grey board
// over the whole field, queued as the duel panels are), not under them; and the figures of all the
// lanes shown at once in the flat and the overview camera stand apart on the screen.
TEST_F(KassenField3DTest, DamageFiguresShowOverThePanelsAndApartOnRealGl) {
  if (!StartGl()) GTEST_SKIP() << "no GL 3.3 context offscreen";
  class Board : public CDGRendererBase {
   public:
    explicit Board(CDGManager* m) : CDGRendererBase(m) {}
    void Update(float) override {}
    void Draw(bool, bool, bool) override {
      plat::GfxDevice* dev = GetManager()->Device();
      GetManager()->ApplyCameraToDevice();
      dev->SetZEnable(false);
      dev->BindTexture(0);
      const uint32_t grey = 0xFF808080u;
      plat::ScreenVertex q[4] = {{0, 0, 0, 1, grey, 0, 0},
                                 {1280, 0, 0, 1, grey, 1, 0},
                                 {0, 720, 0, 1, grey, 0, 1},
                                 {1280, 720, 0, 1, grey, 1, 1}};
      dev->DrawScreenQuad(q);
    }
    float GetSortKey() override { return 100.0f; }
  };
  auto* board = new Board(mgr_);
  mgr_->RemoveRenderer(board);
  auto changed = [&](bool figure) {
    PlaceArmies(2, 5);
    field_ = std::make_unique<KassenField3D>(mgr_);
    field_->Setup(0, g_Battle, 1);
    Run(60);
    if (figure) field_->ShowDamage(0, 0, -123, false, true);
    Run(1);
    field_->Draw();
    board->Queue(true);
    mgr_->SwapRenderQueues();
    EXPECT_TRUE(mgr_->RenderFrame());
    std::vector<uint8_t> px;
    EXPECT_TRUE(mgr_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px));
    int n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4) n += px[i] != 0x80 || px[i + 1] != 0x80 || px[i + 2] != 0x80;
    return n;
  };
  EXPECT_EQ(changed(false), 0) << "the board covers the field";
  EXPECT_GT(changed(true), 300) << "lane 1's figure shows over the board";
  board->Release();
  for (int preset : {1, 2}) {
    PlaceArmies(2, 5);
    ShowField(preset);
    for (int side = 0; side < 2; ++side)
      for (int lane = 0; lane < 5; ++lane) field_->ShowDamage(side, lane, -(lane + 1) * 11, side == 1, true);
    Run(1);
    const std::vector<KassenFigureBox> boxes = field_->DamageFigureBoxes();
    EXPECT_EQ(boxes.size(), 10u) << "preset " << preset;
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = 0; j < i; ++j) {
        const KassenFigureBox &a = boxes[i], &b = boxes[j];
        const bool apart = a.x >= b.x + b.w || b.x >= a.x + a.w || a.y >= b.y + kKassenFigureHeight ||
                           b.y >= a.y + kKassenFigureHeight;
        EXPECT_TRUE(apart) << "preset " << preset << ": figures " << j << " and " << i;
      }
  }
}

// On real GL: every damage figure of an attack stands by the unit it belongs to, whole inside the
// window, in every view the battle shows it in: the attack presentation's close-up (with the
// overview camera on or off) and, with the presentation off, the resting view of either overview
// toggle; on fields of 2, 3 and 5 lanes, from every lane of either side, with a volley from afar, a
// charge (its cost at the actor) and a wing attack on the next lane. The unit's body is found in
// the drawn pixels: those a render of the unit alone under the same camera changes against the
// empty field. V4_FIELD3D_FIGURES_DUMP=<prefix> keeps each case's frame with its figures.
TEST_F(KassenField3DTest, DamageFiguresStandByTheirUnitsInEveryViewOnRealGl) {
  if (!StartGl()) GTEST_SKIP() << "no GL 3.3 context offscreen";
  const char* dump = std::getenv("V4_FIELD3D_FIGURES_DUMP");
  struct Box {
    int left = 1280, top = 720, right = -1, bottom = -1, pixels = 0;
  };
  auto frame = [&](KassenField3D& f) {
    f.Draw();
    mgr_->SwapRenderQueues();
    std::vector<uint8_t> px;
    if (!mgr_->RenderFrame() || !mgr_->Device()->ReadBackBuffer(plat::Rect{0, 0, 1280, 720}, &px)) px.clear();
    return px;
  };
  auto changed = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& empty) {
    Box b;
    if (a.size() != empty.size()) return b;
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 1280; ++x) {
        const size_t i = (static_cast<size_t>(y) * 1280 + x) * 4;
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[i + c] - empty[i + c]));
        if (d <= 24) continue;
        ++b.pixels;
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      }
    return b;
  };
  // The gap between a figure's box and a body's box (0 when they touch or overlap).
  auto gap = [](const KassenFigureBox& f, const Box& b) {
    const float dx = std::max({0.0f, b.left - (f.x + f.w), f.x - b.right});
    const float dy = std::max({0.0f, b.top - (f.y + kKassenFigureHeight), f.y - b.bottom});
    return std::max(dx, dy);
  };
  struct Attack {
    int kind;         // the port's action kind: 7 a volley, 8 a charge, 4 / 5 the wings
    int actorColumn;  // columns as side 0 counts them (7 - column when side 1 acts)
    int targetColumn;
  };
  int cases = 0;
  for (int size = 0; size < 3; ++size) {
    const int lanes = size == 0 ? 2 : size == 1 ? 3 : 5;
    for (uint32_t options : {1u, 1u | kPlcOverviewCamera, 1u | kPlcAttackPresentationOff,
                             1u | kPlcAttackPresentationOff | kPlcOverviewCamera})
      for (int side = 0; side < 2; ++side)
        for (int lane = 0; lane < lanes; ++lane) {
          const int facing = side == 0 ? 1 : -1;
          // A volley, a charge or a wing attack on the next lane (4 towards the side's facing where
          // that lane exists, else 5).
          Attack at{7, 1, 5};
          if ((lane + side) % 3 == 1) at = Attack{8, 3, 4};
          if ((lane + side) % 3 == 2) at = Attack{lane + facing >= 0 && lane + facing < lanes ? 4 : 5, 2, 4};
          const int targetLane = lane + (at.kind == 4 ? facing : at.kind == 5 ? -facing : 0);
          SCOPED_TRACE(testing::Message() << lanes << " lanes, options " << options << ", side " << side << " lane "
                                          << lane + 1 << ", kind " << at.kind << " on lane " << targetLane + 1);
          // The actor and its target alone on the field (each unit i stands in lane i).
          auto board = [&](bool actor, bool target) {
            PlaceArmies(size, lanes);
            for (int s = 0; s < 2; ++s)
              for (int i = 0; i < kBattleUnits; ++i) {
                const bool keep = (s == side && i == lane && actor) || (s != side && i == targetLane && target);
                if (!keep) {
                  ClearBattleUnit(g_Battle.sides[s].units[i]);
                  g_Battle.slots[s][i] = BattleFieldSlot{255, 255, 0, 0};
                  continue;
                }
                // Seen from the actor's side: side 1 counts its columns from the other end.
                const int column = s == side ? at.actorColumn : at.targetColumn;
                g_Battle.slots[s][i].column = static_cast<uint8_t>(side == 0 ? column : 7 - column);
              }
          };
          board(true, true);
          field_ = std::make_unique<KassenField3D>(mgr_);
          field_->Setup(0, g_Battle, options);
          Run(2);
          const bool charge = at.kind == 8;
          field_->PresentAction(g_Battle, side, lane, at.kind, 0, -12, -9, charge ? -3 : 0);
          // The volley routs its target: the rules take it off the field before the attack shows.
          const bool routs = at.kind == 7;
          if (routs) {
            g_Battle.sides[1 - side].units[targetLane].lane = kNoLane;
            g_Battle.slots[1 - side][targetLane] = BattleFieldSlot{255, 255, 10, 0};
          }
          // The figures as they first show: the target's soldiers, then its morale (and the
          // charge's cost at the actor).
          std::vector<std::pair<KassenFigureBox, bool>> shown;  // the box, whether the actor's
          KassenCameraKey key;
          for (int frames = 0, step = 0; frames < 2000 && field_->IsActionPlaying(); ++frames) {
            Run(1);
            if (field_->ActionStep() == step || field_->ActiveFigures() == 0) continue;
            step = field_->ActionStep();
            const std::vector<KassenFigureBox> boxes = field_->DamageFigureBoxes();
            if (step == 4) {
              ASSERT_EQ(boxes.size(), 1u);
              shown.push_back({boxes[0], false});
              key = field_->Camera();
            } else if (step == 5) {
              ASSERT_EQ(boxes.size(), charge ? 2u : 1u);
              for (size_t i = 0; i < boxes.size(); ++i) shown.push_back({boxes[i], charge && i == 0});
              if (dump) {
                plat::Canvas c(1280, 720);
                c.pixels() = frame(*field_);
                plat::WriteCanvasPng((std::string(dump) + std::to_string(lanes) + "_" + std::to_string(options) + "_" +
                                      std::to_string(side) + std::to_string(lane) + ".png")
                                         .c_str(),
                                     c, nullptr);
              }
            }
          }
          ASSERT_EQ(shown.size(), charge ? 3u : 2u) << "the figures showed";
          Run(1);
          EXPECT_EQ(field_->PlaceShown(1 - side, targetLane), !routs)
              << "a routed unit leaves once the attack is shown";
          // The bodies as drawn under that camera.
          auto drawn = [&](bool actor, bool target) {
            board(actor, target);
            KassenField3D f(mgr_);
            f.Setup(0, g_Battle, options);
            f.Sync(g_Battle);
            f.Update(16.667f, false);
            f.JumpCamera(key);
            return frame(f);
          };
          const std::vector<uint8_t> empty = drawn(false, false);
          const Box bodies[2] = {changed(drawn(true, false), empty), changed(drawn(false, true), empty)};
          for (const Box& b : bodies) ASSERT_GT(b.pixels, 150) << "the unit shows in the view";
          for (const auto& [box, atActor] : shown) {
            const Box& body = bodies[atActor ? 0 : 1];
            SCOPED_TRACE(testing::Message()
                         << (atActor ? "actor" : "target") << " body " << body.left << "," << body.top << "-"
                         << body.right << "," << body.bottom << ", figure " << box.x << "," << box.y << " w " << box.w);
            EXPECT_GE(box.x, 0.0f);
            EXPECT_GE(box.y, 0.0f);
            EXPECT_LE(box.x + box.w, 1280.0f);
            EXPECT_LE(box.y + kKassenFigureHeight, 720.0f);
            EXPECT_LE(gap(box, body), 24.0f) << "the figure stands next to its unit";
          }
          ++cases;
        }
  }
  EXPECT_EQ(cases, 4 * 2 * (2 + 3 + 5));
}

// Actions handed in while one plays wait their turn: none is dropped, each plays in order with its
// own actor, whichever side it belongs to.
TEST_F(KassenField3DTest, EveryActionHandedInPlaysInTurn) {
  ASSERT_TRUE(StartNull());
  field_ = std::make_unique<KassenField3D>(mgr_);
  field_->Setup(0, g_Battle, 1u | kPlcAttackPresentationOff);
  Run(1);
  const int actors[][2] = {{0, 0}, {1, 1}, {1, 2}, {0, 3}, {1, 4}, {0, 1}};
  for (const auto& a : actors) field_->PresentAction(g_Battle, a[0], a[1], 1, 0, -3, -2, 0);
  std::vector<std::pair<int, int>> played;
  for (int frames = 0; frames < 5000 && field_->IsActionPlaying(); ++frames) {
    Run(1);
    if (field_->ActionStep() == 2 || field_->ActionStep() == 3) {
      const KassenAttack& at = field_->CurrentAttack();
      if (played.empty() || played.back() != std::make_pair(at.side, at.actorUnit))
        played.emplace_back(at.side, at.actorUnit);
    }
  }
  EXPECT_FALSE(field_->IsActionPlaying());
  ASSERT_EQ(played.size(), std::size(actors));
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(played[i].first, actors[i][0]) << i;
    EXPECT_EQ(played[i].second, actors[i][1]) << i;
  }
}

// The sample set holds every voice line and effect the battle asks for, for every voice number a
// sample general can have (0..9).
TEST_F(KassenField3DTest, EveryBattleVoiceAndEffectExists) {
  // Decoded as the sound channels do: loose, or from its folder's pack.
  auto exists = [](const char* relative) {
    const std::string path = std::string(GetModuleDir()) + relative;
    std::vector<uint8_t> image;
    return LoadSoundPack(path.c_str(), 2, image) > 46;
  };
  for (int voice = 0; voice <= 9; ++voice)
    for (int line : {1, 8, 9, 10, 13, 14, 17, 19, 20, 21, 22}) {
      char path[64];
      FormatGeneralVoicePath(path, sizeof path, voice, line);
      EXPECT_TRUE(exists(path)) << path;
    }
  for (int effect : {8, 9, 10, 15, 16, 17, 18, 30, 31}) {
    char path[64];
    FormatSlgSePath(path, sizeof path, effect);
    EXPECT_TRUE(exists(path)) << path;
  }
}

// The sky's part below the cut lies behind the ground: from the eye of every preset view (and its
// close-up) over each field size, the sight line to any point of the sky's plane below the cut,
// across the sky's whole width, meets the level ground inside its rectangle before the sky.
TEST_F(KassenField3DTest, TheSkyLeftOutLiesBehindTheGroundFromEveryView) {
  ASSERT_TRUE(StartNull());
  const float skyAlong[2] = {-5200.0f, 4000.0f}, skyAcross = -2800.0f, skyBottom = -1500.0f;
  for (int size = 0; size < 3; ++size) {
    PlaceArmies(size, size == 2 ? 5 : size + 2);
    field_ = std::make_unique<KassenField3D>(mgr_);
    field_->Setup(0, g_Battle, 1);
    const float* ground = field_->Ground();
    ASSERT_NE(ground, nullptr) << "field size " << size;
    FieldPoint units[6] = {};
    // The presets, then the siege's views (by attacking side, overview camera and close-up).
    for (int preset = 1; preset <= 64; ++preset)
      for (bool closeUp : {false, true}) {
        KassenCameraKey key;
        if (preset > 60)
          key = KassenSiegeViewKey(size, (preset - 61) / 2, 5, (preset - 61) % 2, closeUp);
        else if (!KassenCameraPreset(preset, closeUp, size, units, key))
          continue;
        float eye[3];
        KassenCameraEye(key, eye);
        const float cut = KassenSkyCut(eye, ground);
        ASSERT_GE(cut, skyBottom);
        ASSERT_LE(cut, 0.0f);
        if (preset > 60) {
          // The siege's views: every sight line along the window's edges meets the ground or the
          // sky; none passes beside them into the void (the clear colour, a dark band at the edge).
          float fwd[3] = {key.target[0] - eye[0], key.target[1] - eye[1], key.target[2] - eye[2]};
          const float fl = std::sqrt(fwd[0] * fwd[0] + fwd[1] * fwd[1] + fwd[2] * fwd[2]);
          for (float& c : fwd) c /= fl;
          float right[3] = {fwd[2], 0, -fwd[0]};
          const float rl = std::sqrt(right[0] * right[0] + right[2] * right[2]);
          for (float& c : right) c /= rl;
          const float up[3] = {fwd[1] * right[2] - fwd[2] * right[1], fwd[2] * right[0] - fwd[0] * right[2],
                               fwd[0] * right[1] - fwd[1] * right[0]};
          const float t = std::tan(key.fov * 3.14159265f / 360.0f);
          for (int n = 0; n < 2 * (1280 + 720); n += 4) {
            const int sx = n < 1280 ? n : n < 2000 ? 1279 : n < 3280 ? n - 2000 : 0;
            const int sy = n < 1280 ? 0 : n < 2000 ? n - 1280 : n < 3280 ? 719 : n - 3280;
            const float vx = ((sx + 0.5f) / 640.0f - 1.0f) * t * 1280.0f / 720.0f,
                        vy = (1.0f - (sy + 0.5f) / 360.0f) * t;
            float d[3];
            for (int i = 0; i < 3; ++i) d[i] = fwd[i] + right[i] * vx + up[i] * vy;
            bool met = false;
            if (d[1] < 0) {
              const float g = -eye[1] / d[1], gx = eye[0] + g * d[0], gz = eye[2] + g * d[2];
              met = gx >= ground[0] && gx <= ground[2] && gz >= ground[1] && gz <= ground[3];
            }
            if (!met && d[2] < 0) {
              const float s = (skyAcross - eye[2]) / d[2], sxw = eye[0] + s * d[0], syw = eye[1] + s * d[1];
              met = sxw >= skyAlong[0] && sxw <= skyAlong[1] && syw >= cut && syw <= 2600.0f;
            }
            EXPECT_TRUE(met) << "size " << size << " siege view " << preset - 60 << " close-up " << closeUp << " pixel "
                             << sx << "," << sy;
          }
        }
        if (cut <= skyBottom) continue;  // the whole sky is drawn: nothing is left out
        for (int k = 0; k <= 16; ++k)
          for (int i = 0; i <= 40; ++i) {
            const float y = skyBottom + (cut - skyBottom) * static_cast<float>(k) / 16.0f;
            const float x = skyAlong[0] + (skyAlong[1] - skyAlong[0]) * static_cast<float>(i) / 40.0f;
            const float t = eye[1] / (eye[1] - y);
            const float hx = eye[0] + t * (x - eye[0]), hz = eye[2] + t * (skyAcross - eye[2]);
            EXPECT_TRUE(t > 0.0f && t < 1.0f && hx > ground[0] && hx < ground[2] && hz > ground[1] && hz < ground[3])
                << "size " << size << " preset " << preset << " close-up " << closeUp << " sky point " << x << "," << y
                << " (cut " << cut << ")";
          }
      }
  }
}

// The cut: none for an eye that is not above the ground; from an eye high over the field's near
// edge (the battle's usual view) most of the sky below the horizon goes.
TEST(KassenSkyCutTest, OnlyAnEyeAboveTheGroundCutsTheSky) {
  const float ground[4] = {-4053.7f, -2700.0f, 2946.3f, 2700.0f};
  struct Case {
    float eye[3];
    bool cut;
  } cases[] = {
      {{-553.7f, 1206.3f, 4492.4f}, true},   // the overview, behind the ground's near edge
      {{-553.7f, 600.0f, 1500.0f}, true},    // low over the lanes
      {{-553.7f, -10.0f, 1500.0f}, false},   // below the ground
      {{-4500.0f, 900.0f, 1500.0f}, false},  // beside it
      {{-553.7f, 900.0f, -2750.0f}, false},  // beyond its far edge
      {{-553.7f, 50.0f, 40000.0f}, false},   // so far and low that the lowest sky shows under it
  };
  for (const Case& c : cases) {
    const float y = KassenSkyCut(c.eye, ground);
    if (c.cut) {
      EXPECT_GT(y, -1400.0f) << c.eye[0] << "," << c.eye[1] << "," << c.eye[2];
      EXPECT_LE(y, 0.0f);
    } else {
      EXPECT_EQ(y, -1500.0f) << c.eye[0] << "," << c.eye[1] << "," << c.eye[2];
    }
  }
}

}  // namespace
