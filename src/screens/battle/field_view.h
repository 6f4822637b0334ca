// Geometry and numbering of the battle field view: where a unit stands in model space, which
// background, unit model, motion and castle numbers the battle's state selects, which view a camera
// preset gives, which sky and water layers a background has, and the play-record toggles. Pure
// functions and small value types, shared by the field, the scene and the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FieldPoint {
  float across;  // across the lanes
  float along;   // along the lanes (columns)
};

inline constexpr float kLaneSpacing = 273.4f;
inline constexpr float kColumnSpacing = 158.2f;
// The last shown lane that has a place across the field: the reserve place one lane beyond the
// five lanes of the largest field.
inline constexpr int kLastPlacedLane = 6;

// Position of a unit in shown lane (1-based, up to 6: the lane after the field's last is its
// reserve place) and column (0..7); another lane or column keeps the current coordinate on that
// axis.
FieldPoint KassenFieldPosition(int sizeClass, int shownLane, int column, FieldPoint current);
// Whether a model placed at b has to move from a (more than the float epsilon on either axis).
bool KassenFieldMoved(FieldPoint a, FieldPoint b);
// Walk animation from a to b for a side: 7 towards the enemy, 8 back. Side 0 advances towards the
// higher columns, which lie further down the negative along axis.
int KassenWalkAnimation(int side, FieldPoint a, FieldPoint b);
// Background number from the random number r (below 100) and the battle's flags and weather.
int KassenBackgroundId(int r, bool roadLinked, bool siroFlag, int weather);
// Weather model: 0 or 1 for rain and fog (1 on a river crossing), 0 on a clear river crossing,
// else -1 (none).
int KassenWeatherModel(bool roadLinked, int weather);
// Unit picture and model number (also the generic face of a unit without a general).
int KassenUnitModelId(int kind, bool gunVolley, bool roadLinked, bool playerSide);
// Attack motion number.
int KassenUnitMotionId(int kind, bool gunVolley, bool roadLinked, bool charge);
// Castle model number of the siege view; + 100 for the burning variant.
int KassenCastleNumber(int castleLevel, bool sideFlag, bool burning);
// Castle texture of a castle number ("shiro_s.dds", "shiro_m.dds", "shiro_b.dds").
const char* KassenCastleTexture(int n);
// The field cell a cell preset (13..54) looks at: shown lane (1-based) and column; false for
// other presets.
bool KassenCellPreset(int preset, int& shownLane, int& column);

// A camera key: the point looked at, the view's rotation (pitch down, yaw about the vertical,
// roll; degrees), the distance of the eye from the target and the vertical field of view.
struct KassenCameraKey {
  float target[3] = {0, 0, 0};  // field space: x along, y up, z across
  float pitch = 0, yaw = 0, roll = 0;
  float distance = 1000;
  float fov = 20;
};
// The key of a preset: 1..12 fixed views (close-up variants while closeUp is set), 13..54 field
// cells, 55..60 the units of the six unit panels (panelUnits, field points). False for any other
// preset (no move).
bool KassenCameraPreset(int preset, bool closeUp, int sizeClass, const FieldPoint (&panelUnits)[6],
                        KassenCameraKey& key);
// The eye of a key in field space.
void KassenCameraEye(const KassenCameraKey& key, float eye[3]);
// Where a field point (x along, y up, z across) shows on the 1280 x 720 screen under a key, as the
// field's perspective camera draws it (the world's up, no roll); false when it lies behind the eye.
bool KassenProjectKey(const KassenCameraKey& key, float along, float up, float across, float& x, float& y);

