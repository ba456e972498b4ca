pkg_check_modules(UI_CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(UI_XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(orvy_platform PUBLIC PkgConfig::UI_CAIRO PkgConfig::UI_XCB)
