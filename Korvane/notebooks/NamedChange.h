#pragma once

#include <QString>
#include <functional>

#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

// Runs `change` as one change of `store`, which is one step of the window's undo history,
// named `name` ("Undo <name>") before the Edit menu reads it at the change's end.
void performNamedChange(NotebookStore& store, const QString& name,
                        const std::function<void()>& change);

}  // namespace korvane
