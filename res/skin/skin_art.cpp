// Draws every skin picture of the uninstaller and the resource script that embeds them.
//   skin_art OUTDIR
// writes OUTDIR/<id>.png for each picture and OUTDIR/skin.rc naming them as PNG resources.
#include <fstream>
#include <functional>
#include <iostream>
#include <vector>

#include "res/skin/art.h"

namespace {

struct Picture {
  int id;
  int width, height;
  const char* use;
  std::function<void(skin::Canvas&)> paint;
};

std::vector<Picture> Pictures() {
  using namespace skin;
  std::vector<Picture> list = {
      {237, 474, 45, "wide action button (3 frames)", PaintPrimaryButton},
      {241, 357, 33, "message-box button (3 frames)", PaintSecondaryButton},
      {244, 381, 183, "message-box background", PaintMessageBackground},
      {247, 309, 6, "progress track", PaintProgressTrack},
      {252, 60, 60, "questionnaire picture", PaintQuestionnaire},
      {262, 128, 16, "check box (8 frames)", PaintCheckBox},
      {263, 7700, 154, "uninstalling animation (50 frames)", PaintUninstalling},
      {265, 1760, 110, "finished animation (16 frames)", PaintFinished},
      {266, 110, 110, "finished still", PaintFinishedStill},
      {267, 2200, 110, "start animation (20 frames)", PaintLogoDrawIn},
      {268, 110, 110, "start still", PaintLogo},
      {300, 542, 302, "progress window background", PaintTopBackground},
      {301, 63, 18, "close button (3 frames)", PaintCloseGlyph},
      {302, 63, 18, "minimize button (3 frames)", PaintMinimizeGlyph},
      {304, 474, 45, "farewell button (3 frames)", PaintFarewellButton},
      {305, 450, 491, "main window background", PaintMainBackground},
      {306, 542, 302, "alternative progress window background", PaintTopBackgroundDawn},
      {307, 288, 32, "decline button (3 frames)", PaintSecondaryButton},
      {323, 288, 32, "accept button (3 frames)", PaintPrimaryButton},
  };
  for (int id : {238, 239, 240, 242, 245, 246, 248, 254, 255, 257, 258, 259, 260, 261,
                 264, 308, 309, 310, 311, 312, 313, 314, 315, 316, 319, 320, 321, 322}) {
    list.push_back({id, 24, 24, "unused", [id](Canvas& c) { PaintPlaceholder(c, id); }});
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: skin_art OUTDIR\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  std::ofstream rc(out / "skin.rc.tmp");
  rc << "// Made by skin_art: the skin pictures, one PNG resource each.\n";
  for (const Picture& p : Pictures()) {
    skin::Canvas canvas(p.width, p.height);
    p.paint(canvas);
    const std::string name = std::to_string(p.id) + ".png";
    if (!canvas.WritePng(out / name)) {
      std::cerr << "skin_art: cannot write " << (out / name) << "\n";
      return 1;
    }
    rc << p.id << " PNG \"" << name << "\"  // " << p.use << "\n";
  }
  rc.close();
  if (!rc) {
    std::cerr << "skin_art: cannot write the resource script\n";
    return 1;
  }
  std::filesystem::rename(out / "skin.rc.tmp", out / "skin.rc", ec);
  if (ec) {
    std::cerr << "skin_art: " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
