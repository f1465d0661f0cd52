// The books module put together on the main window: the panel, the disc
// and film player with its bar, and the links the record forms call, so
// that the panel's play tiles play, its marks read the play state, and the
// forms' saves refresh the list and keep the play list up to date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dovra {

class TBookPanel;
class TBookPlayer;
class Tdm9100;
class Tfm1000;

// Whether the file is MPEG audio, and its playing time in whole seconds
// (nullopt: the file cannot be read or holds no MPEG audio).
bool BookFileIsMpegAudio(const std::u16string& path);
std::optional<int64_t> BookFilePlayingSeconds(const std::u16string& path);

// Joins a panel and a player already installed on the window: the tiles
// and hooks of both, and every link of BookFormLinks().
void LinkBookPanelAndPlayer(Tfm1000& fm1000, Tdm9100& dm, TBookPanel& panel, TBookPlayer& player);

// Installs the panel and the player on the window and links them; the
// panel returned lives as long as the window.
TBookPanel& InstallBooks(Tfm1000& fm1000, Tdm9100& dm);

}  // namespace dovra
