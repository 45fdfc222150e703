#include "presentation/platform/startup.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "presentation/platform/main_loop.hpp"
#include "presentation/platform/sdl_handles.hpp"
#include "presentation/platform/sdl_memory.hpp"
#include "presentation/platform/startup_trace.hpp"
#include "presentation/platform/startup_work.hpp"
#include "presentation/paint/text_painter.hpp"
#include "presentation/paint/tile_painter.hpp"

namespace tolvane::presentation {

namespace {

constexpr int kStartupFailed = 1;
constexpr int kStartWidth = 800;
constexpr int kStartHeight = 600;

int report_failure(std::string_view step, std::string_view error) {
    std::fprintf(stderr, "Tolvane could not start: %.*s failed: %.*s\n", static_cast<int>(step.size()), step.data(),
                 static_cast<int>(error.size()), error.data());
    return kStartupFailed;
}

int report_sdl_failure(std::string_view step) { return report_failure(step, SDL_GetError()); }

// Each object is released by the destructor of the step that made it, so a
// failed step unwinds exactly what was made before it, newest first.
struct SdlContext {
    ~SdlContext() { SDL_Quit(); }
};
struct EventPump {
    ~EventPump() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
};
struct StartupWorkFinisher {
    StartupWork& work;
    ~StartupWorkFinisher() { work.finish(); }
};

// Start-up measurements (bench/startup.sh) set TOLVANE_EXIT_AFTER_FIRST_FRAME=1
// so that the game ends right after presenting its first frame.
bool exit_after_first_frame() {
    const char* value = std::getenv("TOLVANE_EXIT_AFTER_FIRST_FRAME");
    return value != nullptr && std::string_view(value) == "1";
}

// The window's framebuffer where the renderer draws straight into it (the
// software renderer); nothing when it draws elsewhere, where asking for the
// window's surface would make one.
std::span<const std::byte> window_framebuffer(SDL_Window* window, SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) == 0) return {};
    const SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->pixels == nullptr || surface->pitch <= 0 || surface->h <= 0) return {};
    return {static_cast<const std::byte*>(surface->pixels),
            static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h)};
}

// The scale the game draws at (see ui_scale_for), and the smallest window in
// which the key panel and the log still fit, both at that scale. Tiles and
// text are copied at a whole multiple, so their pixels stay crisp.
void apply_ui_scale(SDL_Window* window, SDL_Renderer* renderer) {
    float diagonal_dpi = 0.0f;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayDPI(display, &diagonal_dpi, nullptr, nullptr) != 0) diagonal_dpi = 0.0f;
    const int scale = ui_scale_for(std::getenv("TOLVANE_UI_SCALE"), diagonal_dpi);
    if (scale > 1) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // Should the renderer refuse a scale, the game is drawn at its natural
        // size, small but whole: no reason to stop.
        (void)SDL_RenderSetScale(renderer, static_cast<float>(scale), static_cast<float>(scale));
        SDL_SetWindowSize(window, kStartWidth * scale, kStartHeight * scale);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_SetWindowMinimumSize(window, kMinimumWidth * scale, kMinimumHeight * scale);
}

}  // namespace

int run_game(const FrameHooksFactory& make_hooks, const StartupPreparation& prepare) {
    const auto start_instant = std::chrono::steady_clock::now();
    // Before SDL allocates anything. Should SDL refuse, its own allocator serves as well.
    (void)sdl_memory::install();
    // Decodes the tile sheet and runs the preparation while SDL starts; joined
    // before the hooks are made.
    StartupWork work(prepare ? std::function<void()>([&prepare, start_instant] { prepare(start_instant); })
                             : std::function<void()>());

    if (SDL_Init(0) != 0) return report_sdl_failure("SDL initialisation");
    SdlContext sdl;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return report_sdl_failure("video subsystem");
    startup_trace::mark("video");

    const WindowHandle window{SDL_CreateWindow("Tolvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kStartWidth, kStartHeight,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI)};
    if (!window) return report_sdl_failure("window");

    // Where the software renderer is used, it draws into the window's surface,
    // which SDL would otherwise back with a texture of an accelerated renderer
    // of its own: on a machine without a graphics card that means compiling
    // shaders on the processor before the first present, which took longer
    // than all the rest of start-up. The plain window surface shows the same
    // pixels. An SDL_FRAMEBUFFER_ACCELERATION setting in the environment wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const RendererHandle renderer{SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_PRESENTVSYNC)};
    if (!renderer) return report_sdl_failure("renderer");
    // The thread reads the framebuffer's memory: it must be done before a
    // failed step below releases the renderer and the window.
    const StartupWorkFinisher finish_before_the_window{work};
    work.warm_up(window_framebuffer(window.get(), renderer.get()));
    startup_trace::mark("renderer");
    apply_ui_scale(window.get(), renderer.get());

    // Declared in creation order so that they are destroyed tiles first, then text.
    std::optional<TextPainter> text;
    std::optional<TilePainter> tiles;
    {
        auto created = TextPainter::create(renderer.get());
        if (!created) return report_failure("text painter", created.error());
        text.emplace(std::move(created).value());
    }
    startup_trace::mark("text_painter");
    {
        auto sheet = work.take_tile_sheet();
        if (!sheet) return report_failure("tile painter", sheet.error());
        auto created = TilePainter::create_from_pixels(renderer.get(), sheet.value());
        if (!created) return report_failure("tile painter", created.error());
        tiles.emplace(std::move(created).value());
    }
    startup_trace::mark("tile_painter");

    // The hooks go here: destroyed after the cursors and the event pump below,
    // before the painters.
    std::unique_ptr<FrameHooks> hooks;

    const CursorHandle arrow{SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW)};
    if (!arrow) return report_sdl_failure("arrow cursor");
    // Not every system has a hand cursor; an arrow in its place is good enough.
    CursorHandle hand{SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND)};
    if (!hand) hand.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
    if (!hand) return report_sdl_failure("hand cursor");

    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return report_sdl_failure("event pump");
    EventPump events;

    // The preparation's results are the factory's, and the framebuffer is
    // drawn into from the first frame on.
    work.finish();
    hooks = make_hooks();
    MainLoop loop(renderer.get(), *text, *tiles, arrow.get(), hand.get(), *hooks, start_instant);
    loop.set_pacing(pacing_for(renderer.get()));
    if (exit_after_first_frame()) {
        startup_trace::mark("hooks");
        loop.setup();
        startup_trace::mark("setup");
        (void)loop.run_frame();  // one frame is all that is asked, whatever it asks for next
        startup_trace::mark("first_present");
        startup_trace::print(stderr);
        return 0;
    }
    loop.run();
    return 0;
}

}  // namespace tolvane::presentation
