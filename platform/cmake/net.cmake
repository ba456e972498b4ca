# Network backend: libcurl for HTTP (urlmon here, and Wirelo.dll through the same routing).
pkg_check_modules(NET_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(orvy_platform PUBLIC PkgConfig::NET_CURL)
