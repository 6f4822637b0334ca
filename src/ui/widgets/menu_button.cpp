/*
 * Drives a button widget. States 0..4 map to sprite cells through statePatterns and may each play
 * a sound. Update turns a hit with a decided click into a press, waits for the tree's
 * pressed-state animation to finish, and only then selects the pressed id. The global
 * ButtonClickLatch records a press in bit 0 and its end in bit 1. While bit 0 is set, no other
 * button can decide.
 */
#include "ui/widgets/menu_button.h"

#include "render/sprite.h"

CVMenuBtn::~CVMenuBtn() { CVMenuBtn::Release(); }

// A cancelled press sets bit 1 just as a finished one does; a button that is not pressed leaves
// the latch alone.
void CVMenuBtn::CancelPress() {
  if (!IsPressed()) return;
  buttonFlags &= static_cast<uint16_t>(~kPressed);
  ButtonClickLatch |= 2;
}

void CVMenuBtn::Release() {
  CancelPress();
  CVMenuWindow::Release();
}

void CVMenuBtn::Open(int32_t a, int32_t b, int32_t c) {
  // Forced, so the idle look is applied even if the state already reads idle.
  SetState(kBtnIdle, 1);
  CVMenuWindow::Open(a, b, c);
}

void CVMenuBtn::Close() {
  CancelPress();
  CVMenuWindow::Close();
}

// States 0..4 go through statePatterns; any other value passes through as the cell. With
// statePatterns[2] = 7, state 2 gives 7 and state 9 gives 9.
int32_t CVMenuBtn::CellForState(int32_t s) const { return s >= 0 && s < 5 ? statePatterns[s] : s; }

int32_t CVMenuBtn::SetState(int32_t s, int32_t force) {
  const int32_t old = GetState();
  const bool valid = s >= 0 && s < 5;
  // A shown cell that differs from the state's pattern forces the set, so setting the same state
  // again still corrects the sprite.
  if (!force && sprite && valid && sprite->cell != statePatterns[s]) force = 1;
  // The window shows the look's pattern (CellForState), also when the state is set again unchanged.
  if (!CVMenuWindow::SetState(s, force)) return 0;
  ChangeStateAnime(old, s);
  // The sound plays only on a real change into a valid state whose sound is not -1.
  if (valid && old != s && stateSounds[s] != -1) {
    int32_t number = stateSounds[s];
    // With bit s of soundRefMask set, the stored number names a reference parameter, and that
    // parameter's rounded value is the sound played.
    if (soundRefMask & (1u << s)) number = RoundNudged(GetRefParam(number));
    // A negative number (from a reference parameter) means no sound, not file 0.
    if (number >= 0) GetWidgetSoundSink().PlayEffect(kSoundChannel, number);
  }
  return 1;
}

void CVMenuBtn::SetStatePatterns(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
  statePatterns[0] = p0;
  statePatterns[1] = p1;
  statePatterns[2] = p2;
  statePatterns[3] = p3;
  statePatterns[4] = p4;
}

void CVMenuBtn::SetStateSound(int32_t s, int32_t number, bool fromReference) {
  if (s < 0 || s > 4) return;
  stateSounds[s] = number;
  if (fromReference)
    soundRefMask |= static_cast<uint16_t>(1u << s);
  else
    soundRefMask &= static_cast<uint16_t>(~(1u << s));
}

void CVMenuBtn::SetStateSounds(int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t s4, uint16_t mask) {
  stateSounds[0] = s0;
  stateSounds[1] = s1;
  stateSounds[2] = s2;
  stateSounds[3] = s3;
  stateSounds[4] = s4;
  soundRefMask = mask;
}

int32_t CVMenuBtn::SetCaption(const char* text) {
  if (!text) {
    caption.Clear();
    return 1;
  }
  // Returns 0 when the caption already equals the text, and 1 when it is set or cleared.
  if (caption.CStr() && caption.NotEquals(text) == 0) return 0;
  caption.Assign(text);
  return 1;
}

void CVMenuBtn::Press(int32_t pressed) {
  buttonFlags |= kPressed;
  ButtonClickLatch |= 1;
  pressedId = pressed;
  // Selection is not made here: Update makes it once the pressed animation has finished.
  SetState(kBtnPressed, 0);
}

void CVMenuBtn::SetPressedBit(bool on) {
  if (on)
    buttonFlags |= kPressed;
  else
    buttonFlags &= static_cast<uint16_t>(~kPressed);
}

void CVMenuBtn::SetNeverDecide(bool on) {
  if (on)
    buttonFlags |= kNeverDecide;
  else
    buttonFlags &= static_cast<uint16_t>(~kNeverDecide);
}

void CVMenuBtn::Update(int32_t x, int32_t y, uint32_t click) {
  // A right click (clickState 2) uses secondId; any other click uses firstId.
  const int32_t clicked = clickState == 2 ? secondId : firstId;
  const bool live = flags.Test(kWfShown) && flags.Test(kWfActive);
  // A button hidden or deactivated mid-press cancels the press instead of selecting.
  if (IsPressed()) {
    if (!live) {
      CancelPress();
    } else if (!IsStateAnimePlayingTree(kBtnPressed)) {
      buttonFlags &= static_cast<uint16_t>(~kPressed);
      SetSelect(pressedId, true);
      ButtonClickLatch |= 2;
    }
  } else if (live) {
    // A press latched by any button this round (bit 0) blocks deciding, as does kNeverDecide.
    const bool decide = clickState != 0 && clicked != -1 && !(ButtonClickLatch & 1) && !(buttonFlags & kNeverDecide);
    if (!flags.Test(kWfEnabled)) {
      SetState(kBtnDisabled, 0);
      // A disabled button still reports a hit through SetDisabledClick, together with whether it
      // would have decided.
      if (HitTest(x, y)) SetDisabledClick(clicked, decide);
    } else if (HitTest(x, y)) {
      SetFlagAll(kWfPointerOver, true);
      SetPressedBit(decide);
      if (decide) {
        Press(clicked);
        SetSelect(clicked, false);
      } else {
        SetSelect(clicked, false);
        // Without a decide, hovering shows rest when kWfRest4 is set, otherwise over.
        SetState(flags.Test(kWfRest4) ? kBtnRest : kBtnOver, 0);
      }
    } else {
      SetFlagAll(kWfPointerOver, false);
      // Away from the pointer the priority is kWfRest4 (rest), then kWfRest1 (over), then idle.
      SetState(flags.Test(kWfRest4) ? kBtnRest : (flags.Test(kWfRest1) ? kBtnOver : kBtnIdle), 0);
    }
  }
  CVMenuWindow::Update(x, y, click);
}
