// A row of the wizard's application list as the plugins fill it, independent of any widget toolkit:
// the view copies it into its own list control.
#pragma once

#include <string>
#include <vector>

namespace qbcd {

struct TListItem {
  int Index = -1;  // the row's position, which is also the position of its definition
  std::string Caption;
  std::vector<std::string> SubItems;
  int ImageIndex = -1;
  bool Checked = false;
};

}  // namespace qbcd
