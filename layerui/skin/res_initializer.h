#pragma once
// Registers the skin's images, fonts and cursor with the skin manager at start-up.
#include <string>

class ResInitializer {
 public:
  static ResInitializer* Instance();
  // Fonts use the chosen family (CFontChooser::Choose runs first).
  void Init();
  void Uninit();
};

// The image id the product data names under `key` when it is a number, else defaultId.
int ReadSkinImageId(const char* key, int defaultId);
