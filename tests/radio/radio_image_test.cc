/*
 * Checks saving, creating and loading the radio's memory image on a real file system. The calls
 * return 0 or an errno value, and the tests pair that result with what is left on disk and in the
 * caller's buffer. Counting directory entries catches temporary files left behind after success or
 * failure.
 */
#include "radio/radio_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "radio/radio_model.h"

namespace hx {
namespace {

// Gives each test an empty directory of its own; path names a file in it that does not exist until
// the test makes one.
class RadioImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hx715-image-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/memory.bin";
    }
    void TearDown() override {
        // Taking the error code keeps a failed clean-up from throwing.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir, path;
};

TEST_F(RadioImageTest, SavedImageLoadsBackAndKeepsTheFileMode) {
    std::vector<uint8_t> mem(RADIO_MEMORY_SIZE);
    // Mixing in the high byte makes neighbouring 256-byte pages differ, so a misplaced page shows:
    // offset 0 holds 0x00, offset 0x100 holds 0x01.
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<uint8_t>(i ^ (i >> 8));
    ASSERT_EQ(radio_image_save(path, mem.data()), 0);
    // Set between the two saves, so the second has to keep the mode of the file it replaces.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    mem[7] = 0x77;
    ASSERT_EQ(radio_image_save(path, mem.data()), 0);

    std::vector<uint8_t> back(RADIO_MEMORY_SIZE);
    ASSERT_EQ(radio_image_load(path, back.data()), 0);
    EXPECT_EQ(back, mem);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// A new memory file is made only where there is none: an existing file,
// whatever it holds, stays as it is.
TEST_F(RadioImageTest, CreateMakesTheFileOnlyWhereThereIsNone) {
    std::vector<uint8_t> mem(RADIO_MEMORY_SIZE, 0x5A);
    ASSERT_EQ(radio_image_create(path, mem.data()), 0);
    std::vector<uint8_t> back(RADIO_MEMORY_SIZE);
    ASSERT_EQ(radio_image_load(path, back.data()), 0);
    EXPECT_EQ(back, mem);

    const std::string other = dir + "/codeplug.txt";
    std::ofstream(other) << "not a memory image";
    for (const std::string& taken : {path, other}) {
        const auto before = std::filesystem::file_size(taken);
        // Differs from the 0x5A already stored, because an overwrite of path would leave its size
        // unchanged and show only in the later load.
        std::vector<uint8_t> fresh(RADIO_MEMORY_SIZE, 0xA5);
        EXPECT_EQ(radio_image_create(taken, fresh.data()), EEXIST) << taken;
        EXPECT_EQ(std::filesystem::file_size(taken), before) << taken;
    }
    ASSERT_EQ(radio_image_load(path, back.data()), 0);
    EXPECT_EQ(back, mem);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // no temporary left
    EXPECT_EQ(radio_image_create(dir + "/missing/memory.bin", mem.data()), ENOENT);
}

TEST_F(RadioImageTest, LoadRefusesWhatIsNotAnImageAndChangesNothing) {
    std::vector<uint8_t> mem(RADIO_MEMORY_SIZE, 0x5A);
    const std::vector<uint8_t> before = mem;
    EXPECT_EQ(radio_image_load(path, mem.data()), ENOENT);
    // Empty, short and one byte too long: the size must match exactly.
    for (size_t size : {size_t{0}, size_t{100}, size_t{RADIO_MEMORY_SIZE + 1}}) {
        SCOPED_TRACE(size);
        { std::ofstream(path, std::ios::binary) << std::string(size, 'x'); }
        EXPECT_EQ(radio_image_load(path, mem.data()), EINVAL);
        EXPECT_EQ(std::filesystem::file_size(path), size);
    }
    EXPECT_EQ(radio_image_load(dir, mem.data()), EINVAL);  // a directory
    // One comparison at the end covers every refused load above.
    EXPECT_EQ(mem, before);
}

TEST_F(RadioImageTest, FailedSaveLeavesNoTrace) {
    std::vector<uint8_t> mem(RADIO_MEMORY_SIZE);
    EXPECT_EQ(radio_image_save(dir + "/missing/memory.bin", mem.data()), ENOENT);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 0);
}

}  // namespace
}  // namespace hx
