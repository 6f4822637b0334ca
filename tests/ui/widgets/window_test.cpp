// Window widget on the null device with pictures made in a temporary program folder: loading by
// extension, name patterns, hold and load-on-open bookkeeping, movies through a fake port, hit
// test edges, drawing values and the capture into a texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_box.h"
#include "render/sprite.h"
#include "render/texture_holder.h"
#include "tests/support/recording_boxes.h"
#include "ui/menus/menu_root.h"
#include "ui/widgets/menu_window.h"
#include "widget_fixture.h"
#include "tests/support/scoped_services.h"
#include "ui/widgets/widget_services.h"
#include "core/core_services.h"

namespace {

// Holds the state of a window test. It writes three solid pictures into the temporary program
// folder: 64 by 32 with an upper-case .PNG extension, 16 by 8 named for the %02d pattern, and 40
// by 20. It also makes a root registered with the menu manager. Members are built in order, so the
// folder and null graphics exist before any window loads.
struct WindowWorld {
  WidgetEnv env;
  v4test::TempModuleDir dir;
  v4test::NullUiGraphics gfx;
  CVMenuSceneRoot* root = nullptr;
  WindowWorld() {
    dir.Write("Data/img/a.PNG", v4test::SolidPng(64, 32, 0xFF0000FF));
    dir.Write("Data/img/n03.png", v4test::SolidPng(16, 8, 0x00FF00FF));
    dir.Write("Data/img/b.png", v4test::SolidPng(40, 20, 0x0000FFFF));
    root = new CVMenuSceneRoot();
    GetMenuMgr().RegisterRoot(root);
  }
  // Width and height of -1 and a source of (0, 0, -1, -1) size the window from the picture. With
  // loadOnOpen the picture is only named at creation and is loaded when the window opens.
  CVMenuWindow* Window(const char* name, bool loadOnOpen, float x = 0, float y = 0) {
    SpriteWindowParams p;
    p.pictureName = name;
    p.position = Vector3(x, y, 0);
    p.width = p.height = -1;  // from the picture
    p.source = FRect(0, 0, -1, -1);
    p.loadOnOpen = loadOnOpen;
    return GetMenuMgr().CreateMenuSpriteWindow(root, p);
  }
};

// Width of the shown picture, 0 when none.
int32_t TexW(const CVMenuWindow* w) { return w->sprite && w->sprite->texture ? w->sprite->texture->GetWidth() : 0; }

// A movie port that records every call. Open answers id 3, or -1 when fail is set. The video is
// always 320 by 180, and IsFinished returns whatever the test put in finished.
class FakeMovies : public WidgetMoviePort {
 public:
  int32_t Open(const char* path) override {
    opened.emplace_back(path);
    return fail ? -1 : 3;
  }
  void GetVideoSize(int32_t, uint32_t* w, uint32_t* h) override {
    *w = 320;
    *h = 180;
  }
  void SetTarget(int32_t, CVTexture* t) override { target = t; }
  void Play(int32_t id, bool loop) override { played.emplace_back(id, loop); }
  bool IsFinished(int32_t) override { return finished; }
  void Close(int32_t id) override { closed.push_back(id); }
  bool fail = false, finished = false;
  CVTexture* target = nullptr;
  std::vector<std::string> opened;
  std::vector<std::pair<int32_t, bool>> played;
  std::vector<int32_t> closed;
};

TEST(Window, LoadImageFileDispatchesByExtension) {
  WindowWorld w;
  FakeMovies movies;
  ScopedServices<UiServices> scopedUi([&](UiServices& sv) { sv.movies = &movies; });
  CVMenuWindow* win = w.Window("", false);
  // The extension is matched regardless of case: .PNG and .png load a texture and .MDM opens a
  // movie through the port. .bmp and a name without an extension change nothing, not even
  // pictureName.
  struct Case {
    const char* name;
    bool texture, movie;
  } cases[] = {{"Data\\img\\a.PNG", true, false},
               {"Data\\img\\b.png", true, false},
               {"Data\\media\\op.MDM", false, true},
               {"Data\\media\\x.bmp", false, false},
               {"noextension", false, false}};
  for (const Case& c : cases) {
    // The open count and the name are taken before each call, so each case is judged on its own
    // effect.
    const size_t opens = movies.opened.size();
    const FixedPath before = win->pictureName;
    win->LoadImageFile(c.name, false);
    EXPECT_EQ(movies.opened.size(), opens + (c.movie ? 1 : 0)) << c.name;
    if (c.texture || c.movie) {
      EXPECT_STREQ(win->pictureName.CStr(), c.name);
    } else {
      EXPECT_STREQ(win->pictureName.CStr(), before.CStr()) << c.name;
    }
  }
  // The movie was the last load that succeeded, so the texture seen here is the target given to
  // the port.
  ASSERT_NE(win->sprite->texture, nullptr);
  // The movie took the video's size, one cell, a blank target texture.
  EXPECT_EQ(win->movieId, 3);
  EXPECT_FLOAT_EQ(win->sprite->width, 320);
  EXPECT_EQ(movies.target, win->sprite->texture);
  // The path handed to the port still holds the file name with its case.
  EXPECT_NE(movies.opened.back().find("op.MDM"), std::string::npos);
  // Changing the loop reaches the port as Play with the movie id 3 and true.
  win->SetMovieLoop(true);
  EXPECT_EQ(movies.played.back(), std::make_pair(3, true));
  EXPECT_FALSE(win->IsMovieStopped());
  // The stopped state is read from the port on each call, so flipping finished changes the answer
  // at once.
  movies.finished = true;
  EXPECT_TRUE(win->IsMovieStopped());
  win->LoadImageFile("Data\\img\\a.PNG", false);  // a new picture closes the movie
  EXPECT_EQ(movies.closed, std::vector<int32_t>{3});
  EXPECT_EQ(win->movieId, -1);
}

TEST(Window, MovieThatDoesNotOpenShowsTheBoxAndKeepsTheName) {
  WindowWorld w;
  FakeMovies movies;
  movies.fail = true;
  v4test::RecordingBoxes boxes;
  ScopedServices<UiServices> scopedUi2([&](UiServices& sv) { sv.movies = &movies; });
  // The recorder lives on this stack frame, so it is uninstalled before the ASSERTs below. Those
  // return early on failure and would otherwise leave a pointer to it installed.
  InstallMember(&CoreServices::errorBoxes, &boxes);
  CVMenuWindow* win = w.Window("", false);
  // A picture is set first, to show that the failed movie keeps b.png as the name and takes no id.
  win->SetTexture("Data\\img\\b.png", false);
  win->SetMovie("Data\\media\\gone.mdm", false);
  InstallMember(&CoreServices::errorBoxes, nullptr);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The box text is the requested path, a newline and a fixed failure message. The title is a
  // fixed load-error caption.
  EXPECT_EQ(boxes.boxes[0].text, std::string("Data\\media\\gone.mdm\nの読み込みに失敗しました。"));
  EXPECT_EQ(boxes.boxes[0].title, std::string("ファイルロードエラー"));
  EXPECT_STREQ(win->pictureName.CStr(), "Data\\img\\b.png");
  EXPECT_EQ(win->movieId, -1);
}

TEST(Window, SetTextureSameNameNeedsForce) {
  WindowWorld w;
  CVMenuWindow* win = w.Window("", false);
  EXPECT_TRUE(win->SetTexture("Data\\img\\b.png", false));
  ASSERT_NE(win->sprite->texture, nullptr);
  EXPECT_EQ(win->sprite->texture->GetWidth(), 40);
  // The same name without force is refused, and force reloads it.
  EXPECT_FALSE(win->SetTexture("Data\\img\\b.png", false));
  EXPECT_TRUE(win->SetTexture("Data\\img\\b.png", true));
  EXPECT_NE(win->sprite->texture, nullptr);
  // CreateMenuWindow gives a window with no sprite, so even a forced load fails.
  CVMenuWindow* bare = GetMenuMgr().CreateMenuWindow(w.root, Vector3(0, 0, 0));
  EXPECT_FALSE(bare->SetTexture("Data\\img\\b.png", true));
}

// The model animation's two state words as the widget reads them: playing (flag 2) and ended on
// the last step (flag 3); a window without a sprite answers false to both.
TEST(Window, SpriteAnimationFlagsReadBack) {
  WindowWorld w;
  CVMenuWindow* bare = GetMenuMgr().CreateMenuWindow(w.root, Vector3(0, 0, 0));
  ASSERT_EQ(bare->sprite, nullptr);
  EXPECT_FALSE(bare->TestSpriteFlag2());
  EXPECT_FALSE(bare->TestSpriteFlag3());
  bare->SetSpriteFlag1();  // nothing to restart
  CVMenuWindow* win = w.Window("Data\\img\\b.png", false);
  ASSERT_NE(win->sprite, nullptr);
  struct Case {
    bool request, playing, stopped;
    bool flag2, flag3;
  } cases[] = {
      {false, false, false, false, false}, {true, false, false, false, false},  // asked for, not yet stepped
      {false, true, false, true, false},   {false, false, true, false, true},
      {true, true, false, true, false},  // a restart while it plays
  };
  for (const Case& c : cases) {
    // All bits are cleared, so each case starts from nothing set.
    win->sprite->flags.bits = 0;
    if (c.request) win->SetSpriteFlag1();
    win->sprite->flags.Set(CVSprite::kFlagAnimPlaying, c.playing);
    win->sprite->flags.Set(CVSprite::kFlagAnimStopped, c.stopped);
    // The request bit comes only from SetSpriteFlag1 and feeds neither read-back. flag2 follows
    // kFlagAnimPlaying and flag3 follows kFlagAnimStopped.
    EXPECT_EQ(win->sprite->flags.Test(CVSprite::kFlagAnimRequest), c.request);
    EXPECT_EQ(win->TestSpriteFlag2(), c.flag2) << c.request << c.playing << c.stopped;
    EXPECT_EQ(win->TestSpriteFlag3(), c.flag3) << c.request << c.playing << c.stopped;
  }
}

TEST(Window, NamePatternFormatsOnlyIntegers) {
  WindowWorld w;
  CVMenuWindow* win = w.Window("", false);
  // No pattern is set yet, so there is nothing to format and the call fails.
  EXPECT_FALSE(win->SetTextureF(3, false));  // no pattern
  win->SetNamePattern("Data\\img\\n%02d.png");
  // %02d with 3 gives n03.png, the 16 by 8 picture that WindowWorld wrote.
  EXPECT_TRUE(win->SetTextureF(3, false));
  EXPECT_STREQ(win->pictureName.CStr(), "Data\\img\\n03.png");
  ASSERT_NE(win->sprite->texture, nullptr);
  EXPECT_EQ(win->sprite->texture->GetWidth(), 16);
  // A pattern with %s and %n is not formatted. SetTextureF still returns true, and the name is
  // stored exactly as written.
  win->SetNamePattern("Data\\img\\%s%n.png");
  EXPECT_TRUE(win->SetTextureF(3, false));
  EXPECT_STREQ(win->pictureName.CStr(), "Data\\img\\%s%n.png");
}

TEST(Window, LoadOnOpenReleasesOnCloseAndReloadsOnOpen) {
  WindowWorld w;
  CVMenuWindow* win = w.Window("Data\\img\\a.PNG", true);
  EXPECT_EQ(win->sprite->texture, nullptr);  // nothing loaded at creation
  // Two rounds show that the release on Close and the reload on Open both repeat, not just happen
  // once.
  for (int round = 0; round < 2; ++round) {
    // State 1 is set before each open, and the sprite is expected on cell 1 once the picture
    // arrives.
    win->SetState(1, 0);
    w.root->Open(0, 0, 0);
    ASSERT_NE(win->sprite->texture, nullptr) << round;
    EXPECT_EQ(win->sprite->texture->GetWidth(), 64);
    EXPECT_FLOAT_EQ(win->sprite->width, 64);
    EXPECT_EQ(win->sprite->cell, 1);
    // The bar length follows the picture once it is known.
    EXPECT_FLOAT_EQ(win->vectorA.x, 64);
    EXPECT_FLOAT_EQ(win->halfExtent.x, win->size.x / 2);
    w.root->Close();
    EXPECT_EQ(win->sprite->texture, nullptr) << round;
  }
  // Without bit 2 the picture stays for the window's life.
  CVMenuWindow* kept = w.Window("Data\\img\\b.png", false);
  // Without load-on-open the picture is loaded at creation, and opening and closing the root
  // leaves it in place.
  ASSERT_NE(kept->sprite->texture, nullptr);
  w.root->Open(0, 0, 0);
  w.root->Close();
  EXPECT_NE(kept->sprite->texture, nullptr);
}

TEST(Window, HoldBitDefersAndReloads) {
  WindowWorld w;
  CVMenuWindow* win = w.Window("", false);
  // Hold set on the window defers loading: SetTexture below records the name but leaves no
  // texture.
  win->SetFlagAll(kWfHold, true);
  win->SetTexture("Data\\img\\b.png", false);
  EXPECT_EQ(TexW(win), 0);
  EXPECT_STREQ(win->pictureName.CStr(), "Data\\img\\b.png");
  // Clearing hold from the root reaches the window and loads the name recorded while it was held.
  w.root->SetFlagAll(kWfHold, false);  // clearing through the tree reloads
  ASSERT_NE(win->sprite->texture, nullptr);
  EXPECT_EQ(win->sprite->texture->GetWidth(), 40);
  // Setting it with SetFlag reloads too: with bit 2 that releases the picture while held.
  win->flags.Set(kWfLoadOnOpen, 1);
  win->SetFlag(kWfHold, true);
  EXPECT_EQ(TexW(win), 0);
  EXPECT_STREQ(win->pictureName.CStr(), "Data\\img\\b.png");
  // Clearing hold for sprite-type widgets loads the picture again.
  win->SetFlagByType(kWidgetSprite, kWfHold, false);
  EXPECT_NE(win->sprite->texture, nullptr);
}

TEST(Window, HitTestEdges) {
  struct Case {
    float posX;
    int32_t x;
    bool inside;
  } cases[] = {
      {100.5f, 100, true},                                                // local -0.5: -0.501 truncates to 0
      {100.999f, 100, false},                                             // local -0.999: -1.0
      {100.0f, 100, true},    {100.0f, 139, true}, {100.0f, 140, false},  // the right edge
      {100.0f, 99, false},
  };
  for (const Case& c : cases) {
    WindowWorld w;
    // A fresh world per case, so only one window is under the point.
    CVMenuWindow* win = w.Window("Data\\img\\b.png", false, c.posX, 50);
    w.root->Open(0, 0, 0);
    EXPECT_EQ(win->HitTest(c.x, 55), c.inside) << c.posX << " " << c.x;
  }
  WindowWorld w;
  CVMenuWindow* win = w.Window("Data\\img\\b.png", false, 100, 50);
  w.root->Open(0, 0, 0);
  EXPECT_TRUE(win->HitTest(110, 55));
  // kWfNoHit turns off a hit at a point that was inside.
  win->flags.Set(kWfNoHit, 1);
  EXPECT_FALSE(win->HitTest(110, 55));
  win->flags.Set(kWfNoHit, 0);
  // A depth bound of 50 also rejects the hit. WidgetEnv resets the bound to 0 when built and when
  // destroyed, so it does not carry into other tests.
  GetMenuMgr().SetDepthBound(50);
  EXPECT_FALSE(win->HitTest(110, 55));
}

TEST(Window, DrawPassesColourAlphaAndFlags) {
  WindowWorld w;
  CVMenuWindow* win = w.Window("Data\\img\\b.png", false, 10, 20);
  // The window colour and the root alpha combine. The vertex green 20 comes from the colour, and
  // alpha 255 with the root's 128 gives 128.
  win->colour = Color(10, 20, 30, 255);
  w.root->alpha = 128;
  w.root->Open(0, 0, 0);
  // A window opened this frame does not draw; one frame has to run first.
  EXPECT_FALSE(win->IsDrawable(1));  // opened this frame
  RunFrame(w.root, 0, 0, 0, 16);
  // Flags set after the frame are expected on the sprite after the next IsDrawable call, as
  // kFlagScreen shows.
  win->flags.Set(kWfMirrorX, 1);
  win->flags.Set(kWfScreen, 1);
  EXPECT_TRUE(win->IsDrawable(1));
  EXPECT_FLOAT_EQ(win->sprite->vertexColour[2].g, 20);
  EXPECT_FLOAT_EQ(win->sprite->vertexColour[0].a, 128);
  EXPECT_TRUE(win->sprite->flags.Test(CVSprite::kFlagScreen));
  Vector3 t;
  // The sprite's translation carries the window position, x 10.
  win->sprite->matrix.GetTranslation(t);
  EXPECT_FLOAT_EQ(t.x, 10);
  win->colour.a = 0;  // a colour without alpha draws transparent
  win->IsDrawable(0);
  EXPECT_FLOAT_EQ(win->sprite->vertexColour[0].a, 0);
  w.root->SetFlag(kWfShown, 0);
  EXPECT_FALSE(win->IsDrawable(0) && w.root->IsShown());
  CVMenuWindow* noPicture = w.Window("", false);
  // A window created with an empty picture name never draws.
  EXPECT_FALSE(noPicture->IsDrawable(0));
}

TEST(Window, RendersWidgetsIntoItsOwnTexture) {
  WindowWorld w;
  CVMenuWindow* a = w.Window("Data\\img\\a.PNG", false);
  CVMenuWindow* b = w.Window("Data\\img\\b.png", false, 5, 5);
  // The cover has no parent and is 128 by 72 from Cells. It is opened on its own because it is not
  // under the root.
  CVMenuWindow* cover = GetMenuMgr().CreateMenuSpriteWindow(nullptr, Cells(0, 0, 128, 72));
  w.root->Open(0, 0, 0);
  cover->Open(0, 0, 0);
  RunFrame(w.root, 0, 0, 0, 16);
  // Both windows are drawn into the cover's texture, which takes the cover's 128 by 72 size.
  EXPECT_TRUE(cover->RenderWidgetsToTexture({a, b}));
  ASSERT_NE(cover->sprite->texture, nullptr);
  EXPECT_EQ(cover->sprite->texture->GetWidth(), 128);
  EXPECT_EQ(cover->sprite->texture->GetHeight(), 72);
  // The multiply-alpha shaders were taken off again.
  EXPECT_TRUE(a->Shaders().empty());
  EXPECT_TRUE(b->Shaders().empty());
}

}  // namespace
