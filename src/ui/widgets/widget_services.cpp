/*
 * Holds the installed UiServices and gives widgets either an installed service or a default. Input
 * and sound fall back to built-in objects: one reads the published mouse state and wheel word, the
 * other plays through the strategy effect player. Shaders, models, movies and the text renderer
 * fall back to null. Install copies the whole struct, so every later call sees the new members.
 */
#include "ui/widgets/widget_services.h"

#include "core/cv_input.h"
#include "sound/busyo_voice.h"

namespace {

// The published mouse state of the logic step and the wheel word.
class DefaultInput : public WidgetInput {
 public:
  // Left wins when both buttons are down.
  int32_t GetMouseButton() override { return PublishedMouseLeft() ? 1 : (PublishedMouseRight() ? 2 : 0); }
  int32_t GetWheelDelta() override {
    const int32_t word = g_WheelWord.load();
    // The delta is the high 16 bits of the wheel word read as signed. Example: the word 0xFF880000
    // gives -120.
    const int16_t delta = static_cast<int16_t>(static_cast<uint32_t>(word) >> 16);
    return delta;
  }
};

class DefaultSound : public WidgetSoundSink {
 public:
  void PlayEffect(int32_t channel, int32_t number) override { PlaySlgSe(channel, number, 0); }
};

DefaultInput g_defaultInput;
DefaultSound g_defaultSound;
UiServices g_installed;

}  // namespace

const UiServices& UiServices::Installed() { return g_installed; }
void UiServices::Install(const UiServices& services) { g_installed = services; }

// A null member in the installed struct selects the built-in default.
WidgetInput& GetWidgetInput() { return g_installed.input ? *g_installed.input : g_defaultInput; }

WidgetSoundSink& GetWidgetSoundSink() { return g_installed.sound ? *g_installed.sound : g_defaultSound; }

// Without an installed factory, every kind, including the multiply-alpha kind, gives null.
WidgetShader* CreateWidgetShader(int32_t kind) { return g_installed.shaders ? g_installed.shaders(kind) : nullptr; }
WidgetShader* CreateMultiplyAlphaShader() { return CreateWidgetShader(kMultiplyAlphaKind); }

MenuModelRenderer* CreateMenuModelRenderer() { return g_installed.models ? g_installed.models() : nullptr; }

WidgetMoviePort* GetWidgetMoviePort() { return g_installed.movies; }

TextRendererFactory GetTextRendererFactory() { return g_installed.textRenderer; }
