// The command dialogs on their built layouts (null device) and a small hand-made world: each opens
// through the strategy scene's OpenDialog for its dialog ids, answers the rules' selectors, and
// gives the depth bound back when it ends.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "screens/strategy/scene_info_detail.h"
#include "screens/strategy/scene_slg.h"
#include "screens/strategy/slg_cmd_dialogs.h"
#include "tests/screens/strategy/slg_layout_fixture.h"
#include "ui/menus/menu_mgr.h"
#include "ui/widgets/menu_button.h"
#include "ui/widgets/menu_list.h"
#include "world/commands/command_costs.h"
#include "world/record_lists.h"
#include "ui/widgets/menu_pbar.h"
#include "ui/widgets/menu_text.h"
#include "ui/widgets/menu_window_group.h"
#include "screens/strategy/slg_dialog_selectors.h"

namespace {

// Pairs a menu kind with the layout file that SetUp builds into a closed menu of that kind.
struct Layout {
  int kind;
  const char* file;
};
// Twelve layouts, and their kinds are exactly the kinds the first test expects its dialog ids to
// land on, so every id case finds a built menu.
constexpr Layout kLayouts[] = {{1, "Data\\layout\\slg_simple.lay"},   {2, "Data\\layout\\slg_chosyu.lay"},
                               {3, "Data\\layout\\slg_domei.lay"},    {4, "Data\\layout\\slg_hikinuki.lay"},
                               {5, "Data\\layout\\slg_idou.lay"},     {6, "Data\\layout\\slg_shutsujin.lay"},
                               {7, "Data\\layout\\slg_exp.lay"},      {15, "Data\\layout\\slg_event.lay"},
                               {10, "Data\\layout\\slg_item.lay"},    {11, "Data\\layout\\slg_sikan.lay"},
                               {13, "Data\\layout\\slg_infosei.lay"}, {16, "Data\\layout\\slg_ending.lay"}};

// Fixture: every layout is added to one strategy scene as a closed menu, then a small world is
// built. Each test opens dialogs on that scene and ends each one with ExpectFinished before
// opening the next.
class CmdDialogs : public SlgLayoutTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base set-up or in any layout load stops SetUp, so no test body runs
    // on a partly built scene.
    ASSERT_NO_FATAL_FAILURE(SlgLayoutTest::SetUp());
    for (const Layout& l : kLayouts) ASSERT_NO_FATAL_FAILURE(AddClosedMenu(scene_, l.kind, l.file));
    // The world is built only after all the menus exist.
    BuildWorld();
  }
  template <class D>
  D* Dialog(int kind) {
    // Gives nullptr when no menu of that kind was added or when the menu is of another class.
    return dynamic_cast<D*>(scene_.FindMenu(kind));
  }
  // Opens a dialog, checks the bound it raised, and returns it.
  template <class D>
  D* Open(int id, int a, int b, int c) {
    // a, b and c are the three values the dialog is opened with; their meaning depends on the id,
    // as the tests below show.
    return OpenOn<D>(scene_, id, a, b, c);
  }
  void ExpectFinished(int id) { ExpectFinishedOn(scene_, id); }
  // A null widget and a null text both read as "", so comparing with "" also covers a missing
  // label.
  static std::string TextOf(CVMenuText* t) { return t && t->Text() ? t->Text() : ""; }

  // Country 0 holds castle home_ and country 1 holds castle other_. Clans 0 and 1 are headed by
  // lord_ and rival_. home_ ends with four generals and other_ with two.
  void BuildWorld() {
    const int k0 = w_.Kuni("尾張");
    const int k1 = w_.Kuni("美濃");
    home_ = w_.Siro(k0, "清洲", 0);
    other_ = w_.Siro(k1, "稲葉山", 1);
    w_.Clan("織田");
    w_.Clan("斎藤");
    w_.Clan("空");
    lord_ = w_.Busyo("織田 信長", home_);
    // The three retainers bring home_ to four generals; the move test's stationed count of 4
    // relies on that.
    for (int i = 0; i < 3; ++i) w_.Busyo("家臣", home_);
    rival_ = w_.Busyo("斎藤 道三", other_);
    w_.Busyo("斎藤 家臣", other_);
    w_.Head(0, lord_);
    w_.Head(1, rival_);
    // This general is created with castle 0xFFFF, and clan 2 gets him as head only after Place().
    // The clan information test expects clan 2's button to be disabled.
    const int lone = w_.Busyo("空 殿", 0xFFFF);
    w_.Place();
    // A clan whose head is known but who has no generals left.
    w_.Head(2, lone);
    // Money 10 is the threshold in the reward bar test: a cost of 5 enables confirm and a cost of
    // 15 does not.
    DaimyoTable[0].money = 10;
    // Read back by the alliance test, where 12345 is shown as 1234.
    DaimyoTable[1].revenue = 12345;
    // Clan 0 is the player, so its button is the one the clan information test expects disabled as
    // the player's own.
    PlayerDaimyoId = 0;
  }

  WorldBuilder w_;
  // Castle and general indices, filled in by BuildWorld.
  int home_ = 0, other_ = 0, lord_ = 0, rival_ = 0;
  // Holds the closed menus SetUp adds; every dialog in these tests opens on it.
  CVSceneSLG scene_;
};

