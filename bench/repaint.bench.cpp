// SPDX-License-Identifier: MIT
// A whole repaint of the main window in pixels, as the desktop display
// paints it after any change: every control of the window drawn through the
// pixel device into a surface in memory, at scale 1 and 2 (the copy of the
// surface to the X server that follows on the desktop is not counted).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <map>
#include <memory>

#include "desktop/look.h"
#include "desktop/pixel_device.h"
#include "desktop/ui_font.h"
#include "resources/resources.h"
#include "shell/shell.h"
#include "window/screen.h"
#include "window/window.h"

namespace {

using namespace brivox;

// A window host with a surface in memory for each window.
class MemoryHost : public Screen, public WindowHost {
public:
    MemoryHost(std::unique_ptr<desktop::UiFont> font, int line)
        : font_(std::move(font)),
          line_(line),
          measure_(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGB888)),
          metrics_(measure_, *font_, desktop::LightTheme(), line) {}
    ~MemoryHost() override {
        for (auto& [id, surface] : surfaces_) SDL_FreeSurface(surface);
        SDL_FreeSurface(measure_);
    }
    int Width() const override { return 2560; }
    int Height() const override { return 1600; }
    void Write(int, int, std::span<const Cell>) override {}
    void SetCursor(int, int, bool) override {}
    void Flush() override {}
    const Device* Metrics() const override { return &metrics_; }
    WindowHost* Host() override { return this; }

    void Arrange(std::span<const TopLevelView> views) override {
        for (const TopLevelView& v : views) {
            SDL_Surface*& surface = surfaces_[v.id];
            if (surface && surface->w == v.rect.w && surface->h == v.rect.h) continue;
            if (surface) SDL_FreeSurface(surface);
            surface = SDL_CreateRGBSurfaceWithFormat(0, v.rect.w, v.rect.h, 32, SDL_PIXELFORMAT_RGB888);
        }
    }
    Device* BeginPaint(std::uint32_t id) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end() || !it->second) return nullptr;
        device_ = std::make_unique<desktop::PixelDevice>(it->second, *font_, desktop::LightTheme(), line_);
        return device_.get();
    }
    void EndPaint(std::uint32_t) override { device_.reset(); }

private:
    std::unique_ptr<desktop::UiFont> font_;
    int line_;
    SDL_Surface* measure_;
    desktop::PixelDevice metrics_;
    std::unique_ptr<desktop::PixelDevice> device_;
    std::map<std::uint32_t, SDL_Surface*> surfaces_;
};

class NoInput : public InputSource {
public:
    std::optional<InputEvent> Poll() override { return std::nullopt; }
    std::optional<InputEvent> Wait() override { return std::nullopt; }
};

void BM_RepaintMainWindow(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    auto font = desktop::UiFont::Open(desktop::DialogFontPixels(scale));
    if (!font) {
        state.SkipWithError(font.error().c_str());
        return;
    }
    InitWindowSystem(std::make_unique<MemoryHost>(std::move(*font), scale), std::make_unique<NoInput>());
    InstallResources();
    InitStartupPaths();
    RegisterMainClass(0);
    // The main window's class fills it as it is made.
    const HWND window = CreateDialog(0, IDD_MAIN, HWND{}, nullptr);
    if (!window) {
        state.SkipWithError("the main window could not be made");
        return;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    for (auto _ : state) {
        InvalidateWindow(window);
        UpdateWindow(window);
    }
    DestroyWindow(window);
}
BENCHMARK(BM_RepaintMainWindow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
