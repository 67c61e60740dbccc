// The import of the fleet server's tree document into the fleet tree.
#include "console/ui/treectrlgroupterm.h"

BOOL CTreeCtrlGroupTerm::ImportJsonTree(const CJSonItem&, std::string*, DWORD, int, BOOL) { return FALSE; }