TEST_F(CmdDialogs, EveryDialogIdOpensItsDialogAndGivesTheBoundBack) {
  // The dialog ids that have their dialog here, with the menu kind each must land on.
  const struct {
    int id, kind;
  } cases[] = {{0, 1},  {2, 1}, {3, 1},  {4, 1},  {5, 1},   {6, 1},   {7, 2},   {14, 2},  {15, 2}, {10, 3},
               {11, 4}, {8, 5}, {13, 6}, {16, 7}, {12, 15}, {19, 10}, {20, 11}, {22, 13}, {23, 16}};
  // The bound is lowered to 2 before each open, so the later check that it is above 8 shows this
  // open raised it.
  for (const auto& c : cases) {
    GetMenuMgr().SetDepthBound(2);
    ASSERT_TRUE(scene_.OpenDialog(c.id, home_, other_, 0)) << c.id;
    // Several ids share a menu kind (ids 0 and 2 to 6 all land on kind 1), so the dialog id is
    // checked as well.
    EXPECT_EQ(scene_.DialogMenu(), scene_.FindMenu(c.kind)) << c.id;
    EXPECT_EQ(scene_.DialogMenu()->GetDialogId(), c.id);
    EXPECT_GT(GetMenuMgr().GetDepthBound(), 8) << c.id;
    ExpectFinished(c.id);
  }
  // No open may have raised a message box; if one did, the first title is printed.
  EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes.front().title);
}

// Every scroll bar and value bar under a widget (the widget included).
void CollectBars(CVMenuBase* w, std::vector<CVMenuBase*>& out) {
  // The walk is depth first and includes w itself, so a bar passed directly is collected too.
  if (!w) return;
  if (dynamic_cast<CVMenuSBar*>(w) || dynamic_cast<CVMenuPBar*>(w)) out.push_back(w);
  ForEachChild(w, [&](CVMenuBase* c) { CollectBars(c, out); });
}

// A bar takes the wheel, its buttons and its track only at or above the depth bound its dialog
// raises: every bar of every dialog lies there, or its list could never be scrolled.
TEST_F(CmdDialogs, EveryScrollAndValueBarLiesAboveTheBoundItsDialogRaises) {
  // This list covers at least one id per menu kind. Ids 3, 4, 6, 14 and 15 are left out because
  // they land on kinds 1 and 2, which are already covered.
  const int ids[] = {0, 2, 5, 7, 10, 11, 8, 13, 16, 12, 19, 20, 22, 23};
  for (int id : ids) {
    CVMenuBase* d = OpenOn<CVMenuSLG_CmdBase>(scene_, id, home_, other_, 0);
    ASSERT_NE(d, nullptr) << id;
    // World transforms are brought up to date before GetWorldZ is read; otherwise the Z values
    // could be stale.
    d->UpdateTransform(true);
    std::vector<CVMenuBase*> bars;
    CollectBars(d, bars);
    for (CVMenuBase* b : bars)
      EXPECT_GE(b->GetWorldZ(), static_cast<float>(GetMenuMgr().GetDepthBound())) << "dialog " << id;
    ExpectFinished(id);
  }
}

// Every text under a widget.
std::string AllTexts(CVMenuBase* w) {
  // Each text is followed by "|". Searching for "label|" then matches a text that ends in the
  // label, and "|label" matches a text that starts with it after an earlier text.
  std::string out;
  if (!w) return out;
  if (auto* t = dynamic_cast<CVMenuText*>(w)) out += std::string(t->Text() ? t->Text() : "") + "|";
  ForEachChild(w, [&](CVMenuBase* c) { out += AllTexts(c); });
  return out;
}

// The numbers of the dialogs say what they are: command points and money where a command costs
// them (never "数量 0" or "一 1 / 二 20"; the move's were shown as "兵 1 鉄砲 5", the poaching's CP as
// its "費用"), and the poaching rows' soldiers and guns.
TEST_F(CmdDialogs, EveryDialogNamesTheNumbersItShows) {
  // labels must each end some text; wrong adds texts that must not start any text of that dialog.
  const struct {
    int id;
    std::vector<const char*> labels, wrong;
  } cases[] = {{2, {"ＣＰ", "費用"}, {}},
               {0, {"ＣＰ", "費用"}, {}},
               {7, {"ＣＰ", "費用"}, {}},
               {14, {"ＣＰ", "費用"}, {}},
               {15, {"ＣＰ", "費用"}, {}},
               {22, {"ＣＰ", "残り", "費用"}, {}},
               {8, {"ＣＰ", "費用"}, {"兵|", "鉄砲|"}},
               {11, {"兵", "鉄砲", "ＣＰ", "費用"}, {"成功率|"}}};
  for (const auto& c : cases) {
    CVMenuBase* d = OpenOn<CVMenuSLG_CmdBase>(scene_, c.id, home_, other_, 0);
    ASSERT_NE(d, nullptr) << c.id;
    const std::string texts = AllTexts(d);
    for (const char* l : c.labels) EXPECT_NE(texts.find(std::string(l) + "|"), std::string::npos) << c.id << " " << l;
    // These are forbidden in every dialog, on top of each case's own list.
    std::vector<const char*> wrong = {"数量|", "一|", "二|", "兵力|", "国数|"};
    wrong.insert(wrong.end(), c.wrong.begin(), c.wrong.end());
    for (const char* w : wrong) EXPECT_EQ(texts.find(std::string("|") + w), std::string::npos) << c.id << " " << w;
    ExpectFinished(c.id);
  }
}

