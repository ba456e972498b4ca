# The Task Scheduler keeps its tasks as XML.
pkg_check_modules(TASKS_PUGIXML REQUIRED IMPORTED_TARGET pugixml)
target_link_libraries(orvy_platform PUBLIC PkgConfig::TASKS_PUGIXML)
