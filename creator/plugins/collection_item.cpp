/*
 * Base assignment refuses every source and names both classes in the error.
 */
#include "creator/plugins/collection_item.h"

namespace qbcd {

void TCollectionItem::Assign(const TCollectionItem& source) {
  throw platform::EConvertError(platform::Format("Cannot assign a %s to a %s", {source.ClassName(), ClassName()}));
}

}  // namespace qbcd
