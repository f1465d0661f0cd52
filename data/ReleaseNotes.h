// The release notes of this release in the eleven languages, as the
// what's-new window shows them: the entry "notes" of each help catalogue
// (data/help/<file>.po), built into the program.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovra::texts {

// Each catalogue's stem ("cs") with its entry as written there (PO text).
const std::vector<std::pair<std::string_view, std::string_view>>& BuiltInReleaseNotes();

// The notes of a language by its texts-table code ("HU", exact case), line
// breaks as CR LF; empty for a code without notes.
std::u16string ReleaseNotes(std::string_view code);

}  // namespace dovra::texts
