#pragma once
// What the reports read of the product: its installation folder and its channel.
#include <string>

// HKLM App Paths of "orvywp.exe", value "path" (at most 260 characters); empty when missing.
std::u16string ReadInstallFolder();
// HKCU "Software\OrvyWallPaper" value "pid" (at most 260 bytes read); empty when missing.
std::u16string ReadChannelPid();
// The version "a.b.c.d" of "orvywp.exe" in the installation folder, and of the running program.
std::u16string MainProgramVersion();
std::u16string OwnVersion();
// A value for a URL query: UTF-8, every byte but letters, digits and "-._~" as "%XX".
std::u16string PercentEncodeValue(std::u16string_view value);
