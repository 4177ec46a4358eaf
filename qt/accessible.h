#pragma once

namespace ui::qt {

// Lets screen readers see the cards as buttons, the picture as a graphic,
// the printed report and help as text and the name list's entries as check
// boxes. Safe to call more than once.
void installAccessibility();

} // namespace ui::qt
