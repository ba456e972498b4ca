// The published picture file: what a reader gets is always one whole picture as the owner wrote
// it, even while the owner keeps rewriting and growing it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/linux/user/window_picture_file.h"
#include "tests/support/temp_machine.h"

namespace {
using namespace win;
using win::backend::user::ReadWindowPictureFile;
using win::backend::user::WindowPictureWriter;

TEST(PictureFile, PlaceStateAndPictureReadBack) {
  const auto dir = testing_support::MakeTempDir("picfile");
  const auto file = dir / "w.pic";
  {
    WindowPictureWriter writer(file);
    EXPECT_FALSE(ReadWindowPictureFile(dir / "missing.pic"));
    auto empty = ReadWindowPictureFile(file);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->visible);
    EXPECT_TRUE(empty->pixels.empty());

    writer.SetPlace(RECT{10, 20, 13, 22});
    writer.SetVisible(true, false);
    const std::uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
    writer.SetPicture(pixels, 3, 2, true);
    auto s = ReadWindowPictureFile(file);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->visible);
    EXPECT_FALSE(s->iconic);
    EXPECT_TRUE(s->layered);
    EXPECT_EQ(s->rect.left, 10);
    EXPECT_EQ(s->rect.bottom, 22);
    EXPECT_EQ(s->width, 3);
    EXPECT_EQ(s->height, 2);
    EXPECT_EQ(s->pixels, std::vector<std::uint32_t>(pixels, pixels + 6));
    const std::uint64_t shown = s->zStamp;
    writer.Raise();
    EXPECT_GT(ReadWindowPictureFile(file)->zStamp, shown);
    writer.SetVisible(true, true);
    EXPECT_TRUE(ReadWindowPictureFile(file)->iconic);

    writer.Withdraw();
    EXPECT_FALSE(ReadWindowPictureFile(file));
  }
  std::filesystem::remove_all(dir);
}

TEST(PictureFile, AReaderNeverSeesATornOrMismatchedPicture) {
  const auto dir = testing_support::MakeTempDir("picfile");
  const auto file = dir / "w.pic";
  {
    WindowPictureWriter writer(file);
    std::atomic<bool> stop{false};
    // Each picture is one colour that names its size, and the sizes grow, so the file is
    // remapped while the reader reads.
    std::thread owner([&] {
      std::vector<std::uint32_t> pixels;
      for (int round = 0; !stop; ++round) {
        const int w = 100 + round % 300, h = 100 + round % 200;
        pixels.assign(static_cast<size_t>(w) * h, static_cast<std::uint32_t>(w << 16 | h));
        writer.SetPicture(pixels.data(), w, h, true);
      }
    });
    int seen = 0, whole = 0;
    for (int i = 0; i < 3000; ++i) {
      auto s = ReadWindowPictureFile(file);
      if (!s || s->pixels.empty()) continue;
      ++seen;
      const std::uint32_t expected = static_cast<std::uint32_t>(s->width << 16 | s->height);
      bool same = s->pixels.size() == static_cast<size_t>(s->width) * s->height;
      for (std::uint32_t px : s->pixels) same = same && px == expected;
      whole += same;
    }
    stop = true;
    owner.join();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(whole, seen);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
