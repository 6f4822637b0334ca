/*
 * Keeps scenes in slots indexed by id 1..100. Each is created on demand from a per-id factory and
 * a record in the loaded scene table, which names its menus, its residency and its result
 * transitions. A current id plus a stack of ids beneath form the navigation: a push keeps the old
 * scene, while a plain change deletes the old non-resident scene and unwinds the stack. Each
 * Update runs the current scene, then any deferred request, then the first transition matching the
 * scene's result code. Scenes deleted during an update are parked in a graveyard and destroyed
 * when the outermost update ends.
 */
#include "ui/scenes/scene_mgr.h"

#include <cstring>

#include "core/file_io.h"
#include "core/game_clock.h"
#include "platform/text/log.h"
#include "ui/scenes/cv_scene.h"
#include "ui/widgets/widget_base.h"

namespace {
// Ids 1..100 are valid; -1 (no scene) and 0 fail this guard before any slot is indexed here.
bool InRange(int32_t id) { return id >= 1 && id <= 100; }
}  // namespace

CVSceneMgr::CVSceneMgr() { Reset(); }

CVSceneMgr::~CVSceneMgr() { DeleteAllScenes(); }

// Scenes are deleted before the table is cleared. lastFrameMs_ and timerStarted_ make the next
// UpdateFrameTimer assume one 16.67 ms frame. Only ids 1..12 and 100 get a factory, and
// SetSceneFactory accepts only those ids, so ids 13..99 can never be created.
void CVSceneMgr::Reset() {
  DeleteAllScenes();
  request_.Clear();
  table_ = SceneFlowTable{};
  currentId_ = -1;
  stack_.clear();
  lastFrameMs_ = 0xFFFFFFFFu;
  timerStarted_ = false;
  frameRatio_ = 1.0f;
  for (int32_t id = 0; id <= 100; ++id) factories_[id] = nullptr;
  for (int32_t id = 1; id <= 12; ++id) factories_[id] = &CreateDefaultScene;
  factories_[100] = &CreateDefaultScene;
  menuFactory_ = DefaultSceneMenuFactory();
  coverBuilder_ = DefaultCoverBuilder();
}

bool CVSceneMgr::LoadSceneTable(const char* path) {
  // The table is emptied first, so after a failed load FindRecord finds nothing and every
  // CreateScene fails.
  table_ = SceneFlowTable{};
  uint8_t* bytes = nullptr;
  const int32_t size = ReadAllBytes(FixedPath(path), &bytes);
  if (size < 0) {
    plat::Log("scene", "scene table %s not found: no scene can be created", path ? path : "(null)");
    return false;
  }
  std::string error;
  const bool ok = v4fmt::ReadSceneTable(bytes, static_cast<size_t>(size), table_, &error);
  // The file buffer is freed whether parsing succeeded or not.
  FreeFileBuffer(bytes);
  if (!ok) plat::Log("scene", "scene table %s refused: %s", path, error.c_str());
  return ok;
}

const SceneFlowRecord* CVSceneMgr::FindRecord(int32_t id) const {
  // A linear scan in which the first record with the id wins. The pointer refers into table_ and
  // lasts until the table is replaced.
  if (!InRange(id)) return nullptr;
  for (const SceneFlowRecord& r : table_) {
    if (r.sceneId == id) return &r;
  }
  return nullptr;
}

void CVSceneMgr::SetSceneFactory(int32_t id, SceneFactory factory) {
  if (InRange(id) && (id <= 12 || id == 100)) factories_[id] = factory;
}

bool CVSceneMgr::CreateScene(int32_t id, CVMenuBase* mainMenu) {
  if (!InRange(id)) return false;
  // An existing scene counts as success and mainMenu is ignored; ChangeSceneWithCover deletes its
  // cover in that case.
  if (scenes_[id]) return true;
  SceneFactory factory = factories_[id];
  if (!factory) return false;
  const SceneFlowRecord* record = FindRecord(id);
  if (!record) return false;
  CVScene* scene = factory(id);
  if (!scene) return false;
  // Each entry with a positive type becomes a menu under its entry index, so FindMenu(0) is the
  // record's menu 0. A menu that cannot be made is logged and skipped, and the scene is still
  // created.
  for (int e = 0; e < v4fmt::kSceneMenuEntries; ++e) {
    const v4fmt::SceneMenuEntry& entry = record->menus[e];
    if (entry.menuType <= 0) continue;
    CVMenuBase* menu = menuFactory_ ? menuFactory_(entry.menuType, entry.layoutName) : nullptr;
    if (menu) {
      scene->AddMenu(menu, e);
    } else {
      plat::Log("scene", "scene %d: menu %d of type %d not made", id, e, entry.menuType);
    }
  }
  // The scene is stored before SetMainMenu and Start, so code run by Start can already find it by
  // id.
  scenes_[id] = scene;
  scene->SetMainMenu(mainMenu);
  scene->Start();
  return true;
}

