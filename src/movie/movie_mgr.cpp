/*
 * Keeps the open movie players in an ordered table keyed by id and guarded by one mutex, with the
 * full-screen movie under its own fixed id. OpenPlayer resolves the path, asks the read check and
 * logs why a file could not be played. UpdateMovies advances each player by the game time since
 * the previous update and drops the finished ones that asked to close. The status queries and the
 * update give up instead of waiting when another thread holds the table.
 */
#include "movie/movie_mgr.h"

#include <cstdint>
#include <string>

#include "core/game_clock.h"
#include "platform/fs/fs.h"
#include "platform/text/log.h"

// Seeded with the current game time, so the first update counts from construction and not from the
// clock's zero.
MovieMgr::MovieMgr() : lastUpdate_(GetGameTimeMs()) {}

MovieMgr::~MovieMgr() { CloseAll(); }

bool MovieMgr::Init() {
  std::lock_guard<std::mutex> lock(mu_);
  lastUpdate_ = GetGameTimeMs();
  return true;
}

// Takes no lock, because both callers already hold mu_. A player comes back even when it did not
// open, with *opened telling which. The error stays "not found" for a null name or a path that
// does not resolve.
std::unique_ptr<MoviePlayer> MovieMgr::OpenPlayer(const char* file, MovieFrameTarget* target, bool* opened) {
  auto player = std::make_unique<MoviePlayer>();
  std::string hostPath;
  *opened = false;
  std::string error = "not found";
  if (file && plat::ResolvePath(file, hostPath)) {
    // The decoder opens the file itself: the data check is asked here.
    if (plat::ReadCheckAccepts(hostPath)) {
      *opened = player->Open(hostPath, target, sinkFactory_, waitForDecoder_, &error);
    } else {
      error = "damaged";
    }
  }
  if (!*opened) plat::Log("movie", "cannot play %s: %s", file ? file : "(null)", error.c_str());
  return player;
}

bool MovieMgr::PlayFullScreen(const char* file, bool loop, bool closeWhenFinished) {
  std::lock_guard<std::mutex> lock(mu_);
  // Every movie, texture ones too, is closed first, so a failed open leaves the table empty and
  // the full-screen flag cleared.
  CloseAllLocked();
  bool opened = false;
  std::unique_ptr<MoviePlayer> player = OpenPlayer(file, fullScreenTarget_, &opened);
  if (!opened) return false;
  player->SetVolume(volume_);
  player->loop = loop;
  player->closeWhenFinished = closeWhenFinished;
  player->Play();
  fullScreen_.store(true, std::memory_order_release);
  players_[kFullScreenId] = std::move(player);
  return true;
}

int32_t MovieMgr::OpenTextureMovie(int32_t requestedId, const char* file, MovieFrameTarget* texture) {
  std::lock_guard<std::mutex> lock(mu_);
  // Nothing is opened while BlocksDisplay holds. A player is stored under the id even when its
  // file did not open.
  if (BlocksDisplay()) return -1;
  const int32_t id = AllocId(requestedId);
  bool opened = false;
  std::unique_ptr<MoviePlayer> player = OpenPlayer(file, texture, &opened);
  player->SetVolume(volume_);
  players_[id] = std::move(player);
  return id;
}

// A request of -1 asks for any id. With ids {0, 3}, a request for 3 or for -1 gives 4, and a
// request for 7 gives 7.
int32_t MovieMgr::AllocId(int32_t requestedId) const {
  if (requestedId != -1 && players_.find(requestedId) == players_.end()) return requestedId;
  if (players_.empty()) return 0;
  const int32_t largest = players_.rbegin()->first;
  if (largest < INT32_MAX) return largest + 1;
  // A script asked for the largest id there is: the next one would overflow and collide, so take
  // the smallest free id from 0 up instead.
  int32_t id = 0;
  while (players_.count(id) != 0) ++id;
  return id;
}

MoviePlayer* MovieMgr::Find(int32_t id) {
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : it->second.get();
}

bool MovieMgr::Play(int32_t id, bool loop) {
  std::lock_guard<std::mutex> lock(mu_);
  MoviePlayer* p = Find(id);
  if (!p) return false;
  p->loop = loop;
  p->Play();
  return true;
}

