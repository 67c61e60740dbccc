// Loading the fleet tree and saving it back into the fleet map.
#include "console/ui/treectrlgroupterm.h"

int CTreeCtrlGroupTerm::ReloadTree(int* initialLoad) {
  if (initialLoad != nullptr && *initialLoad != 0) {
    *initialLoad = 0;
    LoadTree(TRUE);
  }
  return 1;
}

int CTreeCtrlGroupTerm::LoadTree(BOOL) { return 0; }

int CTreeCtrlGroupTerm::SaveTreeState() { return 0; }
