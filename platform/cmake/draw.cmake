# Drawing backend: cairo for pixels, pango for text layout, fontconfig for the installed fonts.
pkg_check_modules(DRAW_CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(DRAW_PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(DRAW_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(orvy_platform PRIVATE PkgConfig::DRAW_CAIRO PkgConfig::DRAW_PANGOCAIRO PkgConfig::DRAW_FONTCONFIG)
