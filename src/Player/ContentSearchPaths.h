#pragma once

// The folders the player finds its content in: the preset locations (search
// and listing order) and named categories of further folders, of which only
// "Samples" is used. Message thread only.

#include <string>
#include <unordered_map>
#include <vector>

#include "Player/PlayerTypes.h"

namespace Zelo::Player
{

class ContentSearchPaths
{
public:
    static constexpr const char* samplesCategory = "Samples";

    void setLocations (const PresetLocationList& newLocations) { locations = newLocations; }
    const PresetLocationList& getLocations() const { return locations; }

    // The first "<name><extension>" file of the locations, tried location by
    // location and, inside one, extension by extension.
    bool findFile (const std::string& name, const std::string& extension, std::string& path) const;
    bool findFileWithExtensions (const std::string& name, const std::vector<std::string>& extensions,
                                 std::string& path) const;

    bool getCategory (const std::string& key, std::vector<std::string>& folders) const;
    void setCategory (const std::string& key, const std::vector<std::string>& folders);

    // Names (without their last extension) of the files "*<extension>" directly
    // in the folder of location, each once, appended to names in file-name order.
    void listNames (const std::string& extension, const std::string& location, std::vector<std::string>& names) const;

private:
    PresetLocationList locations;
    std::unordered_map<std::string, std::vector<std::string>> categories;
};

// True when a content name can be used as a file name inside a content folder:
// not empty, no path separator, not "." nor "..", not absolute. Names come from preset
// files and from the project model and must never reach outside the folders.
// A name must be valid UTF-8 in its shortest forms.
bool isSafeContentName (const std::string& name);

} // namespace Zelo::Player
