// The base of items kept in a collection: assignment between items of one class and a display name.
#pragma once

#include <string>

#include "platform/exception.h"

namespace qbcd {

class TCollectionItem {
 public:
  virtual ~TCollectionItem() = default;

  // Takes over the state of Source; an item class overrides it for sources of its own class. Here
  // every source is refused with platform::EConvertError.
  virtual void Assign(const TCollectionItem& source);
  // The name a list shows for the item; by default its class name.
  virtual std::string GetDisplayName() const { return ClassName(); }
  virtual std::string ClassName() const = 0;

 protected:
  TCollectionItem() = default;
  TCollectionItem(const TCollectionItem&) = default;
  TCollectionItem& operator=(const TCollectionItem&) = default;
};

}  // namespace qbcd