TEST_F(CmdDialogs, RewardBarChecksTheCostAsTheValueSteps) {
  // The existing comment marks this as bar group 0; the selectors below seed it before any step.
  auto* d = Open<CVMenuSLG_simple>(slgdlg::kReward, 0, 0, 0);  // group 0
  ASSERT_NE(d, nullptr);
  // With value 1 the second number reads 5, which is below the money 10, so confirm is enabled. At
  // value 2 it reads 15 and confirm is disabled.
  scene_.SetDialogValues(slgdlg::bar::kFirstNumber, 0);
  scene_.SetDialogValues(slgdlg::bar::kSecondNumber, 5);
  scene_.SetDialogValues(slgdlg::bar::kMaximum, 2);
  scene_.SetDialogValues(slgdlg::bar::kValue, 1);
  scene_.SetDialogValues(slgdlg::bar::kMinimum, 1);
  EXPECT_EQ(d->Number(1)->shownValue, 5);
  EXPECT_TRUE(d->Confirm()->TestFlag(kWfEnabled)) << "cost 5 is below the money 10";
  d->Bar()->value = 2;  // the player steps the bar up
  // Update is where the dialog takes the bar's value into its answer and recomputes the cost.
  d->Update(0, 0, 0);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::bar::kValue), 2);
  EXPECT_EQ(d->Number(1)->shownValue, 15);
  EXPECT_FALSE(d->Confirm()->TestFlag(kWfEnabled)) << "cost 15 is not below the money 10";
  // Value 7 is over the maximum 2, and the answer still reads 2.
  d->Bar()->value = 7;  // never beyond the maximum
  d->Update(0, 0, 0);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::bar::kValue), 2);
  // After the lock, the answer keeps its last value.
  scene_.SetDialogValues(slgdlg::bar::kLock, 0);  // locked: the answer stays
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::bar::kValue), 2);
  // Result slot 0 stays 0 because nothing was confirmed.
  EXPECT_EQ(scene_.GetDialogResult(0), 0);
  ExpectFinished(2);
}

// The castle-works bar (group 5) enables its confirm only while the clan pays the works the chosen
// levels cost under the general it was opened for: the price the command charges, exactly enough
// money included. A general outside the table never passes.
TEST_F(CmdDialogs, CastleWorksBarConfirmsOnlyWhatTheClanCanPay) {
  const uint16_t lord = static_cast<uint16_t>(lord_);
  // The one-level and two-level prices under lord_ serve as exact thresholds in the cases below.
  const int one = SiroWorkCost(lord, 1), two = SiroWorkCost(lord, 2);
  ASSERT_LT(one, two);
  // Exactly the price passes, one less fails and a surplus passes. Zero levels fails even with
  // money. General 0xFFFF fails even with 60000. Zero money fails.
  const struct {
    int money, general, levels;
    bool enabled;
  } cases[] = {{two, lord_, 2, true},     {two - 1, lord_, 2, false}, {two + 50, lord_, 2, true},
               {one, lord_, 1, true},     {one - 1, lord_, 1, false}, {one, lord_, 0, false},
               {60000, 0xFFFF, 1, false}, {0, lord_, 1, false}};
  for (const auto& c : cases) {
    // Money is set before the open, so the check made when the dialog opens sees it.
    DaimyoTable[0].money = c.money;
    auto* d = Open<CVMenuSLG_simple>(slgdlg::kWorkLevels, c.general, 0, 0);
    ASSERT_NE(d, nullptr);
    scene_.SetDialogValues(slgdlg::bar::kMaximum, 5);
    scene_.SetDialogValues(slgdlg::bar::kValue, c.levels);
    EXPECT_EQ(d->Confirm()->TestFlag(kWfEnabled), c.enabled)
        << "money " << c.money << " general " << c.general << " levels " << c.levels;
    ExpectFinished(slgdlg::kWorkLevels);
  }
  // The player steps the bar: the check follows the chosen levels.
  DaimyoTable[0].money = one;
  // With money equal to the one-level price, one level passes; stepping the bar to two must
  // disable confirm.
  auto* d = Open<CVMenuSLG_simple>(slgdlg::kWorkLevels, lord_, 0, 0);
  scene_.SetDialogValues(slgdlg::bar::kMaximum, 5);
  scene_.SetDialogValues(slgdlg::bar::kValue, 1);
  EXPECT_TRUE(d->Confirm()->TestFlag(kWfEnabled));
  d->Bar()->value = 2;
  // Only Update makes the dialog notice the bar's new value.
  d->Update(0, 0, 0);
  EXPECT_FALSE(d->Confirm()->TestFlag(kWfEnabled));
  ExpectFinished(slgdlg::kWorkLevels);
}

