#include "presentation/platform/startup_work.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane::presentation {
namespace startup_work_test {

TEST(StartupWork, HandsOverTheSheetAsDecodedOnTheCallersThread) {
    StartupWork work;
    auto sheet = work.take_tile_sheet();
    ASSERT_TRUE(sheet.ok()) << sheet.error();
    const auto reference = TilePainter::decode_embedded_sheet();
    ASSERT_TRUE(reference.ok()) << reference.error();
    EXPECT_EQ(sheet->width, 512);
    EXPECT_EQ(sheet->height, 512);
    EXPECT_EQ(sheet->width, reference->width);
    EXPECT_EQ(sheet->height, reference->height);
    EXPECT_TRUE(sheet->sheet == reference->sheet);
    EXPECT_TRUE(sheet->silhouette == reference->silhouette);
    work.finish();
}

// The memory handed over is a framebuffer about to be drawn: warming it up
// must leave every byte as it was, whatever its alignment.
TEST(StartupWork, WarmingUpChangesNoByte) {
    const struct {
        const char* name;
        std::size_t offset;
        std::size_t size;
    } cases[] = {
        {"page-aligned pages", 0, 16 * 4096},
        {"unaligned start and end", 123, 5 * 4096 + 77},
        {"inside one page", 4000, 90},
        {"one byte", 8191, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t mapped = 24 * 4096;
        void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(memory, MAP_FAILED);
        auto* bytes = static_cast<std::uint8_t*>(memory);
        // A pattern on the pages around the range too; fresh pages stay zero.
        for (std::size_t i = 0; i < mapped; i += 509) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        const std::vector<std::uint8_t> before(bytes, bytes + mapped);
        {
            StartupWork work;
            work.warm_up({reinterpret_cast<const std::byte*>(bytes + c.offset), c.size});
            work.finish();
        }
        EXPECT_TRUE(std::vector<std::uint8_t>(bytes, bytes + mapped) == before);
        fault_in({reinterpret_cast<const std::byte*>(bytes + c.offset), c.size});
        EXPECT_TRUE(std::vector<std::uint8_t>(bytes, bytes + mapped) == before);
        munmap(memory, mapped);
    }
}

// A start-up that fails before the renderer neither takes the sheet nor hands
// over memory: the thread must still end (a hang here is the failure). A
// finished thread leaves the sheet to be taken.
TEST(StartupWork, EndsWhenNothingIsAskedOfIt) {
    for (int i = 0; i < 3; ++i) {
        StartupWork work;
    }
    StartupWork twice;
    twice.warm_up({});
    twice.warm_up({});
    twice.finish();
    twice.finish();
    const auto sheet = twice.take_tile_sheet();
    ASSERT_TRUE(sheet.ok()) << sheet.error();
    EXPECT_EQ(sheet->sheet.size(), std::size_t{512} * 512 * 4);
}

}  // namespace startup_work_test
}  // namespace tolvane::presentation
