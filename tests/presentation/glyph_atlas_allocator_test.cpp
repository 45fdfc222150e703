/*
 * Checks the allocator purely through the spots it hands back. One test packs random sizes until
 * refusals pile up, comparing each new box with those already placed. The other fills a small
 * atlas exactly, so its expected positions depend on the order of the calls.
 */
#include "presentation/paint/glyph_atlas_allocator.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tolvane::presentation {
namespace glyph_atlas_allocator_test {

struct Box {
    int x, y, w, h;
};

// Edges are half-open, so boxes that merely touch do not overlap: x 0 with width 10 against x 10
// gives 10 < 10, false.
bool overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(GlyphAtlasAllocator, RectanglesStayInsideAndNeverOverlapUntilFull) {
    GlyphAtlasAllocator allocator(256, 256);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(3, 40);
    std::vector<Box> taken;
    int area = 0;
    int refusals = 0;
    // A refusal does not end the loop, since a smaller rectangle may still fit; the 2000 bounds an
    // allocator that never refuses.
    for (int i = 0; i < 2000 && refusals < 50; ++i) {
        const int w = size(random), h = size(random);
        const auto spot = allocator.allocate(w, h);
        if (!spot) {
            ++refusals;
            continue;
        }
        const Box box{spot->x, spot->y, w, h};
        ASSERT_GE(box.x, 0);
        ASSERT_GE(box.y, 0);
        ASSERT_LE(box.x + w, 256);
        ASSERT_LE(box.y + h, 256);
        for (const Box& other : taken) ASSERT_FALSE(overlap(box, other)) << "rectangle " << taken.size();
        taken.push_back(box);
        area += w * h;
    }
    EXPECT_EQ(refusals, 50) << "the atlas never filled";
    EXPECT_GT(area, 256 * 256 / 2) << "packing wastes more than half the atlas";
}

TEST(GlyphAtlasAllocator, RefusesWhatCannotFitButStillPlacesWhatCan) {
    GlyphAtlasAllocator allocator(100, 100);
    EXPECT_FALSE(allocator.allocate(101, 1));
    EXPECT_FALSE(allocator.allocate(1, 101));
    EXPECT_FALSE(allocator.allocate(0, 5));
    const auto first = allocator.allocate(100, 60);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->x, 0);
    EXPECT_EQ(first->y, 0);
    // The refusal must use up no space: the next request still lands at y 60.
    EXPECT_FALSE(allocator.allocate(50, 41)) << "only 40 rows are left";
    const auto second = allocator.allocate(50, 40);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->y, 60);
    const auto third = allocator.allocate(50, 40);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->x, 50);
    EXPECT_EQ(third->y, 60);
    // 100 * 60 + 2 * 50 * 40 = 10000, all of 100 * 100.
    EXPECT_FALSE(allocator.allocate(1, 1)) << "the atlas is exactly full";
}

}  // namespace glyph_atlas_allocator_test
}  // namespace tolvane::presentation
