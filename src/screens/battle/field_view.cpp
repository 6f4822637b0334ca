#include "screens/battle/field_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

FieldPoint KassenFieldPosition(int sizeClass, int shownLane, int column, FieldPoint current) {
  // Two- and three-lane fields are centred on the five-lane field. Every lane up to the reserve
  // place beyond the largest field is placed: limiting the lanes to the first four would leave the
  // fifth lane of a five-lane field and the reserve places where the models happened to stand.
  const float offset = sizeClass == 0 ? 410.1f : sizeClass == 1 ? kLaneSpacing : 0.0f;
  FieldPoint p = current;
  if (shownLane >= 1 && shownLane <= kLastPlacedLane)
    p.across = static_cast<float>(shownLane - 1) * kLaneSpacing + offset;
  if (column >= 0 && column < 8) p.along = -static_cast<float>(column) * kColumnSpacing;
  return p;
}

bool KassenFieldMoved(FieldPoint a, FieldPoint b) {
  const float eps = 1.1920929e-7f;
  return std::fabs(a.across - b.across) > eps || std::fabs(a.along - b.along) > eps;
}

int KassenWalkAnimation(int side, FieldPoint a, FieldPoint b) {
  const bool towardsHigherColumns = b.along < a.along;
  const bool back = side == 0 ? (!towardsHigherColumns && b.along != a.along) : towardsHigherColumns;
  return back ? 8 : 7;
}

int KassenBackgroundId(int r, bool roadLinked, bool siroFlag, int weather) {
  if (r < 0) r = -r;
  const bool wet = weather == 1 || weather == 2;
  if (roadLinked) return 200 + r % 2 + (wet ? 2 : 0);
  if (siroFlag) return 100 + r % 2 + (wet ? 2 : 0);
  return r % 4 + (wet ? 4 : 0);
}

int KassenWeatherModel(bool roadLinked, int weather) {
  if (weather == 1 || weather == 2) return roadLinked ? 1 : 0;
  return roadLinked ? 0 : -1;
}

int KassenUnitModelId(int kind, bool gunVolley, bool roadLinked, bool playerSide) {
  int n;
  if (gunVolley)
    n = 406;
  else if (kind == 2 || roadLinked)
    n = 404;
  else if (kind == 1)
    n = 400;
  else if (kind == 3)
    n = 402;
  else
    n = 404;
  return playerSide ? n : n + 1;
}

int KassenUnitMotionId(int kind, bool gunVolley, bool roadLinked, bool charge) {
  if (gunVolley) return 6;
  if (kind == 2 || roadLinked) return charge ? 1 : 0;
  if (kind == 1) return charge ? 3 : 2;
  if (kind == 3) return charge ? 5 : 4;
  return charge ? 1 : 0;
}

int KassenCastleNumber(int castleLevel, bool sideFlag, bool burning) {
  int n = castleLevel < 10 ? 0 : castleLevel < 20 ? 1 : 2;
  if (!sideFlag) n += 3;
  return burning ? n + 100 : n;
}

const char* KassenCastleTexture(int n) {
  static const char* const kNames[3] = {"shiro_s.dds", "shiro_m.dds", "shiro_b.dds"};
  if (n < 0) return kNames[0];
  return kNames[(n >= 100 ? n - 100 : n) % 3];
}

bool KassenCellPreset(int preset, int& shownLane, int& column) {
  if (preset < 13 || preset > 54) return false;
  shownLane = (preset - 13) / 8 + 1;
  column = (preset - 13) % 8;
  if (preset == 53) column = 0;
  if (preset == 54) column = 7;
  return true;
}

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFieldCentreAlong = -3.5f * kColumnSpacing;
constexpr float kFieldCentreAcross = 2.0f * kLaneSpacing;  // every size is centred here

KassenCameraKey Key(float x, float y, float z, float pitch, float yaw, float distance, float fov) {
  KassenCameraKey k;
  k.target[0] = x, k.target[1] = y, k.target[2] = z;
  k.pitch = pitch, k.yaw = yaw, k.distance = distance, k.fov = fov;
  return k;
}