TEST_F(CmdDialogs, RecruitBarLimitPinsOrFreesTheSteps) {
  auto* d = Open<CVMenuSLG_simple>(slgdlg::kNumber, 0, 0, 0);  // group 3
  ASSERT_NE(d, nullptr);
  // The recruit bar cannot go below 1.
  EXPECT_EQ(d->Bar()->minimum, 1);
  EXPECT_TRUE(d->InnerPanel()->IsShown());
  scene_.SetDialogValues(slgdlg::bar::kMaximum, 30);
  scene_.SetDialogValues(slgdlg::bar::kValue, 10);
  // 10 units are shown as 1000 men, that is, 100 men per unit.
  EXPECT_EQ(d->Number(2)->shownValue, 1000) << "ten units of soldiers read as 1000 men";
  // Limit 14 against maximum 30 pins the bar: value and maximum become 1 and both steps are
  // disabled. Limit 15 frees it, and the value reads 30.
  scene_.SetDialogValues(slgdlg::bar::kLimit, 14);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::bar::kValue), 1);
  EXPECT_EQ(d->Bar()->maximum, 1);
  EXPECT_FALSE(d->StepButton(0)->TestFlag(kWfEnabled));
  EXPECT_FALSE(d->StepButton(1)->TestFlag(kWfEnabled));
  // The maximum is set again because pinning left it at 1.
  scene_.SetDialogValues(slgdlg::bar::kMaximum, 30);
  scene_.SetDialogValues(slgdlg::bar::kLimit, 15);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::bar::kValue), 30);
  EXPECT_TRUE(d->StepButton(0)->TestFlag(kWfEnabled));
  ExpectFinished(0);
  // Flood control (group 1): the value is only watched, the steps are hidden and the bar glides.
  d = Open<CVMenuSLG_simple>(slgdlg::kFlood, 0, 0, 0);
  EXPECT_FALSE(d->StepButton(0)->IsShown());
  scene_.SetDialogValues(slgdlg::bar::kMaximum, 100);
  // With maximum 100, a glide to 40 starts a glide whose target is 40; the bar's value is not
  // checked here.
  scene_.SetDialogValues(slgdlg::bar::kGlideTo, 40);
  EXPECT_TRUE(d->Bar()->IsGliding());
  EXPECT_EQ(d->Bar()->target, 40);
  ExpectFinished(5);
}

// Soldiers and guns read in men wherever a dialog shows them, as the map's list and the clan panel
// do: the poaching rows (they read 兵 4 beside the lists' 400), and the amount chosen for recruits
// and guns (labelled with what it counts); the castle works still choose levels.
TEST_F(CmdDialogs, SoldiersAndGunsReadInMen) {
  // The dialog is opened on other_'s country, where the clan-1 generals are candidates.
  auto* p = Open<CVMenuSLG_hikinuki>(slgdlg::kPoach, 0, SiroTable[other_].kuni, 0);
  ASSERT_NE(p, nullptr);
  ASSERT_GE(p->List().Count(), 1);
  const int g = p->List().At(0);
  // The dialog is closed before soldiers and guns are changed, so the reopened list reads the new
  // figures.
  ExpectFinished(slgdlg::kPoach);
  // 12 and 3 units must read as 1200 and 300 men.
  BusyoTable[g].soldiers = 12;
  BusyoTable[g].guns = 3;
  p = Open<CVMenuSLG_hikinuki>(slgdlg::kPoach, 0, SiroTable[other_].kuni, 0);
  int row = -1;
  // Only the first three rows are searched, matching the three rows the dialog has widgets for.
  for (int i = 0; i < 3 && i < p->List().Count(); ++i)
    if (p->List().At(i) == g) row = i;
  ASSERT_GE(row, 0) << "the candidate is listed";
  // Each row's sprite 0 holds two value groups: group 0 is soldiers and group 1 is guns.
  CVMenuBase* inner = p->Row(row)->FindChild(kWidgetSprite, 0);
  auto* soldiers = dynamic_cast<CVMenuWindowGroup*>(inner->FindChild(kWidgetGroup, 0));
  auto* guns = dynamic_cast<CVMenuWindowGroup*>(inner->FindChild(kWidgetGroup, 1));
  ASSERT_NE(soldiers, nullptr);
  ASSERT_NE(guns, nullptr);
  EXPECT_EQ(soldiers->shownValue, 1200);
  EXPECT_EQ(guns->shownValue, 300);
  int digits = 0;
  // Each child of the soldier group counts as one digit; at least four are needed for 5000.
  ForEachChild(soldiers, [&](CVMenuBase*) { ++digits; });
  EXPECT_GE(digits, 4) << "room for 5000 men";
  ExpectFinished(slgdlg::kPoach);
  const struct {
    int id;
    const char* label;
    int shown;  // for 7 chosen
  } cases[] = {{slgdlg::kNumber, "兵", 700}, {slgdlg::kGuns, "鉄砲", 700}, {slgdlg::kWorkLevels, "選択", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto* d = Open<CVMenuSLG_simple>(c.id, lord_, 0, 0);
    ASSERT_NE(d, nullptr);
    scene_.SetDialogValues(slgdlg::bar::kMaximum, 10);
    scene_.SetDialogValues(slgdlg::bar::kValue, 7);
    EXPECT_EQ(d->Number(2)->shownValue, c.shown);
    EXPECT_EQ(TextOf(dynamic_cast<CVMenuText*>(d->InnerPanel()->FindChild(kWidgetText, 0))), c.label);
    // The scaling affects only the display; the dialog's answer keeps the chosen units.
    EXPECT_EQ(scene_.GetDialogResult(slgdlg::bar::kValue), 7) << "the answer stays in units";
    ExpectFinished(c.id);
  }
}

TEST_F(CmdDialogs, ConfirmationShowsItsThreeNumbers) {
  // The three open values appear as numbers 0, 1 and 2 in order.
  auto* d = Open<CVMenuSLG_chosyu>(slgdlg::kLevy, 2, 30, 400);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Number(0)->shownValue, 2);
  EXPECT_EQ(d->Number(1)->shownValue, 30);
  EXPECT_EQ(d->Number(2)->shownValue, 400);
  // A later selector updates number 1 while the dialog is open.
  scene_.SetDialogValues(slgdlg::confirm::kSecondNumber, 31);
  EXPECT_EQ(d->Number(1)->shownValue, 31);
  EXPECT_EQ(scene_.GetDialogResult(3), 0);
  ExpectFinished(7);
}

