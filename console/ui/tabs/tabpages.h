// The one place where the container's pages get their classes.
#pragma once

#include <functional>
#include <memory>

#include "console/ui/rules/tabcontainerrules.h"

class CTabDialog;

// A new page object of the page's class (its window is created later by
// the container).
std::unique_ptr<CTabDialog> MakeTabPage(TabPage page);

// Makes the page objects of a container: MakeTabPage unless a caller (a
// test) supplies its own; a maker that returns null for a page leaves it to
// MakeTabPage.
using TabPageMaker = std::function<std::unique_ptr<CTabDialog>(TabPage page)>;