// The fixed views: 3 and 4 one side's half each, 5..8 side 0 and 9..12 side 1 from close to far (the
// whole field's views 1 and 2 are fitted to the field's lanes, below).
KassenCameraKey FixedPreset(int preset, bool closeUp) {
  if (preset == 3 || preset == 4) {
    const bool side0 = preset == 3 || closeUp;  // the close-up of the group is side 0's front
    const float along = side0 ? -2.0f * kColumnSpacing : -5.0f * kColumnSpacing;
    if (closeUp) return Key(-3.5f * kColumnSpacing, 40, kFieldCentreAcross, 12.0f, 0, 900.0f, 28.3f);
    return Key(along, 0, kFieldCentreAcross, 18.0f, side0 ? 30.0f : -30.0f, 1431.1f, 28.3f);
  }
  static const float kDistances[4] = {200.0f, 800.0f, 1600.0f, 3019.1f};
  const bool side0 = preset <= 8;
  int step = (preset - 5) % 4;
  if (closeUp) step = 1;  // the group's close-up: its second view, lower
  // The farthest view of a side takes in the whole field and what lies beyond its ends (the castle).
  const bool far = step == 3;
  const float along =
      far ? kFieldCentreAlong + (side0 ? -2.0f : 2.0f) * kColumnSpacing : (side0 ? -1.5f : -5.5f) * kColumnSpacing;
  const float pitch = closeUp ? 6.0f : far ? 18.0f : 8.0f + 5.0f * static_cast<float>(step);
  const float yaw = (side0 ? 1.0f : -1.0f) * (far ? 6.0f : 25.0f);
  return Key(along, 40, kFieldCentreAcross, pitch, yaw, kDistances[step], 20.5f);
}

}  // namespace

bool KassenCameraPreset(int preset, bool closeUp, int sizeClass, const FieldPoint (&panelUnits)[6],
                        KassenCameraKey& key) {
  if (preset == 1 || preset == 2) {
    key = preset == 1 ? KassenFieldViewKey(sizeClass) : KassenOverviewKey(sizeClass);
    return true;
  }
  if (preset >= 1 && preset <= 12) {
    key = FixedPreset(preset, closeUp);
    return true;
  }
  int lane = 0, column = 0;
  if (KassenCellPreset(preset, lane, column)) {
    const FieldPoint p = KassenFieldPosition(sizeClass, lane, column, FieldPoint{0, 0});
    const float pitch = std::atan2(672.82f, 2830.45f) * 180.0f / kPi;
    key = Key(p.along, -10.0f, p.across, pitch, 0, 1243.262f, 10.4f);
    return true;
  }
  if (preset >= 55 && preset <= 60) {
    const FieldPoint p = panelUnits[preset - 55];
    const float ox = -634.4f, oy = 442.8f, oz = 1030.5f;
    const float pitch = std::atan2(oy, std::sqrt(ox * ox + oz * oz)) * 180.0f / kPi;
    const float yaw = std::atan2(ox, oz) * 180.0f / kPi;
    key = Key(p.along, -10.0f, p.across, pitch, yaw, 1243.262f, 8.4f);
    return true;
  }
  return false;
}

void KassenCameraEye(const KassenCameraKey& k, float eye[3]) {
  const float p = k.pitch * kPi / 180.0f, y = k.yaw * kPi / 180.0f;
  eye[0] = k.target[0] + k.distance * std::cos(p) * std::sin(y);
  eye[1] = k.target[1] + k.distance * std::sin(p);
  eye[2] = k.target[2] + k.distance * std::cos(p) * std::cos(y);
}

