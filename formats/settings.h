// SPDX-License-Identifier: MIT
// The settings file brivox.ini: where it is looked for, and the default
// method it holds. Only reading lives here, so that a program without
// windows can use the same default; the Default CRC dialog writes it.
//
// Its place is a folder of its own in the user's configuration directory
// ($XDG_CONFIG_HOME, or ~/.config when that is unset, empty or relative):
// "<config>/brivox/brivox.ini", where the first start creates it. Files in
// the places that earlier versions used are still read when there is none
// there: "<config>/brivox.ini", then brivox.ini in the program's directory.
#pragma once

#include <string>
#include <string_view>

namespace brivox {

inline constexpr std::string_view kSettingsFileName = "brivox.ini";
inline constexpr std::string_view kSettingsFolderName = "brivox";
inline constexpr std::string_view kSettingsSection = "Brivox";
inline constexpr std::string_view kDefaultMethodKey = "DefaultCRC";
inline constexpr std::string_view kDefaultMethodValue = "CRC-32";

// The user's configuration directory, the settings file's own folder in it
// ("<config>/brivox/") and the program's directory, each ending in '/'; the
// program's may be empty when unknown.
std::string SettingsConfigDirectory();
std::string SettingsOwnDirectory();
std::string SettingsProgramDirectory();

// 1 and the file's path when a settings file can be read: in its own
// folder, else in an earlier place (the configuration directory itself,
// then the program's directory). 0 and the path in its own folder, where it
// is to be created, when there is none.
int LocateSettingsFile(std::string& settingsPath);

// The stored default method's name, at most 28 characters; "CRC-32" when
// the file or the key is missing.
std::string ReadDefaultMethodName(const std::string& settingsPath);

// The method index of the default method: the first method, in list order,
// whose name begins with the stored name, ASCII case ignored; 0 when none.
int ReadDefaultMethodIndex(const std::string& settingsPath);

// Replaces the configuration directory and the program's directory
// (directories ending in '/'); empty strings restore the real ones.
void SetSettingsLocationsForTesting(std::string configDir, std::string programDir);

}  // namespace brivox
