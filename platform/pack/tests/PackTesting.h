// Helpers of the pack's control tests: the form under test with its seams,
// its screenshot as the user sees it, pointer states sent as the window
// system sends them, and colour checks with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <string>
#include <string_view>

#include "platform/pack/PackBase.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/tests/VclTesting.h"

namespace platform::pack::test {

// The running test's name, for its screenshots' folder.
std::string TestName();
// Grabs the form as screens/<test>/<form>-<state>.png and reads it back.
QImage GrabImage(TForm& form, std::u16string_view state);

// The pointer entering and leaving the control, the left button pressed
// and released at a point of it (the middle when not given).
void Hover(TControl& control);
void Leave(TControl& control);
void Press(TControl& control, int x = -1, int y = -1);
void Release(TControl& control, int x = -1, int y = -1);
// A click at a point of the window, delivered to the widget the window
// system finds there (the topmost child).
void ClickInWindow(TForm& form, int x, int y);

// The colour as an RGB triple, from a TColor (BGR).
QColor Rgb(TColor color);
// Each channel within tolerance.
bool Near(QColor a, QColor b, int tolerance = 3);
// Some pixel of the area is within tolerance of the colour.
bool AnyPixelNear(const QImage& image, const TRect& area, QColor color, int tolerance);

}  // namespace platform::pack::test