TEST_F(CmdDialogs, AllianceShowsTheOtherClan) {
  // The third value, lord_, becomes text 0; clan 255 leaves the clan name empty until a clan is
  // set.
  auto* d = Open<CVMenuSLG_domei>(slgdlg::kAlliance, 60, 100, lord_);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(TextOf(d->Text(1)), "") << "clan 255 is no clan";
  // Selecting clan 1 fills its name and its head rival_, and shows revenue 12345 divided by 10,
  // giving 1234.
  scene_.SetDialogValues(slgdlg::alliance::kClan, 1);
  EXPECT_EQ(d->Number(2)->shownValue, 1234) << "12345 koku shows as 1234";
  EXPECT_EQ(TextOf(d->Text(1)), GetDaimyoName(1, true));
  EXPECT_EQ(TextOf(d->Text(3)), GetBusyoName(static_cast<uint32_t>(rival_)));
  EXPECT_EQ(TextOf(d->Text(0)), GetBusyoName(static_cast<uint32_t>(lord_)));
  // Result 0 reads -1 until an answer is given.
  EXPECT_EQ(scene_.GetDialogResult(0), -1);
  ExpectFinished(10);
}

TEST_F(CmdDialogs, PoachingListsSelectsAndPlaysItsProgressInOrder) {
  // Nobody to poach in the player's own country.
  auto* d = Open<CVMenuSLG_hikinuki>(slgdlg::kPoach, 0, SiroTable[home_].kuni, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::poach::kCount), 0);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::poach::kChosen), 0xFFFF);
  // An Update is needed before the empty row is hidden.
  d->Update(0, 0, 0);
  EXPECT_FALSE(d->Row(0)->IsShown()) << "no candidate, no row";
  ExpectFinished(11);
  d = Open<CVMenuSLG_hikinuki>(slgdlg::kPoach, 0, SiroTable[other_].kuni, 0);
  const int n = scene_.GetDialogResult(slgdlg::poach::kCount);
  ASSERT_GE(n, 1);
  EXPECT_TRUE(d->Row(0)->IsShown());
  // Row 2 is shown only when there are at least three candidates.
  EXPECT_EQ(d->Row(2)->IsShown(), n >= 3);
  // Decided id 2100 picks row 0, so the chosen value becomes List().At(0).
  d->decidedId = 2100;
  d->Update(0, 0, 0);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::poach::kChosen), d->List().At(0));
  // Picking the same row again keeps the choice rather than clearing it.
  d->decidedId = 2100;  // the same row again changes nothing
  d->Update(0, 0, 0);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::poach::kChosen), d->List().At(0));
  // The decided id is cleared so that later Updates do not pick again.
  d->decidedId = -1;
  // Targets 30, 60 and 100 are queued on a gauge of maximum 100, and the start selector plays
  // them.
  scene_.SetDialogValues(slgdlg::poach::kGaugeMaximum, 100);
  for (int v : {30, 60, 100}) scene_.SetDialogValues(slgdlg::poach::kGaugeTarget, v);
  scene_.SetDialogValues(slgdlg::poach::kGaugeStart, 0);
  std::vector<int> seen;
  // Each frame that glides records its target and finishes the glide so the next target can start.
  // The loop stops when the done flag is set, or after 10 frames.
  for (int frame = 0; frame < 10 && scene_.GetDialogResult(slgdlg::poach::kGaugeDone) == 0; ++frame) {
    d->Update(0, 0, 0);
    if (d->Bar()->IsGliding()) {
      seen.push_back(d->Bar()->target);
      d->Bar()->FinishGlide();
    }
  }
  // The targets play in the order they were queued, the done flag reads 1, and the bar ends on the
  // last target.
  EXPECT_EQ(seen, (std::vector<int>{30, 60, 100}));
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::poach::kGaugeDone), 1);
  EXPECT_EQ(d->Bar()->value, 100);
  ExpectFinished(11);
}