bool KassenProjectKey(const KassenCameraKey& k, float along, float up, float across, float& x, float& y) {
  float eye[3];
  KassenCameraEye(k, eye);
  // A left-handed look-at: z towards the target, x = up × z, y = z × x.
  float z[3] = {k.target[0] - eye[0], k.target[1] - eye[1], k.target[2] - eye[2]};
  const float zl = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  if (!(zl > 0.0f)) return false;
  for (float& c : z) c /= zl;
  float r[3] = {z[2], 0.0f, -z[0]};
  const float rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
  if (!(rl > 1e-6f)) return false;  // straight down: no preset looks so
  for (float& c : r) c /= rl;
  const float u[3] = {z[1] * r[2] - z[2] * r[1], z[2] * r[0] - z[0] * r[2], z[0] * r[1] - z[1] * r[0]};
  const float p[3] = {along - eye[0], up - eye[1], across - eye[2]};
  const float vx = p[0] * r[0] + p[1] * r[1] + p[2] * r[2];
  const float vy = p[0] * u[0] + p[1] * u[1] + p[2] * u[2];
  const float vz = p[0] * z[0] + p[1] * z[1] + p[2] * z[2];
  if (vz <= 0.0f) return false;
  const float t = std::tan(std::clamp(k.fov, 0.1f, 179.0f) * kPi / 360.0f);
  x = (vx / (vz * t * (1280.0f / 720.0f)) + 1.0f) * 640.0f;
  y = (1.0f - vy / (vz * t)) * 360.0f;
  return true;
}

namespace {

// The screen box of the field's lanes (every column, the figures' size and height) under a key.
bool FieldScreenBox(const KassenCameraKey& k, const float (&lo)[3], const float (&hi)[3], KassenScreenRect& box) {
  box = {1e9f, 1e9f, -1e9f, -1e9f};
  for (int n = 0; n < 8; ++n) {
    float x = 0, y = 0;
    if (!KassenProjectKey(k, n & 1 ? hi[0] : lo[0], n & 2 ? hi[1] : lo[1], n & 4 ? hi[2] : lo[2], x, y)) return false;
    box.left = std::min(box.left, x), box.right = std::max(box.right, x);
    box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
  }
  return true;
}

// Sets the key's distance to the nearest, from nearD on, at which `fits` holds (what the camera
// frames only shrinks as the eye draws back).
template <class Fits>
void DrawBackUntilItFits(KassenCameraKey& k, float nearD, const Fits& fits) {
  float farD = 20000.0f;
  for (int i = 0; i < 30; ++i) {
    k.distance = (nearD + farD) / 2.0f;
    (fits(k) ? farD : nearD) = k.distance;
  }
  k.distance = farD;
}

}  // namespace

KassenCameraKey KassenActionKey(FieldPoint actor, const FieldPoint* target) {
  const FieldPoint t = target ? *target : actor;
  const float lo[3] = {std::min(actor.along, t.along) - kKassenBodyHalf, 0.0f,
                       std::min(actor.across, t.across) - kKassenBodyHalf};
  const float hi[3] = {std::max(actor.along, t.along) + kKassenBodyHalf, kKassenBodyTop,
                       std::max(actor.across, t.across) + kKassenBodyHalf};
  const KassenScreenRect& f = kKassenActionFrame;
  const float fx = (f.left + f.right) / 2.0f, fy = (f.top + f.bottom) / 2.0f;
  // The cell view's angle and field of view (the cell presets').
  const float pitch = std::atan2(672.82f, 2830.45f) * 180.0f / kPi, fov = 10.4f;
  KassenCameraKey k = Key((lo[0] + hi[0]) / 2.0f, -10.0f, (lo[2] + hi[2]) / 2.0f, pitch, 0, 1243.262f, fov);
  // The point looked at moves until the units' box stands in the middle of the frame.
  auto centre = [&](KassenCameraKey& key) {
    // Pixels a unit at the target; raising the eye and target lowers the picture by cos(pitch) of it.
    const float s = 360.0f / (key.distance * std::tan(fov * kPi / 360.0f));
    const float cosPitch = std::cos(pitch * kPi / 180.0f);
    for (int round = 0; round < 12; ++round) {
      KassenScreenRect box;
      if (!FieldScreenBox(key, lo, hi, box)) return false;
      key.target[0] += (fx - (box.left + box.right) / 2.0f) / s;
      key.target[1] += (fy - (box.top + box.bottom) / 2.0f) / (s * cosPitch);
    }
    return true;
  };
  auto fits = [&](KassenCameraKey key) {
    KassenScreenRect box;
    return centre(key) && FieldScreenBox(key, lo, hi, box) && box.left >= f.left && box.right <= f.right &&
           box.top >= f.top && box.bottom <= f.bottom;
  };
  DrawBackUntilItFits(k, 300.0f, fits);
  centre(k);
  return k;
}

