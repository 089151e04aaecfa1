// What admission (request_rules.h) looks at in a request Boost.Beast has
// parsed: for the server, and for the fuzz target that must see a request
// exactly as the server does. Only these two include it, with Beast.
#ifndef EXTRACTGAMEFILE_VIEW_REQUEST_FACTS_H_
#define EXTRACTGAMEFILE_VIEW_REQUEST_FACTS_H_

#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <string>

#include "view/request_rules.h"

namespace view {

// Every copy of each field admission decides by, in the order sent.
inline RequestFacts factsOf(
    const boost::beast::http::request<boost::beast::http::empty_body>&
        request) {
  namespace http = boost::beast::http;
  RequestFacts facts;
  facts.method = std::string(request.method_string());
  facts.target = std::string(request.target());
  for (const auto& field : request) {
    const std::string value(field.value());
    if (field.name() == http::field::host)
      facts.hosts.push_back(value);
    else if (field.name() == http::field::origin)
      facts.origins.push_back(value);
    else if (boost::beast::iequals(field.name_string(), kTokenField))
      facts.tokenFields.push_back(value);
    else if (boost::beast::iequals(field.name_string(), "Sec-Fetch-Site"))
      facts.fetchSites.push_back(value);
  }
  return facts;
}

}  // namespace view

#endif  // EXTRACTGAMEFILE_VIEW_REQUEST_FACTS_H_