// The part of the 1280 x 720 screen the overview (preset 2) keeps every lane's units in: below the
// duel panels, above the command buttons, between the player's unit panels and the enemy's list,
// each with a margin.
struct KassenScreenRect {
  float left, top, right, bottom;
};
inline constexpr KassenScreenRect kKassenOverviewFrame{272.0f, 244.0f, 888.0f, 532.0f};
// A unit's figure as the overview frames it: half its size along and across the lanes, with its
// actor's mark, and its height with its banner (the pole's tip: 110 model units at the figure's
// scale of 0.65 on the field's 2.2).
inline constexpr float kKassenFigureHalf = 72.0f, kKassenFigureTop = 158.0f;
// The box (field space) that holds every lane's units of a field of the size in every column, with
// their figures' size and banners.
void KassenFieldUnitsBox(int sizeClass, float (&lo)[3], float (&hi)[3], bool reserve = false);
// The resting view with the overview camera off (preset 1): the whole field from low, as seen from a
// hill (figures behind one another), from as near as keeps every lane and column inside
// kKassenOverviewFrame, clear of the side lists and the panels.
KassenCameraKey KassenFieldViewKey(int sizeClass, bool reserve = false);
// The overview of a field of the size: looking down steeply enough that the figures of neighbouring
// lanes stand apart, from as near as keeps every lane and column inside kKassenOverviewFrame.
KassenCameraKey KassenOverviewKey(int sizeClass, bool reserve = false);
// The close-up of the resting views (接近): the box the units stand in (every lane across, at least
// two columns along) from the angle of the view the overview button chooses, from as near as keeps
// it inside kKassenOverviewFrame. Nearer than the whole field as the armies close in. With `reserve`
// the lane beyond the last (where a detached unit waits) is framed too.
KassenCameraKey KassenCloseUpKey(int sizeClass, bool overview, float firstAlong, float lastAlong, bool reserve = false);
// A unit's body as the field draws it: half its width along and across the lanes and the height of
// its helmet's tip (the banner above it left out).
inline constexpr float kKassenBodyHalf = 30.0f, kKassenBodyTop = 92.0f;
// The part of the screen the attack presentation (display mode 2) keeps the fighting units in:
// below the duel panels with room for a figure over a head, above the hint line, left of the
// enemy's list (side 0's unit panels are hidden in that mode).
inline constexpr KassenScreenRect kKassenActionFrame{60.0f, 290.0f, 880.0f, 490.0f};
// The attack presentation's close-up: from the angle of the actor's cell view, the actor and its
// target (null: none) both inside kKassenActionFrame, from as near as that allows.
KassenCameraKey KassenActionKey(FieldPoint actor, const FieldPoint* target);
// The key at the pitch, yaw and field of view from which the box lo..hi (field space) stands in the
// middle of the frame, from as near as it fits inside it.
KassenCameraKey KassenFitKey(float pitch, float yaw, float fov, const float (&lo)[3], const float (&hi)[3],
                             const KassenScreenRect& frame);

// The siege's castle: where it stands along the lanes (beyond the defenders' end, in the field's
// middle across them), its model's scale by castle number, and the box that holds it with its gate
// swung open and its fire.
float KassenCastleAlong(int attackerSide);
float KassenCastleScale(int castleNumber);
void KassenCastleBox(int attackerSide, int castleNumber, float (&lo)[3], float (&hi)[3]);
// The siege's view for each state of the view buttons, fitted into kKassenOverviewFrame (the siege
// panel stands clear of it): the whole field with the castle beyond its end, or with the close-up
// the castle and the attacking army alone; from low, or with the overview camera looking down.
KassenCameraKey KassenSiegeViewKey(int sizeClass, int attackerSide, int castleNumber, bool overview, bool closeUp);

// The camera's track: keys appended with their durations play one after the other; a key takes
// over from where the camera stands when its turn comes (eased, every value blended).
class KassenCameraTrack {
 public:
  void Jump(const KassenCameraKey& key);
  void Append(const KassenCameraKey& key, float durationMs);
  void Advance(float ms);
  // Ends the track at once on its last key.
  void Finish();
  bool Running() const { return count_ > 0; }
  const KassenCameraKey& Current() const { return current_; }

 private:
  static constexpr int kMaxKeys = 8;
  KassenCameraKey current_, from_;
  KassenCameraKey keys_[kMaxKeys];
  float durations_[kMaxKeys] = {};
  int count_ = 0;
  float elapsed_ = 0;
};

// One scrolling layer of sky or water: its picture, the cloud shader's kind, cycle lengths and
// pattern (the background number filled into "Data/Image/kassen/bg/%d/wave_a.dds" for kind 3).
struct KassenSkyLayer {
  const char* texture;
  int kind;
  float period;
  float period2;  // the two-value form (kind 2)
  bool pattern;
};
// The layers of a background, sky first; the count.
int KassenSkyLayers(int background, KassenSkyLayer (&out)[4]);