KassenCameraKey KassenFitKey(float pitch, float yaw, float fov, const float (&lo)[3], const float (&hi)[3],
                             const KassenScreenRect& f) {
  const float fx = (f.left + f.right) / 2.0f, fy = (f.top + f.bottom) / 2.0f;
  const float y = yaw * kPi / 180.0f, sinPitch = std::sin(pitch * kPi / 180.0f);
  KassenCameraKey k = Key((lo[0] + hi[0]) / 2.0f, 0, (lo[2] + hi[2]) / 2.0f, pitch, yaw, 4000.0f, fov);
  // Moves the point looked at until the box stands in the middle of the frame (the box moves almost
  // in step with the target: across the screen along the view's right, up and down towards the eye
  // over the ground; a few rounds settle it). False when the box leaves the view.
  auto centre = [&](KassenCameraKey& key) {
    const float s = 360.0f / (key.distance * std::tan(fov * kPi / 360.0f));  // pixels a unit at the target
    for (int round = 0; round < 12; ++round) {
      KassenScreenRect box;
      if (!FieldScreenBox(key, lo, hi, box)) return false;
      const float dx = (fx - (box.left + box.right) / 2.0f) / s;
      const float dy = (fy - (box.top + box.bottom) / 2.0f) / (s * sinPitch);
      key.target[0] += std::cos(y) * dx - std::sin(y) * dy;
      key.target[2] -= std::sin(y) * dx + std::cos(y) * dy;
    }
    return true;
  };
  auto fits = [&](KassenCameraKey key) {
    KassenScreenRect box;
    return centre(key) && FieldScreenBox(key, lo, hi, box) && box.right - box.left <= f.right - f.left &&
           box.bottom - box.top <= f.bottom - f.top;
  };
  DrawBackUntilItFits(k, 500.0f, fits);
  centre(k);
  return k;
}

void KassenFieldUnitsBox(int sizeClass, float (&lo)[3], float (&hi)[3], bool reserve) {
  const int size = std::clamp(sizeClass, 0, 2);
  const int lanes = size == 0 ? 2 : size == 1 ? 3 : 5;
  const FieldPoint first = KassenFieldPosition(size, 1, 0, FieldPoint{0, 0});
  // The waiting detached unit stands a lane beyond the field: from above it fell under the commands.
  const FieldPoint last = KassenFieldPosition(size, reserve ? lanes + 1 : lanes, 7, FieldPoint{0, 0});
  lo[0] = last.along - kKassenFigureHalf, lo[1] = 0.0f, lo[2] = first.across - kKassenFigureHalf;
  hi[0] = first.along + kKassenFigureHalf, hi[1] = kKassenFigureTop, hi[2] = last.across + kKassenFigureHalf;
}

namespace {

// The resting views' angles: from low as from a hill; the overview at the pitch at which a figure's
// top stays below the feet of the one in the lane behind it.
KassenCameraKey RestingFit(bool overview, const float (&lo)[3], const float (&hi)[3]) {
  return overview ? KassenFitKey(38.0f, 0.0f, 18.5f, lo, hi, kKassenOverviewFrame)
                  : KassenFitKey(17.0f, 0.0f, 16.8f, lo, hi, kKassenOverviewFrame);
}

}  // namespace

KassenCameraKey KassenFieldViewKey(int sizeClass, bool reserve) {
  float lo[3], hi[3];
  KassenFieldUnitsBox(sizeClass, lo, hi, reserve);
  return RestingFit(false, lo, hi);
}