TEST_F(CmdDialogs, MarchAndMoveShowTheirSides) {
  auto* m = Open<CVMenuSLG_shutsujin>(slgdlg::kMarch, home_, other_, 0);
  ASSERT_NE(m, nullptr);
  // Generals 1 to 3 are added; nothing is drawn until the refresh selector.
  for (int b = 1; b <= 3; ++b) scene_.SetDialogValues(slgdlg::march::kAddGeneral, b);
  scene_.SetDialogValues(slgdlg::march::kFirstNumber, 25);
  scene_.SetDialogValues(slgdlg::march::kRefresh, 0);
  // The target side is frame window child 1, then its window 0; the faces are in that side's
  // window 0.
  CVMenuBase* side = m->GetFrameWindow()->FindChild(kWidgetWindow, 1)->FindChild(kWidgetWindow, 0);
  CVMenuBase* faces = side->FindChild(kWidgetWindow, 0);
  int shown = 0, total = 0;
  // The loop runs until FindChild returns null: eight face sprites exist, and three are shown for
  // three generals.
  for (int i = 0; CVMenuBase* f = faces->FindChild(kWidgetSprite, i); ++i, ++total) shown += f->IsShown();
  EXPECT_EQ(total, 8);
  EXPECT_EQ(shown, 3);
  // Text 1 of the side names the target castle.
  EXPECT_EQ(TextOf(dynamic_cast<CVMenuText*>(side->FindChild(kWidgetText, 1))), GetSiroName(other_, true));
  ExpectFinished(13);
  // A target past the castle table leaves the widgets as they were.
  m = Open<CVMenuSLG_shutsujin>(slgdlg::kMarch, home_, 512, 0);
  scene_.SetDialogValues(slgdlg::march::kRefresh, 0);
  EXPECT_EQ(TextOf(dynamic_cast<CVMenuText*>(side->FindChild(kWidgetText, 1))), GetSiroName(other_, true));
  ExpectFinished(13);
  // Moving from no castle yet: "---" and "居城"; the destination lists who is already there.
  auto* d = Open<CVMenuSLG_idou>(slgdlg::kMove, CVMenuSLG_shutsujin::kNoCastle, home_, 0);
  ASSERT_NE(d, nullptr);
  // Adding rival_ does not change the destination's count: Stationed reflects who is already in
  // home_.
  scene_.SetDialogValues(slgdlg::march::kAddGeneral, rival_);
  scene_.SetDialogValues(slgdlg::march::kRefresh, 0);
  CVMenuBase* sides = d->GetFrameWindow()->FindChild(kWidgetWindow, 1);
  CVMenuBase* src = sides->FindChild(kWidgetWindow, 0);
  CVMenuBase* dst = sides->FindChild(kWidgetWindow, 1);
  EXPECT_EQ(TextOf(dynamic_cast<CVMenuText*>(src->FindChild(kWidgetText, 0))), "---");
  EXPECT_EQ(TextOf(dynamic_cast<CVMenuText*>(src->FindChild(kWidgetText, 1))), "居城");
  // Four, meaning lord_ and his three retainers at home_.
  EXPECT_EQ(d->Stationed().Count(), 4);
  int there = 0;
  for (int i = 0; CVMenuBase* f = dst->FindChild(kWidgetWindow, 0)->FindChild(kWidgetSprite, i); ++i)
    there += f->IsShown();
  EXPECT_EQ(there, 4);
  ExpectFinished(8);
}

TEST_F(CmdDialogs, ItemAndAppearedGeneralHideForIdsOutsideTheirTables) {
  // Only item ids 0, 129 and 5 are opened below; the panel is expected only for 5.
  SetFieldString(ItemTable[4].name, sizeof ItemTable[4].name, "名刀");
  ItemTable[4].cls = 2;
  for (int item : {0, 129, 5}) {
    auto* d = Open<CVMenuSLG_item>(slgdlg::kItem, item, 0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ItemPanel()->IsShown(), item == 5) << item;
    ExpectFinished(19);
  }
  // Ids -1 and 2000 hide the face; only lord_ shows it.
  for (int busyo : {-1, 2000, lord_}) {
    auto* d = Open<CVMenuSLG_sikan>(slgdlg::kNewGeneral, busyo, 0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Face()->IsShown(), busyo == lord_) << busyo;
    ExpectFinished(20);
  }
}

