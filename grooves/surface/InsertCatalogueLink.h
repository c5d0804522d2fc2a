// Connects the id layer's view of insert kinds to the insert catalogue.
#pragma once

#include "params/ids/InsertCatalogueView.h"

namespace halvek::drums
{
/** A view whose questions the insert catalogue answers: parameter defaults and labels by kind and
    parameter id, and kind display names. */
InsertCatalogueView insertCatalogueLink();
} // namespace halvek::drums
