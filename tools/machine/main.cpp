// machine: one command over the platform layer to make, inspect and change a machine prefix.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/machine/machine.h"
#include "platform/linux/registry/registry_backend.h"
#include "tools/machine/tool.h"

namespace machine_tool {
namespace {

constexpr const char* kHelp = R"(machine - make, inspect and change a Windows machine that lives in a folder

A machine prefix is one folder holding a whole Windows machine: machine.json (what the machine
is), registry.db (its registry), drive_c/ and drive_d/ (its drives), certs/ and run/. Programs
of this project find their machine through the environment variable ORVY_MACHINE.

Usage:
  machine [--machine <prefix>] <command> [arguments]

Commands that work on one machine take it from --machine, else from ORVY_MACHINE.

  create <prefix> [--windows-32bit] [--standard-user]
      Makes a new machine (a 64-bit Windows 10 with an elevated administrator unless told
      otherwise). An existing machine.json is left as it is. The certificates in the folder
      roots/ beside this tool become the machine's trusted roots (a development build puts
      its test root there).

  reg query <key> [<value> | /ve] [/s] [/reg:32 | /reg:64]
      Shows a key's values and sub-keys (/s: everything below it), or one value.
      Keys start with HKLM, HKCU, HKU, HKCR, HKCC or their long names. The tool sees the native
      64-bit view; /reg:32 shows what a 32-bit program such as the uninstaller sees.
  reg set <key> <value> | /ve <type> <data>... [--no-terminator] [/reg:32 | /reg:64]
      Creates the key if needed and sets a value. Types: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ
      (one argument per string), REG_DWORD and REG_QWORD (decimal or 0x...), REG_BINARY
      (hex bytes, e.g. 01ff or 01,ff), REG_NONE. --no-terminator stores a string without its
      terminating zero, as some programs write it.
  reg delete <key> [<value> | /ve] [/reg:32 | /reg:64]
      Deletes one value, or the key with everything below it.
  reg import <file.reg>
      Applies a .reg file (regedit's format, UTF-16 or UTF-8): every line, or none on error.
  reg export <key> <file.reg>
      Writes the key and everything below it as regedit does (UTF-16LE with BOM).
      Key paths in .reg files and in export are physical, as a 64-bit regedit sees them: what
      a 32-bit program wrote to HKLM\SOFTWARE\X is at HKLM\SOFTWARE\WOW6432Node\X.

  snapshot <prefix> <file> [--exclude PATTERN]...
      Records the machine: every folder and file with its attributes, size and content hash,
      links (not followed), every registry key and value, the file operations pending until
      the next restart, every service with its state, shortcut targets and arguments,
      scheduled tasks, the wallpaper (the session's, the registry's, the last applied) and the
      journal of applied wallpaper changes.
  diff <a> <b> [--exclude PATTERN]...
      Compares two snapshots: "-" only in a, "+" only in b, "~" changed. Exit status 1 when
      they differ, 0 when they are the same.
      --exclude leaves out entries whose name (a path, "key\value", a service name) matches
      PATTERN, ignoring case; "*" and "?" match any characters, e.g. --exclude "*\Temp\*".

  reboot <prefix>
      Does what Windows does at a restart: ends every process of the machine, carries out
      PendingFileRenameOperations (deletes and moves), removes the services marked for
      deletion, stops every service and clears named objects, drops volatile registry keys,
      takes the session's wallpaper from the registry again, then runs the RunOnce entries of
      the machine and of the user, deleting each entry first. A command's program is found as
      CreateProcess finds it (an unquoted path with spaces is split at the first blank that
      ends a file name). Batch files are interpreted: "del" and
      "rd" lines are carried out, other lines are reported and skipped.

  ps
      Lists the machine's running processes: id, parent id and image path.
  links [<windows-folder>]
      Lists every shortcut (.lnk) of the machine, or below a folder: target, arguments,
      working folder and icon, read as the shell reads them. Status 1 when one is damaged.
  tasks
      Lists the scheduled tasks (C:\Windows\System32\Tasks): state, triggers, command,
      arguments and principal. Status 1 when a task file is damaged.
  services
      Lists the machine's services: name, state, type, start type, whether it is marked for
      deletion, image path.
  mklink [/d | /j] <link> <target>
      Makes a symbolic link (/d or /j: to a folder) inside the machine, e.g. for fixtures.
  run <windows-path> [arguments...]
      Starts a program of the machine (e.g. "C:\Program Files (x86)\Orvy\Uninstall.exe"),
      waits for it and reports its exit code (the tool's own status is 1 when it is not 0).

  sign <file> --cert <cert> --key <key> [--chain <certs>]...
      Appends a code signature to a file (a host path, or C:\... of the machine), replacing
      any earlier one: a detached CMS SignedData over the file's SHA-256 digest, with the
      signer's certificate, the --chain certificates (intermediates, PEM or DER) and the
      signing time. <cert> may be a PEM bundle, leaf first.
  verify <file>
      Checks a file of the machine (C:\... or a host path inside the prefix) as WinVerifyTrust
      does and prints the result by name and code, then the signer's simple display name and
      its chain. Exit status 0 only for a good signature.
  trust add <cert> [--ca]
      Adds the certificates of a PEM or DER file to the machine's trusted roots (certs/ROOT),
      or with --ca to its intermediate authorities (certs/CA).
  trust list
      Shows both stores: store, SHA-1 thumbprint, simple display name.
  trust remove <thumbprint>
      Removes the certificates whose thumbprint starts with the given text (8 or more hex
      digits) from both stores.
  windows
      Lists the top-level windows of the machine's programs, topmost first: handle, process,
      state (shown, minimized, hidden), place and size on the screen, layered or painted,
      class and title.
  screenshot [--window CLASS] <file.png>
      Writes what the machine's screen shows (its windows over a black desktop), or the
      latest picture of the first window of that class. When the machine's windows are on an
      X server (DISPLAY set), the screen is grabbed from the server.
  click [--right] [--window CLASS] X Y
      Moves the mouse to the screen point and clicks there; the window under the point (or
      the one named) gets it as a real click: hover, press, release. Under X (DISPLAY set)
      the click goes through the X server to the X window at the point.
  mouse move|down|up|rdown|rup [--window CLASS] X Y
      One mouse event at a screen point.
  drag X1 Y1 X2 Y2
      Presses the left button at the first point, moves to the second, releases there
      (dragging a window by its caption moves it).
  key [--alt] [--window CLASS] KEY
      Presses and releases a key in the topmost window (or the one named): ENTER, ESC,
      TAB, SPACE, F4, a letter or digit, or a virtual-key number. --alt holds Alt (Alt+F4).

Examples:
  machine create /tmp/m1
  machine --machine /tmp/m1 reg set HKLM\SOFTWARE\Tollan2\Karrow mid REG_SZ abc /reg:32
  ORVY_MACHINE=/tmp/m1 machine reg query HKLM\SOFTWARE\WOW6432Node\Tollan2 /s
  machine snapshot /tmp/m1 before.txt; ...; machine snapshot /tmp/m1 after.txt
  machine diff before.txt after.txt

Exit status: 0 success, 1 a failure or a difference, 2 a usage error.
)";

}  // namespace

void Fail(const std::string& message) { std::fprintf(stderr, "machine: %s\n", message.c_str()); }

bool UseMachine(const std::string& prefix) {
  std::string error;
  if (!win::backend::Machine::UseForProcess(prefix, error)) {
    Fail(error);
    return false;
  }
  return true;
}

bool HaveMachine() {
  if (win::backend::Machine::Current()) return true;
  Fail(win::backend::Machine::PrefixError());
  return false;
}

}  // namespace machine_tool

