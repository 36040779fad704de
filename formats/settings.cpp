// SPDX-License-Identifier: MIT
// Locating and reading the settings file; see settings.h.
#include "formats/settings.h"

#include "engine/methods.h"
#include "os/files.h"

namespace brivox {
namespace {

constexpr std::size_t kValueSize = 29;  // a stored value of at most 28 characters

struct SettingsLocations {
    std::string configDir;  // empty: the real ones
    std::string programDir;
};
SettingsLocations locations;

bool CanOpenForReading(const std::string& path) {
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) return false;
    _lclose(file);
    return true;
}

}  // namespace

std::string SettingsConfigDirectory() {
    return locations.configDir.empty() ? GetSettingsDirectory() : locations.configDir;
}

std::string SettingsOwnDirectory() { return SettingsConfigDirectory() + std::string(kSettingsFolderName) + "/"; }

std::string SettingsProgramDirectory() {
    return locations.programDir.empty() ? GetProgramDirectory() : locations.programDir;
}

int LocateSettingsFile(std::string& settingsPath) {
    const std::string own = SettingsOwnDirectory();
    // Its own folder first, then where earlier versions kept it. The
    // program's own path may be unknown (empty).
    for (const std::string& dir : {own, SettingsConfigDirectory(), SettingsProgramDirectory()}) {
        if (dir.empty()) continue;
        if (std::string path = dir + std::string(kSettingsFileName); CanOpenForReading(path)) {
            settingsPath = std::move(path);
            return 1;
        }
    }
    settingsPath = own + std::string(kSettingsFileName);
    return 0;
}

std::string ReadDefaultMethodName(const std::string& settingsPath) {
    return GetPrivateProfileString(kSettingsSection, kDefaultMethodKey, kDefaultMethodValue, kValueSize,
                                   settingsPath);
}

int ReadDefaultMethodIndex(const std::string& settingsPath) {
    const int found = FindMethodByPrefix(ReadDefaultMethodName(settingsPath));
    return found < 0 ? 0 : found;
}

void SetSettingsLocationsForTesting(std::string configDir, std::string programDir) {
    locations.configDir = std::move(configDir);
    locations.programDir = std::move(programDir);
}

}  // namespace brivox
