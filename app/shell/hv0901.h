// The picture store fm0901: a hidden form that holds the program's fixed
// pictures as named slots (the pictures of the store's list, data/pictures,
// each at its size, a disabled twin as a slot of its own), never shown.
// Other code copies a slot's picture by its name; the look-ups here choose
// a module's 16-pixel icon and a "new" badge, recolour the theme's icons
// through the frame and hand the money pictures to the bank's tiles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pack/PictureView.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm0901 : public vcl::TForm {
 public:
  // Hidden; links itself with the main window when there is one.
  explicit Tfm0901(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm0901"; }

  // The slot of that name, or nullptr.
  pack::TPictureView* Slot(std::u16string_view name) const;
  const std::vector<pack::TPictureView*>& Slots() const { return FSlots; }

  // The measuring labels of the text fitting.
  vcl::TLabel* lb_aligntext = nullptr;
  vcl::TLabel* lb_textcheck = nullptr;
  // The hidden apps menu's status bullet, which the busy state writes.
  vcl::TImage* im_dovra_bull_0901 = nullptr;

  // The 16-pixel picture of a module or entry code (exact, with case):
  // the product's icon for any other; "free" the fourth collection's
  // chosen kind (fm3001's im_free_chosen_16) while that form exists.
  platform::TComponent* FindMyImage16(const std::u16string& vps_type);
  // The badge of the colour ("G" green, "R" red, "Y" grey; any other red)
  // in the language in force, the English one for a language outside the
  // eleven.
  pack::TPictureView* Find_New_Image(const std::u16string& vps_color);
  // The calendar's category icons and the white empty-list pictures drawn
  // again in the colour, through the frame's InvertColor.
  void LaunchOppositeImages(vcl::TColor vpc_color);
  // The money and bank pictures onto the bank's tiles and forms (those not
  // made yet are skipped).
  void Find_And_Display_Currency_Logo(platform::TObject* sender);

 private:
  std::vector<pack::TPictureView*> FSlots;  // owned by the form
};

// Puts the picture into the component's own picture: a tile, a picture
// view, a smooth panel's fill or an image; false for any other component.
bool ShowStorePicture(const pack::TSmoothPicture& picture, platform::TComponent& target);

}  // namespace dovra
