/*
 * Connects the movie manager to window widgets and to the transition shader. CDGTextureMovieTarget
 * receives each decoded RGBA picture, scales it to the texture's surface size by nearest sample
 * and uploads it. Each port keeps its targets in a map keyed by movie id, so a target lives until
 * its movie is closed or re-targeted. Close and the destructors take the target off the manager
 * before it is destroyed.
 */
#include "ui/widgets/widget_movie_port.h"

#include <algorithm>

#include "movie/movie_mgr.h"
#include "movie/movie_screen.h"
#include "render/dg_manager.h"
#include "render/dg_texture.h"
#include "render/texture_holder.h"

CDGTextureMovieTarget::CDGTextureMovieTarget(CDGTexture* texture) : texture_(texture) {
  if (texture_) texture_->AddRef();
}

CDGTextureMovieTarget::~CDGTextureMovieTarget() {
  if (texture_) texture_->Release();
}

void CDGTextureMovieTarget::OnMovieFrame(const uint8_t* rgba, int width, int height, int pitch) {
  uint32_t tw = 0, th = 0;
  // pitch must cover width * 4 bytes, so each source row holds width RGBA pixels.
  if (!texture_ || !rgba || width <= 0 || height <= 0 || pitch < width * 4) return;
  if (!texture_->GetSurfaceSize(&tw, &th) || tw == 0 || th == 0) return;
  // The scaling buffer is kept across frames, so a steady texture size does not reallocate.
  scaled_.resize(static_cast<size_t>(tw) * th * 4);
  for (uint32_t y = 0; y < th; ++y) {
    // Nearest-sample row mapping, in 64-bit so y * height cannot overflow. Example: a 480-row
    // movie into a 256-row texture reads source row 255 * 480 / 256 = 478 for y = 255.
    const uint8_t* src = rgba + static_cast<size_t>(static_cast<int64_t>(y) * height / th) * pitch;
    uint8_t* dst = scaled_.data() + static_cast<size_t>(y) * tw * 4;
    for (uint32_t x = 0; x < tw; ++x) {
      // Columns are mapped the same way, with each source pixel being 4 bytes.
      const uint8_t* p = src + static_cast<size_t>(static_cast<int64_t>(x) * width / tw) * 4;
      std::copy(p, p + 4, dst + x * 4);
    }
  }
  // updates_ counts only uploads that succeeded.
  if (texture_->ApplyUpload(plat::Rect{0, 0, static_cast<int>(tw), static_cast<int>(th)}, scaled_)) ++updates_;
}

MovieMgrShaderPort::~MovieMgrShaderPort() {
  // Clears the manager's pointer to each target before the map destroys the targets, so the
  // manager is not left pointing at freed targets.
  for (auto& [id, target] : targets_) GetMovieMgr().SetTargetTexture(id, nullptr);
}

int32_t MovieMgrShaderPort::Open(const char* path, CVTexture* target) {
  CDGTexture* t = target ? target->GetTexture() : nullptr;
  if (!t) return -1;
  // The sink exists before the open, so the manager has it from the start. If the open fails, the
  // unique_ptr frees it.
  auto sink = std::make_unique<CDGTextureMovieTarget>(t);
  MovieMgr& mgr = GetMovieMgr();
  const int32_t id = mgr.OpenTextureMovie(-1, path, sink.get());
  if (id < 0) return -1;
  // An earlier target stored under the same id is replaced and destroyed.
  targets_[id] = std::move(sink);
  // The shader's movie plays once (no loop).
  mgr.Play(id, false);
  return id;
}

bool MovieMgrShaderPort::IsFinished(int32_t id) { return GetMovieMgr().IsFinished(id); }

void MovieMgrShaderPort::Close(int32_t id) {
  // The manager closes first, then the target it was writing into is freed.
  GetMovieMgr().Close(id);
  targets_.erase(id);
}

MovieMgrWidgetPort::MovieMgrWidgetPort() = default;

MovieMgrWidgetPort::~MovieMgrWidgetPort() {
  for (auto& [id, target] : targets_) GetMovieMgr().SetTargetTexture(id, nullptr);
}

int32_t MovieMgrWidgetPort::Open(const char* path) {
  MovieMgr& mgr = GetMovieMgr();
  // Opened without a target; SetTarget attaches one later.
  const int32_t id = mgr.OpenTextureMovie(-1, path, nullptr);
  if (id < 0) return -1;
  uint32_t w = 0, h = 0;
  mgr.GetVideoSize(id, &w, &h);
  // A zero video size counts as unplayable. The player is closed so it does not stay open with an
  // id nobody holds.
  if (w == 0 || h == 0) {
    mgr.Close(id);
    return -1;
  }
  return id;
}

void MovieMgrWidgetPort::GetVideoSize(int32_t id, uint32_t* w, uint32_t* h) { GetMovieMgr().GetVideoSize(id, w, h); }

void MovieMgrWidgetPort::SetTarget(int32_t id, CVTexture* texture) {
  CDGTexture* t = texture ? texture->GetTexture() : nullptr;
  CDGManager* mgr = t ? t->GetManager() : nullptr;
  // With no texture or no device, the movie is detached and any target kept for it is freed.
  if (!t || !mgr || !mgr->Device()) {
    GetMovieMgr().SetTargetTexture(id, nullptr);
    targets_.erase(id);
    return;
  }
  auto target = std::make_unique<CDGTextureMovieTarget>(t);
  // The manager is pointed at the new target before it is stored. Storing it replaces and destroys
  // the previous target, which the manager no longer points at.
  GetMovieMgr().SetTargetTexture(id, target.get());
  targets_[id] = std::move(target);
}

void MovieMgrWidgetPort::Play(int32_t id, bool loop) { GetMovieMgr().Play(id, loop); }

bool MovieMgrWidgetPort::IsFinished(int32_t id) { return GetMovieMgr().IsFinished(id); }

void MovieMgrWidgetPort::Close(int32_t id) {
  GetMovieMgr().Close(id);
  targets_.erase(id);
}

WidgetMoviePort* MovieWidgetPort() {
  // Made on the first call and never deleted, so its destructor does not run at exit.
  static MovieMgrWidgetPort* port = new MovieMgrWidgetPort();
  return port;
}

ShaderMoviePort* MovieShaderPort() {
  static MovieMgrShaderPort* port = new MovieMgrShaderPort();
  return port;
}
