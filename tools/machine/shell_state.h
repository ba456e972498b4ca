#pragma once
// What the shell keeps beyond files and keys, as snapshot lines: shortcut targets and arguments,
// scheduled tasks, the wallpaper and its journal.
#include <string>
#include <vector>

namespace machine_tool {

// A "link" line for a .lnk file (its target, arguments, working folder and icon), or nothing.
void AddLinkLine(const std::u16string& path, std::vector<std::string>& lines);
// "task" lines for every scheduled task, "wallpaper" lines for the session, the registry and the journal.
void AddShellState(std::vector<std::string>& lines);

}  // namespace machine_tool
