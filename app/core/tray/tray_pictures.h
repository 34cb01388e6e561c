#pragma once

#include <cairomm/context.h>

#include <string>
#include <vector>

namespace kelvara {

// The tray pictures: "idle", then "work_00"…"work_12" and "break_00"…"break_12". They are
// painted once by scripts/make-tray-icons into assets/tray/ and shipped as PNG files.
inline constexpr int kTrayPictureSize = 32;
std::vector<std::string> trayPictureNames();

// Paints the named picture into the box (0, 0)–(size, size): the tomato alone for idle; for a
// step k the tomato (work) or the cup (break) inside a ring filled k twelfths clockwise from
// the top, full for 12. Raises on a name that is none of the pictures.
void paintTrayPicture(const Cairo::RefPtr<Cairo::Context>& cr, double size, const std::string& name);

}  // namespace kelvara
