// The dispatch entries of the outputs, notes and drum map menus: rows, menus and choices come from
// the skin view's own members.
#pragma once

#include "skin/menus/SkinMenus.h"

namespace halvek::drums::skin
{
ListMenu outputsListMenu();
ListMenu notesListMenu();
ListMenu mapListMenu();
} // namespace halvek::drums::skin