bool CVSceneMgr::DeleteScene(int32_t id) {
  if (!InRange(id)) return false;
  const SceneFlowRecord* record = FindRecord(id);
  // Resident scenes are never deleted here, which keeps them (and their state) alive across pops.
  if (!record || record->resident != 0 || !scenes_[id]) return false;
  CVScene* scene = scenes_[id];
  // The slot is cleared at once, so lookups miss the scene even while it waits in the graveyard.
  scenes_[id] = nullptr;
  if (updateDepth_ > 0) {
    // Its own update may still be running: stop and destroy it after the manager's update.
    graveyard_.push_back(scene);
  } else {
    scene->Stop();
    delete scene;
  }
  return true;
}

void CVSceneMgr::DrainGraveyard() {
  while (!graveyard_.empty()) {
    CVScene* scene = graveyard_.back();
    graveyard_.pop_back();
    // Stop runs before delete, in the same order as an immediate deletion.
    scene->Stop();
    delete scene;
  }
}

bool CVSceneMgr::EnterScene(int32_t id, int32_t push) {
  // OnLeave and OnEnter run before the ids change, so OnEnter still sees the old stack.
  if (CVScene* current = GetScene(currentId_)) current->OnLeave();
  if (CVScene* next = GetScene(id)) {
    next->OnEnter();
    next->MarkOpened();
  }
  if (push == 1) {
    // A push saves the old id only if it is valid; the very first scene (current -1) leaves the
    // stack empty.
    if (InRange(currentId_)) stack_.push_back(static_cast<uint16_t>(currentId_));
    currentId_ = id;
  } else {
    // Example: stack [1,3], current 5, plain change to 3. Scene 5 is deleted if it is not
    // resident, 3 is popped and kept, 1 is deleted, and the stack ends empty with 3 current.
    if (currentId_ != id) DeleteScene(currentId_);
    UnwindStack(id);
    currentId_ = id;
  }
  return true;
}

bool CVSceneMgr::ChangeScene(int32_t id, int32_t push) {
  // Id -1 means go back, both here and in a posted request.
  if (id == -1) return PopScene();
  if (!CreateScene(id, nullptr)) return false;
  return EnterScene(id, push);
}

bool CVSceneMgr::ChangeSceneWithCover(int32_t id, int32_t push, float width, float height) {
  if (id == -1) return PopScene();
  if (!InRange(id)) return false;
  CVMenuBase* cover = nullptr;
  if (CVScene* current = GetScene(currentId_); current && coverBuilder_) {
    std::vector<CVMenuBase*> widgets;
    current->CollectWidgets(widgets);
    // Negative sizes default to 1280x720.
    cover = coverBuilder_(widgets, width < 0.0f ? 1280.0f : width, height < 0.0f ? 720.0f : height);
  }
  const bool existed = scenes_[id] != nullptr;
  // CreateScene takes the cover only when it succeeds on a new scene. Otherwise the cover is
  // deleted here.
  if (!CreateScene(id, existed ? nullptr : cover)) {
    delete cover;
    return false;
  }
  if (existed) delete cover;
  return EnterScene(id, push);
}

bool CVSceneMgr::PopScene() {
  // With an empty stack nothing happens and false is returned.
  if (stack_.empty()) return false;
  const int32_t popped = stack_.back();
  stack_.pop_back();
  if (CVScene* current = GetScene(currentId_)) current->OnLeave();
  if (CVScene* back = GetScene(popped)) back->OnEnter();
  // The popped-from scene is deleted unless it is resident or is the same id.
  if (currentId_ != popped) DeleteScene(currentId_);
  currentId_ = popped;
  return true;
}

void CVSceneMgr::UnwindStack(int32_t keepId) {
  while (!stack_.empty()) {
    const int32_t id = stack_.back();
    stack_.pop_back();
    // keepId -1 deletes every stacked scene, subject to DeleteScene's residency rule.
    if (id != keepId) DeleteScene(id);
  }
}

void CVSceneMgr::RequestChange(int32_t id, int32_t push) {
  // Only one request is pending at a time: a later call in the same step replaces it. Mode 0 is a
  // plain change and 2 a change with cover. Target 0 means no request.
  request_.Clear();
  request_.mode = 0;
  request_.target = id;
  request_.push = push;
}

