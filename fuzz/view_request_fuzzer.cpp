// Fuzz target: cfsi view's reading of a request, from the bytes a client
// sends to the decision to serve it.
//
// The bytes go through Boost.Beast's parser with the server's header limit,
// then through admit (request_rules.h) as the server takes them
// (request_facts.h). Besides the sanitizers' findings, it checks what must
// hold for any request: nothing is served to a request without the token
// but the page's own files; a repeated Host, Origin or token field is
// refused; an entry number fits 32 bits; and no line the log would get
// holds the token, or any four of its digits in a row, in any spelling
// withoutToken reads.
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "view/page_assets.h"
#include "view/request_facts.h"
#include "view/request_rules.h"

namespace {

namespace http = boost::beast::http;

const char kToken[] = "00112233445566778899aabbccddeeff";
constexpr unsigned kPort = 8080;
constexpr std::uint32_t kHeaderLimit = 16 * 1024;  // the server's

std::string lowered(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// |line| as the log would get it holds no four digits of the token in a
// row, and reading it again changes nothing.
void checkLogged(const std::string& line) {
  const std::string logged = view::withoutToken(line, kToken);
  FUZZ_CHECK(view::withoutToken(logged, kToken) == logged, "%s",
             logged.c_str());
  const std::string low = lowered(logged);
  const std::string token = kToken;
  for (std::size_t at = 0; at + 4 <= token.size(); ++at)
    FUZZ_CHECK(low.find(token.substr(at, 4)) == std::string::npos,
               "%s holds %s", logged.c_str(), token.substr(at, 4).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  http::request_parser<http::empty_body> parser;
  parser.header_limit(kHeaderLimit);
  parser.eager(false);
  boost::beast::error_code ec;
  std::size_t used = 0;
  while (used < size && !parser.is_header_done()) {
    const std::size_t n =
        parser.put(boost::asio::buffer(bytes.data() + used, size - used), ec);
    if (ec || n == 0) break;
    used += n;
  }
  // A request that cannot be read is logged by its first line.
  const std::string first = bytes.substr(0, bytes.find_first_of("\r\n"));
  if (!parser.is_header_done()) {
    checkLogged(first.substr(0, 200));
    return 0;
  }
  const http::request<http::empty_body>& request = parser.get();
  const view::RequestFacts facts = view::factsOf(request);
  const view::Admission admission = view::admit(facts, kPort, kToken);
  checkLogged(facts.method + " " + facts.target);
  checkLogged(admission.reason);

  if (facts.hosts.size() > 1 || facts.origins.size() > 1 ||
      facts.tokenFields.size() > 1 || facts.fetchSites.size() > 1)
    FUZZ_CHECK(admission.status == 400, "repeated field: %d", admission.status);
  if (admission.status != 0) {
    FUZZ_CHECK(!admission.reason.empty(), "refused without a reason");
    return 0;
  }
  FUZZ_CHECK(facts.method == "GET" || facts.method == "HEAD", "%s",
             facts.method.c_str());
  FUZZ_CHECK(
      facts.hosts.size() == 1 && view::acceptedHost(facts.hosts[0], kPort),
      "served under another Host");
  if (!admission.authenticated)
    FUZZ_CHECK(admission.route == view::Route::kPage &&
                   view::findPageAsset(admission.target.path) != nullptr,
               "served without the token: %s", facts.target.c_str());
  FUZZ_CHECK(admission.route != view::Route::kNone &&
                 admission.route != view::Route::kBadNumber,
             "an unknown route admitted");
  FUZZ_CHECK(admission.entry <= UINT32_MAX, "entry %llu",
             static_cast<unsigned long long>(admission.entry));
  return 0;
}