int main(int argc, char** argv) {
  using namespace machine_tool;
  Args args(argv + 1, argv + argc);
  // The tool looks at the machine as it is, not through a 32-bit program's eyes.
  win::backend::SetRegistryProgramIs64Bit(true);
  if (args.size() >= 2 && args[0] == "--machine") {
    if (!UseMachine(args[1])) return 1;
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "create") return CreateCommand(args);
  if (command == "reg") return RegCommand(args);
  if (command == "snapshot") return SnapshotCommand(args);
  if (command == "diff") return DiffCommand(args);
  if (command == "reboot") return RebootCommand(args);
  if (command == "ps") return PsCommand(args);
  if (command == "run") return RunCommand(args);
  if (command == "sign") return SignCommand(args);
  if (command == "verify") return VerifyCommand(args);
  if (command == "trust") return TrustCommand(args);
  if (command == "links") return LinksCommand(args);
  if (command == "tasks") return TasksCommand(args);
  if (command == "services") return ServicesCommand(args);
  if (command == "mklink") return MklinkCommand(args);
  if (command == "windows") return WindowsCommand(args);
  if (command == "screenshot") return ScreenshotCommand(args);
  if (command == "click") return ClickCommand(args);
  if (command == "mouse") return MouseCommand(args);
  if (command == "drag") return DragCommand(args);
  if (command == "key") return KeyCommand(args);
  Fail("unknown command \"" + command + "\" (machine --help lists them)");
  return 2;
}