void CVSceneMgr::RequestChangeWithCover(int32_t id, int32_t push, float width, float height) {
  request_.Clear();
  request_.mode = 2;
  request_.target = id;
  request_.push = push;
  request_.coverWidth = width;
  request_.coverHeight = height;
}

bool CVSceneMgr::Update() {
  // Input is polled before anything else in the step.
  input_.Update();
  if (!InRange(static_cast<int16_t>(currentId_))) return false;
  ++updateDepth_;
  int32_t result = -1;
  // A request pending at the start of the step skips the scene's update. A request the scene posts
  // during its update is carried out later in this same step.
  if (request_.target == 0) {
    // dt is the real frame time rebuilt from the ratio: twice the logic step elapsed gives twice
    // kLogicStepMs.
    if (CVScene* scene = GetScene(currentId_)) result = scene->Update(frameRatio_ * kLogicStepMs);
  }
  if (request_.target != 0) {
    // Taken off before it runs: a request posted while it is carried out stays for the next step.
    const SceneChangeRequest r = request_;
    request_.Clear();
    const bool ok = r.mode == 2 ? ChangeSceneWithCover(r.target, r.push, r.coverWidth, r.coverHeight)
                                : ChangeScene(r.target, r.push);
    if (!ok) {
      // Nothing changes while the scene would wait for it, so a retry could never succeed.
      plat::Log("scene", "change request to scene %d (push %d) failed and was dropped; scene %d stays", r.target,
                r.push, currentId_);
    }
  }
  if (result != -1) {
    if (const SceneFlowRecord* record = FindRecord(currentId_)) {
      // A copy: a change may replace the table's owner scene but never the table itself.
      const auto transitions = record->transitions;
      for (const v4fmt::SceneTransition& t : transitions) {
        // The first matching transition whose change succeeds is taken; a failing one falls
        // through to the next match.
        if (t.result == result && ChangeScene(t.nextScene, t.pushMode)) break;
      }
    }
  }
  // Only the outermost update drains the graveyard, so a scene is never destroyed while its own
  // update is on the call stack.
  if (--updateDepth_ == 0) DrainGraveyard();
  return true;
}

void CVSceneMgr::Draw() {
  if (CVScene* scene = GetScene(currentId_)) scene->Draw();
}

bool CVSceneMgr::UpdateFrameTimer() {
  const uint32_t now = GetGameTimeMs();
  float elapsed = 16.66667f;
  // The first call has no earlier time and assumes one 16.67 ms frame.
  if (timerStarted_) elapsed = static_cast<float>(now - lastFrameMs_);  // unsigned: wraps correctly
  frameRatio_ = elapsed / kLogicStepMs;
  // Under one step, false is returned and lastFrameMs_ is kept, so time keeps building until a
  // full step has passed.
  if (frameRatio_ < 1.0f) return false;
  lastFrameMs_ = now;
  timerStarted_ = true;
  return true;
}

void CVSceneMgr::BroadcastDeviceReset() {
  for (CVScene* scene : scenes_) {
    if (scene) scene->OnDeviceReset();
  }
}

void CVSceneMgr::DeleteAllScenes() {
  // Scenes are deleted without Stop, resident ones included. UnwindStack then only empties the
  // stack, because every slot is already null and DeleteScene refuses.
  for (CVScene*& scene : scenes_) {
    delete scene;
    scene = nullptr;
  }
  for (CVScene* scene : graveyard_) delete scene;
  graveyard_.clear();
  UnwindStack(-1);
}

CVScene* CVSceneMgr::GetStackTopScene() const {
  // When the current scene was pushed, this is the scene beneath it.
  if (stack_.empty()) return nullptr;
  return GetScene(stack_.back());
}

int32_t CVSceneMgr::GetMouseButton() const {
  // The left button wins when both are down: 1 means left, 2 right, 0 neither.
  if (input_.IsDown(VK_LBUTTON)) return 1;
  if (input_.IsDown(VK_RBUTTON)) return 2;
  return 0;
}

CVSceneMgr& GetSceneMgr() {
  // Built on first use; Reset runs in its constructor.
  static CVSceneMgr mgr;
  return mgr;
}

CVScene* GetSceneById(int32_t id) { return GetSceneMgr().GetScene(id); }

// With clear, the value is read and zeroed in one atomic exchange, so a wheel step arriving
// between the two is not lost.
int32_t GetWheelDelta(bool clear) { return clear ? g_WheelWord.exchange(0) : g_WheelWord.load(); }
