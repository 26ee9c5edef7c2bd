#pragma once
// Which configured name a point of a response takes.
//
// A request of one object names the points of its answer by position,
// counted across the fragment. A READ of several objects names each point
// from the object it answers, so that the order in which the outstation
// puts the objects does not matter: the object of the same ObjVar, else
// the first of the same group (variation 0 is answered with a variation of
// the outstation's choosing, and an outstation may answer another
// variation than the one asked), else a class read of the same kind of data
// (class 0 static data, classes 1 to 3 events). Within that object a point
// takes the name that stands for its index in the request: a range names
// Start to End in order, an index list its indexes in order, a quantity or
// "all" read the indexes from 0. A class read names no indexes: its names
// go by position over the points that answer it. Points no object names
// take the memory type and index.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dnp3/master/RequestItem.h"

namespace zym {

// The configured names of one fragment's points, in the order they are
// decoded.
class TPointNames {
 public:
  explicit TPointNames(const TRequestParameters* request);

  // The next points belong to a response object of `objVar`.
  void BeginObject(uint16_t objVar);
  // The configured name of the next point, which carries `index`; null
  // when it has none.
  const std::string* Next(uint32_t index);

 private:
  // The object's place in positions_.
  size_t Slot(const TRequestParameters& object) const;

  const TRequestParameters* request_;
  const TRequestParameters* object_ = nullptr;  // the one the current response object answers
  // Points named by position so far, per object: the request first, then
  // each of its MoreObjects.
  std::vector<uint32_t> positions_;
};

}  // namespace zym
