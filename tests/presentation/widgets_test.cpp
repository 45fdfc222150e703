/*
 * Checks the return values, drawn pixels and input bookkeeping of buttons, panels and labels,
 * along with the helpers for hit testing and button text. The helper tests call their functions
 * directly and set up no SDL. The fixture tests draw through a software renderer into a surface in
 * memory and compare its bytes with expected colours. One InputState serves all draws of a test:
 * pointer, click and number keys go in, the button count and the wish for a hand cursor come out.
 * Buttons are numbered in drawing order, so a test that starts another frame resets the frame
 * fields first.
 */
#include "presentation/paint/widgets.hpp"
#include "presentation/paint/palette.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "presentation/paint/text_painter.hpp"
#include "view/text_style.hpp"

namespace tolvane::presentation {
namespace widgets_test {

struct Rgba {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// GoogleTest prints mismatched values through this operator. The channels are cast to int because
// a std::uint8_t would be streamed as a character.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// Brings palette constants into the type that pixel() returns, so the two can be compared and
// printed.
Rgba rgba(Colour c) { return {c.r, c.g, c.b, c.a}; }

// Widgets drawn on a software renderer over a surface, read back pixel by pixel.
class WidgetsTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 400;
    // Tall enough for the ten stacked buttons, the last of which ends at 10 + 28 * 9 + 26 = 288.
    static constexpr int kHeight = 300;

    // Each step needs the one before: video, surface, renderer on that surface, text painter on
    // that renderer. A failed assertion skips the test body but not TearDown, which must therefore
    // cope with a partial setup.
    void SetUp() override {
        // Has to come before SDL_Init, which picks the video driver; the dummy one needs no
        // display.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // RGBA32 means the bytes lie in memory as r, g, b, a whatever the machine's byte order;
        // pixel() relies on that.
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        auto text = TextPainter::create(renderer_);
        ASSERT_TRUE(text.ok()) << text.error();
        text_.emplace(std::move(text).value());
        paint_surface({0, 0, 0, 255});
    }

    // Releases in reverse order of creation: the text painter was made from the renderer, and the
    // renderer draws into the surface.
    void TearDown() override {
        text_.reset();
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (surface_ != nullptr) SDL_FreeSurface(surface_);
        SDL_Quit();
    }

    // Returns whether the button was activated in this frame. Each call also takes the next button
    // number from input_, so the order of calls decides which key a button answers to.
    bool draw_button(const SDL_Rect& rect, bool enabled, const ScreenText& message = screen::QuitButton{}) {
        return button(renderer_, *text_, input_, message, rect, enabled);
    }

    // Ten enabled buttons in one frame, as a screen with a long list draws them.
    std::vector<bool> draw_ten_buttons() {
        std::vector<bool> activated;
        for (int i = 0; i < 10; ++i) activated.push_back(draw_button({10, 10 + 28 * i, 150, 26}, true));
        return activated;
    }