// The battle screen's two toggles in the play record's option word: bit 3 set turns the attack
// presentation off, bit 4 set turns the overview camera on.
inline constexpr uint32_t kPlcAttackPresentationOff = 8;
inline constexpr uint32_t kPlcOverviewCamera = 16;
inline bool KassenAttackPresentationOn(uint32_t options) { return (options & kPlcAttackPresentationOff) == 0; }
inline bool KassenOverviewCameraOn(uint32_t options) { return (options & kPlcOverviewCamera) != 0; }
uint32_t KassenWithAttackPresentation(uint32_t options, bool on);
uint32_t KassenWithOverviewCamera(uint32_t options, bool on);
// The toggle button's picture pair: attack presentation (0, 5) on, (1, 6) off; overview camera
// (2, 7) on, (3, 8) off.
void KassenTogglePictures(bool overviewToggle, bool on, int& normal, int& lit);

// A damage figure's style (6..9) and the number it shows: a value of 0 or more shows style 8, a
// negative one style 9 with its magnitude. A figure with the kind flag is a morale change: style 6
// for a gain, 7 for a loss, showing the change itself, so that it is drawn with its sign.
int KassenDamageStyle(int value, bool kindFlag, int& shown);
// The characters a figure draws from its sheet row: a morale change (styles 6 and 7) with its
// sign, a gain "+13" as the panel's rise, a loss "-7"; the soldiers' figures as a bare number.
std::string KassenDamageText(int style, int shown);

// Where a damage figure stands on the 1280 x 720 screen: its top-left corner and width (the height
// is the sheet's character height); `figure` names it for its owner.
constexpr float kKassenFigureCharWidth = 26.0f, kKassenFigureHeight = 40.0f;
struct KassenFigureBox {
  float x = 0, y = 0, w = 0;
  int figure = -1;
};
// Where a damage figure w wide stands by a unit whose body the screen shows in `body`: centred over
// its head when it fits between the head and the window's top, else beside the head (right, or left
// at the window's right edge); always whole inside the 1280 x 720 window.
KassenFigureBox KassenFigureBy(const KassenScreenRect& body, float w);
// Figures shown at once stay apart: each box that would cover one before it moves to the nearest
// place just past one of them (above, below or beside it) that covers none, else up past them (or
// below, at the screen's top edge); every box stays on the screen, so that neighbouring units'
// figures are read one by one, each by its unit.
void KassenSpreadFigureBoxes(std::vector<KassenFigureBox>& boxes);

// Where the flat field view draws a field point on the 1280 x 720 screen: columns run left to
// right (75 pixels apart from x 300), lanes top to bottom (70 pixels apart from y 140).
void KassenFieldScreen(FieldPoint p, float& x, float& y);

// The free debug camera (debug mode only): turned by dragging with the left button (yaw by the
// horizontal movement / 10, wrapped into -360..360; pitch by the vertical movement / 10, within
// -89..89), moved away or closer by dragging with the right button, panned (Ctrl and left) or
// moved in depth (Ctrl and right); the wheel narrows or widens the view by 0.1 degree a step (1.0
// with Ctrl), within 0.1..179. F1 steps through the views of KassenFreeCameraPresets.
class KassenFreeCamera {
 public:
  bool On() const { return on_; }
  // On: starts from the key given (the view on show).
  void Toggle(const KassenCameraKey& from);
  void SetKey(const KassenCameraKey& key) { key_ = key; }
  const KassenCameraKey& Key() const { return key_; }
  void Drag(bool leftButton, bool ctrl, float dx, float dy);
  void Wheel(int steps, bool ctrl);
  // The preset the next F1 moves to.
  int NextPreset();

  static float WrapYaw(float yaw);
  static float ClampPitch(float pitch);
  static float ClampFov(float fov);

 private:
  bool on_ = false;
  KassenCameraKey key_;
  int presetStep_ = 0;
};
// The views F1 steps through: the two overviews, then the six panel units.
inline constexpr int kKassenFreeCameraPresets[] = {1, 2, 55, 56, 57, 58, 59, 60};

// The debug panel's lines: a lane place's unit ("%d : %s\t(x:%d)", the tab expanded to the next
// multiple of 8 columns) or "%d : ----" without one (name null); the camera's target, its pitch and
// yaw, and its field of view.
std::string KassenDebugUnitLine(int lane, const char* name, int column);
std::string KassenDebugCameraLines(const KassenCameraKey& key);