KassenCameraKey KassenOverviewKey(int sizeClass, bool reserve) {
  float lo[3], hi[3];
  KassenFieldUnitsBox(sizeClass, lo, hi, reserve);
  return RestingFit(true, lo, hi);
}

KassenCameraKey KassenCloseUpKey(int sizeClass, bool overview, float firstAlong, float lastAlong, bool reserve) {
  float lo[3], hi[3];
  KassenFieldUnitsBox(sizeClass, lo, hi, reserve);
  if (firstAlong > lastAlong) std::swap(firstAlong, lastAlong);
  // Two columns at least: a lone unit is not blown up to fill the frame.
  const float widen = std::max(0.0f, kColumnSpacing - (lastAlong - firstAlong)) / 2.0f;
  lo[0] = std::max(lo[0], firstAlong - widen - kKassenFigureHalf);
  hi[0] = std::min(hi[0], lastAlong + widen + kKassenFigureHalf);
  // From lower than the resting views: the lanes crowd together in depth and the columns take the
  // frame's width, so the armies close in show nearer.
  return overview ? KassenFitKey(20.0f, 0.0f, 28.3f, lo, hi, kKassenOverviewFrame)
                  : KassenFitKey(12.0f, 0.0f, 28.3f, lo, hi, kKassenOverviewFrame);
}

float KassenCastleAlong(int attackerSide) { return attackerSide == 0 ? -8.6f * kColumnSpacing : 1.6f * kColumnSpacing; }

float KassenCastleScale(int castleNumber) {
  const int n = castleNumber >= 100 ? castleNumber - 100 : std::max(0, castleNumber);
  return 2.4f + 0.4f * static_cast<float>(n % 3);
}

void KassenCastleBox(int attackerSide, int castleNumber, float (&lo)[3], float (&hi)[3]) {
  // The model (data/models/castle.json) is 120 x 156 x 120 around its foot; the fire, 180 wide and
  // 110 high, stands 200 in front of its middle; the gate's leaves swing out from its front face.
  const float s = KassenCastleScale(castleNumber), along = KassenCastleAlong(attackerSide);
  lo[0] = along - 90.0f * s, hi[0] = along + 90.0f * s;
  lo[1] = 0.0f, hi[1] = 156.0f * s;
  lo[2] = kFieldCentreAcross - 60.0f * s, hi[2] = kFieldCentreAcross + std::max(200.0f, 74.0f * s + 1.0f);
}

KassenCameraKey KassenSiegeViewKey(int sizeClass, int attackerSide, int castleNumber, bool overview, bool closeUp) {
  const int size = std::clamp(sizeClass, 0, 2);
  const int lanes = size == 0 ? 2 : size == 1 ? 3 : 5;
  float lo[3], hi[3];
  KassenCastleBox(attackerSide, castleNumber, lo, hi);
  auto take = [&](float along0, float along1, float top, float across0, float across1) {
    lo[0] = std::min({lo[0], along0, along1}), hi[0] = std::max({hi[0], along0, along1});
    hi[1] = std::max(hi[1], top);
    lo[2] = std::min({lo[2], across0, across1}), hi[2] = std::max({hi[2], across0, across1});
  };
  // The attacking army stands as one figure in the middle lane before the castle.
  const FieldPoint army = KassenFieldPosition(size, lanes / 2 + 1, attackerSide == 0 ? 6 : 1, FieldPoint{0, 0});
  take(army.along - kKassenFigureHalf, army.along + kKassenFigureHalf, kKassenFigureTop,
       army.across - kKassenFigureHalf, army.across + kKassenFigureHalf);
  if (!closeUp) {
    // The whole field: every lane and column.
    const FieldPoint first = KassenFieldPosition(size, 1, 0, FieldPoint{0, 0});
    const FieldPoint last = KassenFieldPosition(size, lanes, 7, FieldPoint{0, 0});
    take(last.along - kKassenFigureHalf, first.along + kKassenFigureHalf, kKassenFigureTop,
         first.across - kKassenFigureHalf, last.across + kKassenFigureHalf);
  }
  // Low enough to see the castle's face; the overview looks down as the battle's does. From higher or
  // farther the eye would see past the ground's side beneath the sky's foot: a void at the edge.
  return KassenFitKey(overview ? 40.0f : 24.0f, 0.0f, 18.5f, lo, hi, kKassenOverviewFrame);
}

