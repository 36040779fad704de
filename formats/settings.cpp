// Locating and reading the settings file; see settings.h.
#include "formats/settings.h"

#include "engine/methods.h"
#include "os/files.h"

namespace brivox {
namespace {

constexpr std::size_t kValueSize = 29;  // a stored value of at most 28 characters

struct SettingsLocations {
    std::string firstDir;  // empty: the real ones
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

std::string SettingsFirstDirectory() {
    return locations.firstDir.empty() ? GetSettingsDirectory() : locations.firstDir;
}

std::string SettingsProgramDirectory() {
    return locations.programDir.empty() ? GetProgramDirectory() : locations.programDir;
}

int LocateSettingsFile(std::string& settingsPath) {
    std::string first = SettingsFirstDirectory() + std::string(kSettingsFileName);
    if (CanOpenForReading(first)) {
        settingsPath = first;
        return 1;
    }
    std::string programDir = SettingsProgramDirectory();
    if (programDir.empty()) {
        // The program's own path is unknown: the first location stands in.
        settingsPath = first;
        return 0;
    }
    settingsPath = programDir + std::string(kSettingsFileName);
    return CanOpenForReading(settingsPath) ? 1 : 0;
}

std::string ReadDefaultMethodName(const std::string& settingsPath) {
    return GetPrivateProfileString(kSettingsSection, kDefaultMethodKey, kDefaultMethodValue, kValueSize,
                                   settingsPath);
}

int ReadDefaultMethodIndex(const std::string& settingsPath) {
    const int found = FindMethodByPrefix(ReadDefaultMethodName(settingsPath));
    return found < 0 ? 0 : found;
}

void SetSettingsLocationsForTesting(std::string firstDir, std::string programDir) {
    locations.firstDir = std::move(firstDir);
    locations.programDir = std::move(programDir);
}

}  // namespace brivox