TEST_F(CmdDialogs, EndingPageTakesAtMostThreeClicks) {
  // Opened with 5, there is no page, and a click leaves the finished result at -1.
  auto* d = Open<CVMenuSLG_ending>(slgdlg::kEnding, 5, 0, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->CurrentPage(), nullptr);
  d->Update(0, 0, 1);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::ending::kFinished), -1);
  ExpectFinished(23);
  d = Open<CVMenuSLG_ending>(slgdlg::kEnding, 0, 0, 0);
  // Opened with 0, a page is shown straight away.
  ASSERT_NE(d->CurrentPage(), nullptr);
  EXPECT_TRUE(d->CurrentPage()->IsShown());
  CVMenuBase* other = d->GetFrameWindow()->FindChild(kWidgetWindow, 1);
  ASSERT_NE(other, nullptr);
  // After one Update, the other page window and its text are hidden.
  d->Update(0, 0, 0);
  EXPECT_FALSE(other->IsShown()) << "one page at a time";
  EXPECT_FALSE(other->FindChild(kWidgetText, 0)->IsShown());
  int clicks = 0;
  // Up to five clicks are tried until finished reads 1; at most three may be needed.
  while (scene_.GetDialogResult(slgdlg::ending::kFinished) != 1 && clicks < 5) {
    d->Update(0, 0, 1);
    ++clicks;
  }
  EXPECT_LE(clicks, 3);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::ending::kFinished), 1);
  ExpectFinished(23);
}

TEST_F(CmdDialogs, ClanInformationPicksOnlyOtherLivingClansAndClosesWhenItEnds) {
  auto* d = Open<CVMenuSLG_InfoSei>(slgdlg::kClanInfo, 0, 0, 0);
  ASSERT_NE(d, nullptr);
  // The buttons sit at or above the bound, so they take input.
  EXPECT_GE(d->ClanButton(1)->GetWorldZ(), GetMenuMgr().GetDepthBound()) << "its buttons take input";
  EXPECT_FALSE(d->ClanButton(0)->TestFlag(kWfEnabled)) << "the player's own clan";
  EXPECT_TRUE(d->ClanButton(1)->TestFlag(kWfEnabled));
  EXPECT_FALSE(d->ClanButton(2)->TestFlag(kWfEnabled)) << "a clan without generals";
  EXPECT_FALSE(d->ClanButton(3)->IsShown()) << "no clan in that slot";
  // Bit 8 in clan 1's turn flags disables its button on refill; the bit is cleared again before
  // the pick.
  DaimyoTable[1].turnFlags |= 8;
  d->FillClanButtons();
  EXPECT_FALSE(d->ClanButton(1)->TestFlag(kWfEnabled));
  DaimyoTable[1].turnFlags &= ~8;
  d->FillClanButtons();
  // Before this Update ends the opening, a decided id is not taken.
  d->Update(0, 0, 0);  // the opening (no animation here) ends and input opens
  // Decided id 3001 picks clan 1, as the chosen result shows.
  d->decidedId = 3001;
  d->Update(0, 0, 0);
  d->decidedId = -1;
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::clan_info::kChosen), 1);
  EXPECT_EQ(d->GetState(), 0) << "the pick alone asks nothing: the rules set the state that asks";
  // The asking state is set by the rules: the state reads 1 and the answer stays -1. Reset returns
  // the state to 0 and the chosen value to -1.
  scene_.SetDialogState(slgdlg::clan_info::kAsking);
  EXPECT_EQ(d->GetState(), 1);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::clan_info::kAnswer), -1) << "no answer from the question yet";
  scene_.SetDialogValues(slgdlg::clan_info::kReset, 0);
  EXPECT_EQ(d->GetState(), 0);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::clan_info::kChosen), -1);
  // Ending it brings the bound down once its closing animation is over.
  ExpectFinished(22);
  // After ExpectFinished, the dialog is closed.
  EXPECT_FALSE(d->IsOpen());
}

TEST_F(CmdDialogs, GeneralListPagesTheScenesListAndRightClickLeavesIt) {
  // The dialog lists the scene's list A, so the three generals are added before the open.
  for (int b : {1, 2, 3}) scene_.AddToListA(b);
  auto* d = Open<CVMenuSLG_exp>(slgdlg::kGrowth, 0, 0, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->List().Count(), 3);
  // With three generals there is no scroll range; rows 0 to 2 are shown and row 3 is hidden.
  EXPECT_EQ(d->Scroll()->maximum, 0) << "three generals: no scrolling";
  EXPECT_TRUE(d->Row(2)->IsShown());
  EXPECT_FALSE(d->Row(3)->IsShown());
  // The cancel id equals the back id, so a right click answers back, and Update then moves the
  // dialog to state 2.
  EXPECT_EQ(d->cancelId, CVMenuSLG_exp::kBackId);
  d->decidedId = CVMenuSLG_exp::kBackId;  // what a right click answers
  d->Update(0, 0, 0);
  d->decidedId = -1;
  EXPECT_EQ(d->GetState(), 2);
  ExpectFinished(16);
  scene_.ClearListA();
}