void KassenCameraTrack::Jump(const KassenCameraKey& key) {
  current_ = from_ = key;
  count_ = 0;
  elapsed_ = 0;
}

void KassenCameraTrack::Append(const KassenCameraKey& key, float durationMs) {
  if (count_ == 0) {
    from_ = current_;
    elapsed_ = 0;
  }
  if (count_ == kMaxKeys) {
    // A full track drops its oldest pending key rather than the newest view.
    std::copy(keys_ + 1, keys_ + kMaxKeys, keys_);
    std::copy(durations_ + 1, durations_ + kMaxKeys, durations_);
    --count_;
  }
  keys_[count_] = key;
  durations_[count_] = std::max(0.0f, durationMs);
  ++count_;
  Advance(0);
}

void KassenCameraTrack::Advance(float ms) {
  elapsed_ += std::max(0.0f, ms);
  while (count_ > 0 && elapsed_ >= durations_[0]) {
    elapsed_ -= durations_[0];
    current_ = from_ = keys_[0];
    std::copy(keys_ + 1, keys_ + count_, keys_);
    std::copy(durations_ + 1, durations_ + count_, durations_);
    --count_;
  }
  if (count_ == 0) {
    elapsed_ = 0;
    return;
  }
  float t = elapsed_ / durations_[0];
  t = t * t * (3.0f - 2.0f * t);
  const KassenCameraKey& to = keys_[0];
  auto mix = [t](float a, float b) { return a + (b - a) * t; };
  for (int i = 0; i < 3; ++i) current_.target[i] = mix(from_.target[i], to.target[i]);
  current_.pitch = mix(from_.pitch, to.pitch);
  current_.yaw = mix(from_.yaw, to.yaw);
  current_.roll = mix(from_.roll, to.roll);
  current_.distance = mix(from_.distance, to.distance);
  current_.fov = mix(from_.fov, to.fov);
}

void KassenCameraTrack::Finish() {
  if (count_ > 0) current_ = from_ = keys_[count_ - 1];
  count_ = 0;
  elapsed_ = 0;
}

int KassenSkyLayers(int background, KassenSkyLayer (&out)[4]) {
  int n = 0;
  out[n++] = KassenSkyLayer{"cloud.dds", 0, 83333.0f, 0.0f, false};
  if (background >= 100 && background <= 103) {
    out[n++] = KassenSkyLayer{"wave_u.dds", 3, 22916.0f, 0.0f, true};
    out[n++] = KassenSkyLayer{"wave_d.dds", 3, 54166.0f, 0.0f, true};
  } else if (background >= 200 && background <= 203) {
    out[n++] = KassenSkyLayer{"wave.dds", 0, 83333.0f, 0.0f, false};
  } else if ((background >= 8 && background <= 99) || (background >= 104 && background <= 199) || background >= 204) {
    out[n++] = KassenSkyLayer{"awa.dds", 1, 3000.0f, 0.0f, false};
    out[n++] = KassenSkyLayer{"wave.dds", 2, 0.0f, 0.0f, false};
  }
  return n;
}

uint32_t KassenWithAttackPresentation(uint32_t options, bool on) {
  return on ? options & ~kPlcAttackPresentationOff : options | kPlcAttackPresentationOff;
}

uint32_t KassenWithOverviewCamera(uint32_t options, bool on) {
  return on ? options | kPlcOverviewCamera : options & ~kPlcOverviewCamera;
}

void KassenTogglePictures(bool overviewToggle, bool on, int& normal, int& lit) {
  normal = (overviewToggle ? 2 : 0) + (on ? 0 : 1);
  lit = normal + 5;
}

