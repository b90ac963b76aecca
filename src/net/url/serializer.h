#pragma once
// The URL serializer and the path serializer.

#include <string>

#include "net/url.h"

namespace korvel::net {

class UrlSerializer {
 public:
  static std::string serialize(const Url& url);
  static std::string serialize_path(const Url& url);
};

}  // namespace korvel::net
