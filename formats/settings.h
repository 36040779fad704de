// The settings file brivox.ini: where it is looked for, and the default
// method it holds. Only reading lives here, so that a program without
// windows can use the same default; the Default CRC dialog writes it.
#pragma once

#include <string>
#include <string_view>

namespace brivox {

inline constexpr std::string_view kSettingsFileName = "brivox.ini";
inline constexpr std::string_view kSettingsSection = "Brivox";
inline constexpr std::string_view kDefaultMethodKey = "DefaultCRC";
inline constexpr std::string_view kDefaultMethodValue = "CRC-32";

// The first location (the user's configuration directory) and the program's
// directory, each ending in '/'; the program's may be empty when unknown.
std::string SettingsFirstDirectory();
std::string SettingsProgramDirectory();

// 1 and the file's path when a settings file can be read in the first
// location or the program's directory; 0 and the path in the program's
// directory (the first location's when that is unknown) when there is none.
int LocateSettingsFile(std::string& settingsPath);

// The stored default method's name, at most 28 characters; "CRC-32" when
// the file or the key is missing.
std::string ReadDefaultMethodName(const std::string& settingsPath);

// The method index of the default method: the first method, in list order,
// whose name begins with the stored name, ASCII case ignored; 0 when none.
int ReadDefaultMethodIndex(const std::string& settingsPath);

// Replaces the two settings locations (directories ending in '/'); empty
// strings restore the real ones.
void SetSettingsLocationsForTesting(std::string firstDir, std::string programDir);

}  // namespace brivox