TEST_F(CmdDialogs, VisitListSortsPicksAndDisablesUnavailableRows) {
  // The event map is cleared before and after the test so that only these three visitors are
  // listed.
  ClearSlgEventMap();
  // Registered out of order as 3, 1 and 2, then listed in id order. General 1, registered with 0,
  // is the unavailable one.
  RegisterSlgEvent(3, "三", 1, 0);
  RegisterSlgEvent(1, "一", 0, 0);  // not available for a visit
  RegisterSlgEvent(2, "二", 1, 0);
  auto* d = Open<CVMenuSLG_event>(slgdlg::kVisit, 0, 0, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->List().Count(), 3);
  EXPECT_EQ(d->GetState(), 0);
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::visit::kChosen), 0xFFFF);
  // Rows follow general id order; the general without the availability bit is shown but disabled.
  EXPECT_EQ(d->List().At(0), 1);
  EXPECT_TRUE(d->Row(0)->IsShown());
  EXPECT_FALSE(d->Row(0)->TestFlag(kWfEnabled));
  EXPECT_TRUE(d->Row(1)->TestFlag(kWfEnabled));
  EXPECT_FALSE(d->Row(3)->IsShown());
  // With the selectable-all selector, row 0 is enabled as well.
  scene_.SetDialogValues(slgdlg::visit::kSelectableAll, 1);  // every row selectable
  EXPECT_TRUE(d->Row(0)->TestFlag(kWfEnabled));
  // The same sort button twice sorts descending, a third time ascending again.
  for (bool want : {false, true, false}) {
    // Sort button 2000: the first press leaves the order ascending, the second makes it
    // descending, and the third makes it ascending again.
    d->decidedId = 2000;
    d->Update(0, 0, 0);
    EXPECT_EQ(d->Descending(), want);
  }
  // Decided id 2101 picks row 1, and the dialog moves to state 1.
  d->decidedId = 2101;
  d->Update(0, 0, 0);
  d->decidedId = -1;
  EXPECT_EQ(scene_.GetDialogResult(slgdlg::visit::kChosen), d->List().At(1));
  EXPECT_EQ(d->GetState(), 1);
  ExpectFinished(12);
  ClearSlgEventMap();
}

TEST_F(CmdDialogs, DetailPageStepsOnlyThroughThePlayersGenerals) {
  CVSceneInfoDetail scene;
  // Menu kind 110 is built from the detail layout and attached to a detail scene.
  auto* page = dynamic_cast<CVMenuSLG_detail*>(CreateMenuScene(110, "Data\\layout\\slg_detail.lay"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->HasLayoutWidgets());
  scene.AddMenu(page, 0);
  page->scene = &scene;
  // The bound is set to 7 before OnStart; OnStart sets it to 0 and OnStop gives 7 back.
  GetMenuMgr().SetDepthBound(7);
  scene.OnStart();
  EXPECT_EQ(GetMenuMgr().GetDepthBound(), 0);
  slgui::CTenkaList_Busyo list;
  // With the own-clan flag set, rival_ is filtered out of these four, leaving three.
  for (int b : {lord_, rival_, 1, 2}) list.Add(b);
  scene.SetOwnClanFlag(true);
  scene.SetBusyoList(&list);
  EXPECT_EQ(scene.List().Count(), 3) << "the other clan's general is not stepped through";
  scene.ShowBusyoInList(lord_);
  // lord_ is first in the list, so the page has no previous and has a next.
  EXPECT_EQ(page->Busyo(), lord_);
  EXPECT_FALSE(page->HasPrev());
  EXPECT_TRUE(page->HasNext());
  scene.ShowBusyoInList(rival_);  // filtered out: the page stays
  EXPECT_EQ(page->Busyo(), lord_);
  // Indices -1 and 3 are outside the three-entry list, and the index stays 0.
  scene.ShowListIndex(-1);
  scene.ShowListIndex(3);
  EXPECT_EQ(scene.Index(), 0);
  // Index 2 is the last entry, so the page has no next.
  scene.ShowListIndex(2);
  EXPECT_FALSE(page->HasNext());
  EXPECT_TRUE(scene.IsOwnClanBusyo(lord_));
  EXPECT_FALSE(scene.IsOwnClanBusyo(rival_));
  // One general alone: no stepping; one in the fictional castle shows "居城" and "---".
  const int lone = 20;
  // General 20 is not in the list, so ShowBusyo sets the index to -1 and both steps are disabled.
  // Castle 513 yields "---" and "居城".
  BusyoTable[lone].siro = 513;
  scene.ShowBusyo(lone);
  EXPECT_EQ(scene.Index(), -1);
  EXPECT_FALSE(page->HasPrev());
  EXPECT_FALSE(page->HasNext());
  auto text = [&](int i) { return TextOf(dynamic_cast<CVMenuText*>(page->GeneralPanel()->FindChild(kWidgetText, i))); };
  EXPECT_EQ(text(1), "---");
  EXPECT_EQ(text(2), "居城");
  // The item window stays hidden for a general with no item.
  EXPECT_FALSE(page->ItemWindow()->IsShown()) << "no item";
  scene.OnStop();
  // OnStop restored the bound that was set before OnStart.
  EXPECT_EQ(GetMenuMgr().GetDepthBound(), 7);
}

}  // namespace