int KassenDamageStyle(int value, bool kindFlag, int& shown) {
  if (value < -2147483647) value = -2147483647;  // the magnitude must fit
  if (kindFlag) {
    shown = value;
    return value >= 0 ? 6 : 7;
  }
  shown = value >= 0 ? value : -value;
  return value >= 0 ? 8 : 9;
}

std::string KassenDamageText(int style, int shown) {
  const bool change = style == 6 || style == 7;
  const long long v = shown;  // the magnitude of INT_MIN fits
  std::string text = change && v > 0 ? "+" : v < 0 ? "-" : "";
  return text + std::to_string(v < 0 ? -v : v);
}

KassenFigureBox KassenFigureBy(const KassenScreenRect& body, float w) {
  constexpr float kGap = 4.0f, kScreenW = 1280.0f, kScreenH = 720.0f;
  KassenFigureBox b;
  b.w = w;
  const float centre = (body.left + body.right) / 2.0f;
  if (body.top - kGap - kKassenFigureHeight >= 0.0f) {
    b.x = centre - w / 2.0f;
    b.y = body.top - kGap - kKassenFigureHeight;
  } else {
    // No room over the head: beside it, at its height.
    b.x = body.right + kGap + w <= kScreenW ? body.right + kGap : body.left - kGap - w;
    b.y = std::max(0.0f, body.top);
  }
  b.x = std::clamp(b.x, 0.0f, std::max(0.0f, kScreenW - w));
  b.y = std::clamp(b.y, 0.0f, kScreenH - kKassenFigureHeight);
  return b;
}

void KassenSpreadFigureBoxes(std::vector<KassenFigureBox>& boxes) {
  constexpr float kGap = 2.0f, kScreenW = 1280.0f, kScreenH = 720.0f;
  auto overlaps = [](const KassenFigureBox& a, const KassenFigureBox& b) {
    return a.x < b.x + b.w + kGap && b.x < a.x + a.w + kGap && a.y < b.y + kKassenFigureHeight + kGap &&
           b.y < a.y + kKassenFigureHeight + kGap;
  };
  auto clear = [&](const KassenFigureBox& b, size_t before) {
    for (size_t j = 0; j < before; ++j)
      if (overlaps(b, boxes[j])) return false;
    return true;
  };
  for (size_t i = 0; i < boxes.size(); ++i) {
    KassenFigureBox& b = boxes[i];
    b.x = std::clamp(b.x, 0.0f, std::max(0.0f, kScreenW - b.w));
    b.y = std::clamp(b.y, 0.0f, kScreenH - kKassenFigureHeight);
    if (clear(b, i)) continue;
    // The nearest place clear of the figures before it, just past one of them on any side, so that
    // the figure stays by its unit.
    const KassenFigureBox start = b;
    KassenFigureBox best = start;
    float bestMove = -1.0f;
    for (size_t j = 0; j < i; ++j) {
      const KassenFigureBox& o = boxes[j];
      const float xs[2] = {o.x - b.w - kGap - 0.5f, o.x + o.w + kGap + 0.5f};
      const float ys[2] = {o.y - kKassenFigureHeight - kGap - 0.5f, o.y + kKassenFigureHeight + kGap + 0.5f};
      for (int k = 0; k < 4; ++k) {
        KassenFigureBox c = start;
        if (k < 2)
          c.x = xs[k];
        else
          c.y = ys[k - 2];
        if (c.x < 0.0f || c.x + c.w > kScreenW || c.y < 0.0f || c.y + kKassenFigureHeight > kScreenH || !clear(c, i))
          continue;
        const float move = std::hypot(c.x - start.x, c.y - start.y);
        if (bestMove < 0.0f || move < bestMove) best = c, bestMove = move;
      }
    }
    if (bestMove >= 0.0f) {
      b = best;
      continue;
    }
    const float home = b.y;
    // Up past whatever it covers; from the top edge, down from where it stood instead.
    for (float dir : {-1.0f, 1.0f}) {
      b.y = home;
      bool moved = true;
      for (size_t guard = 0; moved && guard <= i; ++guard) {
        moved = false;
        for (size_t j = 0; j < i; ++j)
          if (overlaps(b, boxes[j])) {
            b.y = dir < 0 ? boxes[j].y - kKassenFigureHeight - kGap - 0.5f
                          : boxes[j].y + kKassenFigureHeight + kGap + 0.5f;
            moved = true;
          }
      }
      if (!moved && b.y >= 0.0f && b.y <= kScreenH - kKassenFigureHeight) break;
    }
    b.y = std::clamp(b.y, 0.0f, kScreenH - kKassenFigureHeight);
  }
}

