/*
 * Tests LogPanel by its pixels on a software canvas and by how much of the log it words. The
 * central test gives one generated log to the panel and to a plain reference routine that words
 * every entry, then compares the two canvases over their full area. The other tests fix the fill
 * and outline for an empty log, and bound the distance from the first drawn entry to the end of a
 * long one. SDL's video subsystem is up for the whole suite, and each canvas has its own text
 * painter.
 */
#include "presentation/paint/log_panel.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "presentation/paint/text_painter.hpp"
#include "view/text_style.hpp"
#include "support/software_canvas.hpp"

namespace tolvane::presentation {
namespace log_panel_test {

using testing::Rgba;
using testing::SoftwareCanvas;

constexpr Rgba kBackground{51, 51, 51, 255};

// A log with every shape of entry: one-line and two-line messages, a message
// without a trailing line break (StatTrained), several entries sharing a
// round, names long enough to wrap in a narrow panel, days past 99.
GameLog sample_log(std::size_t entries) {
    GameLog log;
    const FighterName hero = FighterName::custom("Captain Ilse Marigold Vantongeren of the deep survey");
    for (std::size_t i = 0; i < entries; ++i) {
        // Integer halving gives entries 2 and 3 the same time, 2. Entry 7 jumps to 90 000 004 and
        // entry 8 falls back to 5, so times do not rise steadily. A step of 7 against the cycle of
        // 6 below moves the long timestamp on to another message kind each time.
        const std::uint64_t time = 1 + i / 2 + (i % 7 == 0 ? 90'000'000 : 0);
        switch (i % 6) {
            case 0: log.push(time, msg::Hit{3, 5, 11, 10, FighterKind::Astronaut, FighterKind::Slime}); break;
            case 1: log.push(time, msg::Miss{1, 10, 12, FighterKind::Roach, hero}); break;
            case 2: log.push(time, msg::StatTrained{Stat::Arm, FighterKind::Astronaut}); break;
            case 3: log.push(time, msg::Incapacitated{FighterKind::RockMan}); break;
            case 4: log.push(time, msg::UnlockFailed{18, 2, 11}); break;
            default: log.push(time, msg::DoorUnlocked{16, 6, 12}); break;
        }
    }
    return log;
}

// The panel as the log describes it: the whole log worded into one text,
// drawn bottom-aligned into the clipped panel.
void draw_whole_log(SDL_Renderer* renderer, TextPainter& text, const GameLog& log, int width, int height) {
    const SDL_Rect rect{10, height - 202, width - 20, 192};
    std::vector<TextSegment> segments;
    for (const LogEntry& entry : log.entries) {
        // The break comes before the timestamp, so an entry starts on a fresh line even when the
        // message before it has no trailing break.
        segments.push_back(TextSegment{"\n", 14.0f, Face::Regular, Colour{255, 255, 255, 255}});
        segments.push_back(TextSegment{timestamp_text(entry.time), 14.0f, Face::Regular, Colour{255, 255, 255, 255}});
        for (const TextSegment& segment : view::styled_text(entry.message)) segments.push_back(segment);
    }
    // Without blending, the fill would replace the background instead of mixing with it at alpha
    // 170.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 68, 68, 68, 170);
    SDL_RenderFillRect(renderer, &rect);
    // Bottom alignment pushes the overflow of a long log out at the top; the clip cuts it off at
    // the panel's edge.
    SDL_RenderSetClipRect(renderer, &rect);
    TextLayout layout;
    layout.x = static_cast<float>(rect.x + 4);
    layout.y = static_cast<float>(rect.y + 4);
    layout.max_width = static_cast<float>(rect.w - 8);
    layout.max_height = static_cast<float>(rect.h - 8);
    layout.horizontal_align = HorizontalAlign::Left;
    layout.vertical_align = VerticalAlign::Bottom;
    (void)text.draw_text(renderer, segments, layout);
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 119, 136, 136, 255);
    SDL_RenderDrawRect(renderer, &rect);
}

class Surface {
public:
    Surface(int width, int height) : canvas(width, height) {
        auto created = TextPainter::create(canvas.renderer());
        // On failure the optional stays empty, so tests assert on it before dereferencing.
        if (created) text.emplace(std::move(created).value());
        canvas.clear(kBackground);
    }
    // Declared before the painter, so the renderer is created first and outlives it.
    SoftwareCanvas canvas;
    std::optional<TextPainter> text;
};

class LogPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The final 0 keeps a video driver already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

TEST_F(LogPanelTest, AnEmptyLogDrawsOnlyTheFillAndTheOutline) {
    Surface surface(400, 300);
    ASSERT_TRUE(surface.text);
    LogPanel panel;
    panel.draw(surface.canvas.renderer(), *surface.text, GameLog{}, 400, 300);
    // Panel (10, 98, 380, 192): (68, 68, 68) at alpha 170 over (51, 51, 51).
    const Rgba fill = surface.canvas.at(200, 200);
    // 17 * 170 / 255 is 11 in integers, so about 62 is expected; the tolerance of 1 allows for
    // blend rounding.
    EXPECT_NEAR(fill.r, 51 + (68 - 51) * 170 / 255, 1);
    EXPECT_EQ(fill.r, fill.g);
    EXPECT_EQ(surface.canvas.at(10, 98), (Rgba{119, 136, 136, 255}));
    // The last pixel inside the panel: 10 + 380 - 1 and 98 + 192 - 1.
    EXPECT_EQ(surface.canvas.at(389, 289), (Rgba{119, 136, 136, 255}));
    EXPECT_EQ(surface.canvas.at(9, 98), kBackground);
    EXPECT_EQ(surface.canvas.at(200, 97), kBackground);
    for (int y = 99; y < 289; ++y) {
        for (int x = 11; x < 389; ++x) ASSERT_EQ(surface.canvas.at(x, y), fill) << x << ", " << y;
    }
}

TEST_F(LogPanelTest, DrawsExactlyWhatTheWholeLogWouldDraw) {
    struct Case {
        int width, height;
        std::size_t entries;
    };
    const Case cases[] = {
        {800, 600, 1}, {800, 600, 5},  {800, 600, 9},   {800, 600, 17},  {800, 600, 40},
        {800, 600, 301}, {330, 260, 3}, {330, 260, 25}, {330, 260, 200}, {1500, 400, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << ", " << c.entries << " entries");
        const GameLog log = sample_log(c.entries);
        Surface mine(c.width, c.height);
        Surface whole(c.width, c.height);
        ASSERT_TRUE(mine.text && whole.text);
        LogPanel panel;
        panel.draw(mine.canvas.renderer(), *mine.text, log, static_cast<std::uint32_t>(c.width),
                   static_cast<std::uint32_t>(c.height));
        draw_whole_log(whole.canvas.renderer(), *whole.text, log, c.width, c.height);

        int differing = 0;
        // Guards against two equally blank panels passing as a match.
        bool any_text = false;
        // Taken from the padding between the outline at height - 202 and the text box at height -
        // 198.
        const Rgba plain_fill = whole.canvas.at(c.width / 2, c.height - 199);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const Rgba expected = whole.canvas.at(x, y);
                if (mine.canvas.at(x, y) != expected) ++differing;
                if (y > c.height - 198 && y < c.height - 12 && x > 12 && x < c.width - 12 && expected != plain_fill)
                    any_text = true;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_TRUE(any_text) << "the panel shows no text at all";
    }
}

TEST_F(LogPanelTest, WordsOnlyTheNewestEntriesOfALongLog) {
    Surface surface(800, 600);
    ASSERT_TRUE(surface.text);
    LogPanel panel;
    for (std::size_t entries : {10u, 1000u, 100'000u}) {
        const GameLog log = sample_log(entries);
        panel.draw(surface.canvas.renderer(), *surface.text, log, 800, 600);
        // 184 pixels of text hold at most a dozen entries; a few more are
        // worded to reach safely above the panel.
        EXPECT_LE(entries - panel.first_drawn_entry(), 32u) << entries;
    }
}

}  // namespace log_panel_test
}  // namespace tolvane::presentation
