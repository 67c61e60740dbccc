// Handlers of the package commands of a group (the Home node counts as
// one): a package file deployed to the group's Linux terminals, and the
// package update address set on them. The questions are asked on the
// window's thread; the uploads and configuration changes run on the
// terminals' workers, and the run's progress shows in the status bar.
#pragma once

#include "console/app/commands/commandwindow.h"

// kCmdGroupDeployPackage: the package file, its header's question, the restart question and
// the type and OS filter; then the upload and install on every Linux
// terminal the filter keeps.
bool RunGroupDeployPackage(ICommandWindow& window, int command, CommandNode node);
// kCmdGroupPackagesUrl: the address dialog (filled with the stored values, stored again
// whatever follows), the filter and the question; then the address on
// every Linux terminal the filter keeps.
bool RunGroupPackagesAddress(ICommandWindow& window, int command, CommandNode node);