void KassenFieldScreen(FieldPoint p, float& x, float& y) {
  x = 300.0f - p.along / kColumnSpacing * 75.0f;
  y = 140.0f + p.across / kLaneSpacing * 70.0f;
}

void KassenFreeCamera::Toggle(const KassenCameraKey& from) {
  on_ = !on_;
  if (on_) key_ = from;
}

float KassenFreeCamera::WrapYaw(float yaw) { return std::isfinite(yaw) ? std::fmod(yaw, 360.0f) : 0.0f; }
float KassenFreeCamera::ClampPitch(float pitch) {
  return std::isfinite(pitch) ? std::clamp(pitch, -89.0f, 89.0f) : 0.0f;
}
float KassenFreeCamera::ClampFov(float fov) { return std::isfinite(fov) ? std::clamp(fov, 0.1f, 179.0f) : 20.0f; }

void KassenFreeCamera::Drag(bool leftButton, bool ctrl, float dx, float dy) {
  if (!on_) return;
  const float y = key_.yaw * kPi / 180.0f;
  // Pans and moves scale with the distance, so a drag feels the same near and far.
  const float unit = std::max(key_.distance, 10.0f) / 1000.0f;
  if (ctrl && leftButton) {
    // Across the view (the eye's right lies at (cos yaw, 0, -sin yaw)) and up.
    key_.target[0] -= std::cos(y) * dx * unit;
    key_.target[2] += std::sin(y) * dx * unit;
    key_.target[1] += dy * unit;
  } else if (ctrl) {
    // Into the view: from the eye towards the target.
    key_.target[0] -= std::sin(y) * dy * unit;
    key_.target[2] -= std::cos(y) * dy * unit;
  } else if (leftButton) {
    key_.yaw = WrapYaw(key_.yaw + dx / 10.0f);
    key_.pitch = ClampPitch(key_.pitch + dy / 10.0f);
  } else {
    key_.distance = std::clamp(key_.distance + dy * 5.0f, 10.0f, 20000.0f);
  }
}

void KassenFreeCamera::Wheel(int steps, bool ctrl) {
  if (!on_ || steps == 0) return;
  key_.fov = ClampFov(key_.fov - static_cast<float>(steps) * (ctrl ? 1.0f : 0.1f));
}

int KassenFreeCamera::NextPreset() {
  constexpr int n = static_cast<int>(std::size(kKassenFreeCameraPresets));
  const int preset = kKassenFreeCameraPresets[presetStep_];
  presetStep_ = (presetStep_ + 1) % n;
  return preset;
}

std::string KassenDebugUnitLine(int lane, const char* name, int column) {
  char b[96];
  if (!name)
    std::snprintf(b, sizeof b, "%d : ----", lane);
  else
    std::snprintf(b, sizeof b, "%d : %s\t(x:%d)", lane, name, column);
  // The text layer draws no tab: it becomes blanks to the next multiple of 8 columns.
  std::string out;
  for (const char* p = b; *p; ++p) {
    if (*p != '\t') {
      out += *p;
      continue;
    }
    do out += ' ';
    while (out.size() % 8 != 0);
  }
  return out;
}

std::string KassenDebugCameraLines(const KassenCameraKey& k) {
  // The literal is CP932 in the program (the build's execution character set).
  char b[256];
  std::snprintf(b, sizeof b, "x:%f y:%f z:%f\nx:%f y:%f\n%f度", k.target[0], k.target[1], k.target[2], k.pitch, k.yaw,
                k.fov);
  return b;
}