    // Reads one pixel of the surface; x and y must lie inside it, as nothing is checked here. The
    // flush comes first because SDL may queue draw calls, and the surface would otherwise still
    // hold older pixels. Rows are stepped by pitch, their length in bytes, which may include
    // padding beyond 4 * width.
    Rgba pixel(int x, int y) const {
        SDL_RenderFlush(renderer_);
        const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
        const std::uint8_t* p = row + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Through the renderer, so that its own clip state cannot mask the paint.
    void paint_surface(Rgba c) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_RenderClear(renderer_);
        SDL_RenderFlush(renderer_);
    }
    // Pixels outside the rectangle that differ from the colour.
    int changed_outside(const SDL_Rect& rect, Rgba background) const {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (!point_in_rect(rect, x, y)) n += !(pixel(x, y) == background);
        return n;
    }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::optional<TextPainter> text_;
    // Lives through the whole test, so button numbers go on counting from one draw to the next
    // until reset_frame_fields().
    InputState input_;
};

// The rectangle covers x 10 to 39 and y 20 to 59: position plus size is the first coordinate
// outside. Hence (39, 59) is in, while x = 40 and y = 60 are out.
TEST(PointInRect, LeftAndTopInsideRightAndBottomOutside) {
    const SDL_Rect rect{10, 20, 30, 40};
    struct Case {
        std::int32_t x, y;
        bool inside;
    };
    for (const Case& c : {Case{10, 20, true}, Case{39, 59, true}, Case{40, 30, false}, Case{20, 60, false},
                          Case{9, 30, false}, Case{20, 19, false}}) {
        EXPECT_EQ(point_in_rect(rect, c.x, c.y), c.inside) << c.x << ", " << c.y;
    }
    // With no width or height, not even the rectangle's own corner is inside.
    EXPECT_FALSE(point_in_rect({0, 0, 0, 0}, 0, 0));
}

// The hint is a segment of its own in front of the styled text, which must stay unchanged behind
// it. From number 10 on there is no digit key left, and the result is exactly the plain text.
TEST(ButtonSegments, FirstNineGetTheirHintAndTheTenthNone) {
    const std::vector<TextSegment> plain = view::styled_text(screen::NewRunButton{});
    ASSERT_FALSE(plain.empty());
    for (std::uint64_t n = 1; n <= 9; ++n) {
        const auto segments = button_segments(screen::NewRunButton{}, n, true);
        ASSERT_EQ(segments.size(), plain.size() + 1) << n;
        EXPECT_EQ(segments[0], (TextSegment{"[" + std::to_string(n) + "] ", 14.0f, Face::Regular, {221, 221, 221, 255}}));
        EXPECT_EQ(std::vector<TextSegment>(segments.begin() + 1, segments.end()), plain);
    }
    EXPECT_EQ(button_segments(screen::NewRunButton{}, 10, true), plain);
    EXPECT_EQ(button_segments(screen::NewRunButton{}, 11, true), plain);
}

// Red, green and blue are halved by integer division while alpha stays 255. The hint's 221 becomes
// 110.
TEST(ButtonSegments, DisabledHalvesEveryColourHintIncluded) {
    const auto segments = button_segments(screen::ConfirmButton{}, 1, false);
    const auto plain = view::styled_text(screen::ConfirmButton{});
    ASSERT_EQ(segments.size(), plain.size() + 1);
    EXPECT_EQ(segments[0].colour, (Colour{110, 110, 110, 255}));
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const Colour c = plain[i].colour;
        EXPECT_EQ(segments[i + 1].colour, (Colour{static_cast<std::uint8_t>(c.r / 2), static_cast<std::uint8_t>(c.g / 2),
                                                 static_cast<std::uint8_t>(c.b / 2), 255}));
        EXPECT_EQ(segments[i + 1].text, plain[i].text);
        EXPECT_EQ(segments[i + 1].size, plain[i].size);
    }
    // White text halves to (127, 127, 127): odd channels round down.
    ASSERT_EQ(plain[0].colour, (Colour{255, 255, 255, 255}));
    EXPECT_EQ(segments[1].colour, (Colour{127, 127, 127, 255}));
}

TEST_F(WidgetsTest, EachOfTheFirstNineButtonsAnswersToItsNumberKey) {
    input_.mouse_x = 390;  // pointer far from every button
    input_.mouse_y = 290;
    for (std::size_t key = 0; key < 9; ++key) {
        // Starts a new frame: the numbering begins again at 1 and the previous round's key is
        // released.
        input_.reset_frame_fields();
        input_.number_keys[key] = true;
        const auto activated = draw_ten_buttons();
        for (std::size_t i = 0; i < activated.size(); ++i) EXPECT_EQ(activated[i], i == key) << "key " << key + 1 << ", button " << i + 1;
        // The tenth button is counted too, although no key belongs to it.
        EXPECT_EQ(input_.button_count, 10u);
    }
    // Every key at once: still nothing for the tenth.
    input_.reset_frame_fields();
    input_.number_keys.fill(true);
    const auto activated = draw_ten_buttons();
    EXPECT_EQ(activated, (std::vector<bool>{true, true, true, true, true, true, true, true, true, false}));
}

// The button covers x 50 to 169 and y 60 to 89, so the first two cases hit opposite corners, and
// (170, 70) and (100, 90) miss by one pixel. The last case is over the button but without a click.
TEST_F(WidgetsTest, ClickActivatesOnlyWhenReleasedOverTheButton) {
    const SDL_Rect rect{50, 60, 120, 30};
    struct Case {
        std::int32_t x, y;
        bool clicked;
        bool activated;
    };
    for (const Case& c : {Case{50, 60, true, true}, Case{169, 89, true, true}, Case{170, 70, true, false},
                          Case{100, 90, true, false}, Case{100, 70, false, false}}) {
        input_.reset_frame_fields();
        input_.mouse_x = c.x;
        input_.mouse_y = c.y;
        input_.left_clicked = c.clicked;
        EXPECT_EQ(draw_button(rect, true), c.activated) << c.x << ", " << c.y << " clicked " << c.clicked;
    }
}

// Click and key 1 are both aimed at the disabled button, so neither way may activate it. The
// pointer at y = 20 is not over the second button, which starts at y = 40, so that one can answer
// to key 2 alone.
TEST_F(WidgetsTest, DisabledButtonNeverActivatesButKeepsItsNumber) {
    const SDL_Rect first{10, 10, 150, 26};
    const SDL_Rect second{10, 40, 150, 26};
    input_.mouse_x = 20;  // over the disabled button
    input_.mouse_y = 20;
    input_.left_clicked = true;
    input_.number_keys[0] = true;
    input_.number_keys[1] = true;
    EXPECT_FALSE(draw_button(first, false));
    EXPECT_FALSE(input_.wants_hand_cursor);
    EXPECT_EQ(pixel(first.x + 2, first.y + 2), (Rgba{74, 74, 74, 255}));  // no hover face
    // The next button is number 2 and answers to key 2.
    EXPECT_TRUE(draw_button(second, true));
    // A second frame with just key 1 down: the disabled button still uses up number 1, so the key
    // does not pass to the next button.
    input_.reset_frame_fields();
    input_.number_keys[0] = true;
    EXPECT_FALSE(draw_button(first, false));
    EXPECT_FALSE(draw_button(second, true));
}

// Holding the mouse button changes the face only while the pointer is over the rectangle; held
// elsewhere, the face stays plain.
TEST_F(WidgetsTest, FaceColourFollowsThePointerAndTheHeldButton) {
    const SDL_Rect rect{100, 100, 140, 40};
    struct Case {
        std::int32_t x, y;
        bool left_down;
        Colour face;
        bool hand;
    };
    for (const Case& c : {Case{10, 10, false, palette::kButtonFace, false},
                          Case{10, 10, true, palette::kButtonFace, false},
                          Case{120, 110, false, palette::kButtonFaceHover, true},
                          Case{120, 110, true, palette::kButtonFacePressed, true}}) {
        input_.reset_frame_fields();
        input_.mouse_x = c.x;
        input_.mouse_y = c.y;
        input_.left_down = c.left_down;
        EXPECT_FALSE(draw_button(rect, true));  // nothing released
        // Two pixels in from the corner is past the one-pixel outline but still left of the text
        // box, so neither can spoil the sample.
        EXPECT_EQ(pixel(rect.x + 2, rect.y + 2), rgba(c.face)) << c.x << ", " << c.y << " down " << c.left_down;
        EXPECT_EQ(pixel(rect.x + rect.w - 2, rect.y + rect.h - 2), rgba(c.face));
        EXPECT_EQ(input_.wants_hand_cursor, c.hand);
    }
    // The outline runs along the rectangle's edge pixels.
    EXPECT_EQ(pixel(rect.x, rect.y), rgba(palette::kOutline));
    EXPECT_EQ(pixel(rect.x + rect.w - 1, rect.y + rect.h - 1), rgba(palette::kOutline));
    EXPECT_EQ(pixel(rect.x + 70, rect.y + rect.h - 1), rgba(palette::kOutline));
}

TEST_F(WidgetsTest, ButtonTextIsCentredAndCutOffAtItsEdges) {
    // A roomy button: the text sits around the middle of the text box, which
    // is 4 px in from the left and 16 px in from the right.
    const SDL_Rect roomy{40, 40, 300, 60};
    draw_button(roomy, true, screen::QuitButton{});
    // The bounds start inverted so that the first text pixel sets all four; max_x remains -1 if
    // none is found.
    int min_x = kWidth, max_x = -1, min_y = kHeight, max_y = -1;
    // The scan leaves out the outermost pixels, since the outline would otherwise count as text
    // and stretch the bounds to the whole button.
    for (int y = roomy.y + 1; y < roomy.y + roomy.h - 1; ++y)
        for (int x = roomy.x + 1; x < roomy.x + roomy.w - 1; ++x)
            if (!(pixel(x, y) == rgba(palette::kButtonFace))) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
    ASSERT_GE(max_x, 0) << "no text drawn";
    const int box_middle = roomy.x + 4 + (roomy.w - 20) / 2;  // 184
    EXPECT_NEAR((min_x + max_x) / 2.0, box_middle, 4.0);
    EXPECT_NEAR((min_y + max_y) / 2.0, roomy.y + roomy.h / 2.0, 6.0);

    // A cramped one: the long text must not reach outside it.
    paint_surface({0, 0, 0, 255});
    // Painting the surface black again wiped the roomy button, so what changed_outside() counts
    // now can come only from this one.
    const SDL_Rect cramped{150, 150, 40, 16};
    draw_button(cramped, true, screen::SubmitButton{});
    EXPECT_EQ(changed_outside(cramped, {0, 0, 0, 255}), 0);
}

TEST_F(WidgetsTest, PanelFillsOutlinesAndClipsItsText) {
    const SDL_Rect rect{60, 60, 70, 24};
    draw_button({0, 0, 1, 1}, true);  // leave the renderer in some other state first
    paint_surface({255, 255, 255, 255});
    panel(renderer_, *text_, screen::SubmitButton{}, rect, true);
    EXPECT_EQ(pixel(rect.x + rect.w - 3, rect.y + rect.h - 3), rgba(palette::kPanelOpaque));
    EXPECT_EQ(pixel(rect.x, rect.y + 10), rgba(palette::kOutline));
    EXPECT_EQ(pixel(rect.x + rect.w - 1, rect.y + rect.h - 1), rgba(palette::kOutline));
    // Covers the clipping: text running past the panel's edge would leave pixels that are no
    // longer white.
    EXPECT_EQ(changed_outside(rect, {255, 255, 255, 255}), 0);
    // The text starts 8 px in: the first columns stay filled.
    for (int y = rect.y + 1; y < rect.y + rect.h - 1; ++y)
        for (int x = rect.x + 1; x < rect.x + 7; ++x) ASSERT_EQ(pixel(x, y), rgba(palette::kPanelOpaque)) << x << ", " << y;
}

TEST_F(WidgetsTest, TranslucentPanelLetsTheBackgroundThrough) {
    paint_surface({255, 255, 255, 255});
    const SDL_Rect rect{20, 20, 200, 100};
    panel(renderer_, *text_, screen::QuitButton{}, rect, false);
    // 68 at alpha 170 over white: 68 * 170 / 255 + 255 * 85 / 255 = 130.3.
    const Rgba inside = pixel(rect.x + rect.w - 5, rect.y + rect.h - 5);
    // The tolerance of 1 leaves room for rounding in the blend.
    EXPECT_NEAR(inside.r, 130, 1);
    EXPECT_NEAR(inside.g, 130, 1);
    EXPECT_NEAR(inside.b, 130, 1);
    // The outline has its exact colour even over white, so the translucency applies to the fill
    // alone.
    EXPECT_EQ(pixel(rect.x, rect.y), rgba(palette::kOutline));
}

// Finds the top left corner of the drawn pixels on the black surface. A box around the text would
// show up as pixels too far left or above. The upper limits leave some room because a glyph need
// not touch the left or top edge of its line.
TEST_F(WidgetsTest, LabelDrawsFromItsTopLeftWithoutABox) {
    const Rgba black{0, 0, 0, 255};
    label(renderer_, *text_, screen::NewRunButton{}, 100, 120);
    int drawn = 0, min_x = kWidth, min_y = kHeight;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!(pixel(x, y) == black)) {
                ++drawn;
                min_x = std::min(min_x, x);
                min_y = std::min(min_y, y);
            }
    EXPECT_GT(drawn, 20);
    EXPECT_GE(min_x, 99);
    EXPECT_LE(min_x, 104);
    EXPECT_GE(min_y, 120);
    EXPECT_LE(min_y, 140);
}

}  // namespace widgets_test
}  // namespace tolvane::presentation
