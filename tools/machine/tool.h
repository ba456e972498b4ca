#pragma once
// Pieces shared by the commands of the machine tool.
#include <string>
#include <vector>

namespace machine_tool {

using Args = std::vector<std::string>;

// Makes `prefix` the machine of this process; prints the reason and returns false on failure.
bool UseMachine(const std::string& prefix);
// The machine chosen by --machine or ORVY_MACHINE; prints the reason and returns false if none.
bool HaveMachine();

// Prints "machine: <message>" to standard error.
void Fail(const std::string& message);

int CreateCommand(const Args& args);
int RegCommand(const Args& args);
int SnapshotCommand(const Args& args);
int DiffCommand(const Args& args);
int RebootCommand(const Args& args);
int PsCommand(const Args& args);
int RunCommand(const Args& args);
int SignCommand(const Args& args);
int VerifyCommand(const Args& args);
int TrustCommand(const Args& args);
int LinksCommand(const Args& args);
int TasksCommand(const Args& args);
int ServicesCommand(const Args& args);
int MklinkCommand(const Args& args);
int WindowsCommand(const Args& args);
int ScreenshotCommand(const Args& args);
int ClickCommand(const Args& args);
int MouseCommand(const Args& args);
int DragCommand(const Args& args);
int KeyCommand(const Args& args);

}  // namespace machine_tool