bool MovieMgr::PlayFromStart(int32_t id, bool loop) {
  std::lock_guard<std::mutex> lock(mu_);
  MoviePlayer* p = Find(id);
  if (!p) return false;
  p->loop = loop;
  p->SeekAndRun(0);
  return true;
}

bool MovieMgr::IsFinished(int32_t id) {
  // Reports "not finished" rather than wait while another thread holds the table. An unknown id
  // counts as finished.
  std::unique_lock<std::mutex> lock(mu_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  if (BlocksDisplay()) {
    // The flag outlives the full-screen movie: with the table empty the movie is over.
    return players_.empty() || players_.begin()->second->IsFinished();
  }
  MoviePlayer* p = Find(id);
  return !p || p->IsFinished();
}

bool MovieMgr::IsAllFinished() {
  std::unique_lock<std::mutex> lock(mu_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  // An empty table counts as all finished.
  if (BlocksDisplay()) return players_.empty() || players_.begin()->second->IsFinished();
  for (auto& [id, p] : players_) {
    if (!p->IsFinished()) return false;
  }
  return true;
}

void MovieMgr::GetVideoSize(int32_t id, uint32_t* width, uint32_t* height) {
  std::lock_guard<std::mutex> lock(mu_);
  MoviePlayer* p = Find(id);
  if (p) {
    p->GetVideoSize(width, height);
    return;
  }
  // An unknown id gives 0 for both sizes, and either pointer may be null.
  if (width) *width = 0;
  if (height) *height = 0;
}

void MovieMgr::SetTargetTexture(int32_t id, MovieFrameTarget* texture) {
  std::lock_guard<std::mutex> lock(mu_);
  if (MoviePlayer* p = Find(id)) p->SetTarget(texture);
}

void MovieMgr::SetVolumeAll(int32_t volume) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [id, p] : players_) p->SetVolume(volume);
}

void MovieMgr::Close(int32_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  players_.erase(id);
}

void MovieMgr::CloseAllLocked() {
  players_.clear();
  fullScreen_.store(false, std::memory_order_release);
}

void MovieMgr::CloseAll() {
  std::lock_guard<std::mutex> lock(mu_);
  CloseAllLocked();
}

void MovieMgr::UpdateMovies() {
  std::unique_lock<std::mutex> lock(mu_, std::try_to_lock);
  // A skipped update leaves lastUpdate_ as it was, so the missed time goes into the next update.
  if (!lock.owns_lock()) return;
  const uint32_t now = GetGameTimeMs();
  // The difference is taken modulo 2^32, so a wrap of the millisecond clock still gives the true
  // interval: last 4294967000 and now 704 give 1000 ms, or 1.0 s.
  const double elapsed = static_cast<double>(static_cast<uint32_t>(now - lastUpdate_)) / 1000.0;
  for (auto it = players_.begin(); it != players_.end();) {
    MoviePlayer& p = *it->second;
    // A player leaves the table only when Advance returns false and it neither loops nor was told
    // to stay open.
    if (!p.Advance(elapsed) && !p.loop && p.closeWhenFinished) {
      it = players_.erase(it);
    } else {
      ++it;
    }
  }
  lastUpdate_ = now;
}

void MovieMgr::SetFullScreenTarget(MovieFrameTarget* target) {
  std::lock_guard<std::mutex> lock(mu_);
  // Kept for later full-screen opens, and also handed to the full-screen player that is already
  // open.
  fullScreenTarget_ = target;
  if (MoviePlayer* p = Find(kFullScreenId)) p->SetTarget(target);
}

void MovieMgr::SetAudioSinkFactory(MovieAudioSinkFactory factory) {
  std::lock_guard<std::mutex> lock(mu_);
  sinkFactory_ = std::move(factory);
}

size_t MovieMgr::OpenCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return players_.size();
}

MovieMgr& GetMovieMgr() {
  // Built on the first call, with initialisation that is thread-safe under C++11.
  static MovieMgr mgr;
  return mgr;
}

void UpdateMovies() { GetMovieMgr().UpdateMovies(); }
