// Http against a scripted server on loopback: URLs, methods and bodies, redirects, cookies,
// authorization, content types, charsets, proxies, and servers that misbehave.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "NetTestSupport.h"
#include "automation/ByteConvert.h"
#include "automation/Unicode.h"
#include "net/Http.h"
#include "net/Proxy.h"

namespace ulka {
namespace {

using test::ServerProcess;
using test::TextOf;

// No proxy from the environment of whoever runs the tests.
void ClearProxyEnvironment() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  unsetenv("ULKA_CA_FILE");
}

Variant BytesOf(std::string_view text) { return BytesToVar(Bytes(text.begin(), text.end())); }

std::string HexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class HttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ClearProxyEnvironment();
    server_ = new ServerProcess("http_server.py", {});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(server_->Started()); }

  static std::string Origin(const std::string& host = "127.0.0.1") { return "http://" + host + ":" + std::to_string(server_->Port()); }
  static WideString Url(const std::string& path, const std::string& host = "127.0.0.1") { return Wide(Origin(host) + path); }

  static Ref<THttp> NewHttp() {
    Ref<THttp> http = MakeRef<THttp>();
    http->SetProxy(u"");
    http->SetTimeout(5000);
    return http;
  }

  static ServerProcess* server_;
};

ServerProcess* HttpTest::server_ = nullptr;

TEST_F(HttpTest, RelativeUrlsAreAppendedToTheBaseExactly) {
  struct Case {
    std::string base;
    std::string url;
    std::string requestLine;
  };
  const std::string origin = Origin();
  const std::string hostAndPort = origin.substr(7);
  const Case cases[] = {
      {origin + "/", "echo", "GET /echo"},
      {origin + "/dir/", "/echo", "GET /dir//echo"},  // two slashes where they meet
      {origin + "/ec", "ho?x=1", "GET /echo?x=1"},
      {"http://elsewhere.invalid/", origin + "/echo?abs", "GET /echo?abs"},
      {"", hostAndPort + "/echo?bare", "GET /echo?bare"},  // a host with a port is absolute
      {origin + "/echo?q=", "a b\xC3\xA9", "GET /echo?q=a%20b%C3%A9"},
  };
  for (const Case& c : cases) {
    Ref<THttp> http = NewHttp();
    http->SetBaseUrl(Wide(c.base));
    const std::string body = TextOf(http->Get(Wide(c.url)));
    EXPECT_TRUE(body.starts_with(c.requestLine + "\n")) << c.base << " + " << c.url << " gave " << body.substr(0, 60);
  }
}

TEST_F(HttpTest, GetAndPostCarryBytesAndText) {
  Ref<THttp> http = NewHttp();
  http->SetMimeType(u"application/x-test");
  std::string body = TextOf(http->Post(Url("/echo"), BytesOf(std::string("a\0b", 3))));
  EXPECT_TRUE(body.starts_with("POST /echo\n")) << body;
  EXPECT_TRUE(Contains(body, "Content-Type: application/x-test\n")) << body;
  EXPECT_TRUE(Contains(body, "Content-Length: 3\n")) << body;
  EXPECT_TRUE(body.ends_with(std::string("\n\na\0b", 5))) << body;

  // A Data that is no array posts an empty body, without a content type.
  body = TextOf(http->Post(Url("/echo"), Variant(Wide("text is not bytes"))));
  EXPECT_TRUE(Contains(body, "Content-Length: 0\n")) << body;
  EXPECT_FALSE(Contains(body, "Content-Type:")) << body;

  http->SetMimeType(u"text/plain; charset=utf-8");
  const WideString text = http->PostString(Url("/echo"), Wide("h\xC3\xA9llo \xE2\x82\xAC"));
  EXPECT_TRUE(text.ends_with(Wide("\n\nh\xC3\xA9llo \xE2\x82\xAC"))) << Utf8(text);

  EXPECT_EQ(http->Get(Url("/respond?code=200&hex=")).Type(), VT_EMPTY);  // no bytes: Empty
  EXPECT_EQ(http->GetResultCode(), 200);
}

TEST_F(HttpTest, RedirectsAreFollowedWithTheSameMethodAndBody) {
  for (int code : {301, 302, 303, 307}) {
    Ref<THttp> http = NewHttp();
    http->SetMimeType(u"application/x-test");
    const std::string body = TextOf(http->Post(Url("/redirect?code=" + std::to_string(code) + "&to=/echo?after"), BytesOf("payload")));
    EXPECT_TRUE(body.starts_with("POST /echo?after\n")) << code << ": " << body;
    EXPECT_TRUE(body.ends_with("\n\npayload")) << code << ": " << body;
    EXPECT_TRUE(Contains(body, "Content-Type: application/x-test\n")) << code;
    EXPECT_EQ(http->GetResultCode(), 200);
  }
}

TEST_F(HttpTest, NotModifiedAndPermanentRedirectEndTheRequest) {
  Ref<THttp> http = NewHttp();
  EXPECT_EQ(TextOf(http->Get(Url("/redirect?code=308&to=/echo"))), "redirect body");
  EXPECT_EQ(http->GetResultCode(), 308);
  EXPECT_EQ(http->Get(Url("/redirect?code=304&to=/echo")).Type(), VT_EMPTY);  // a 304 has no body
  EXPECT_EQ(http->GetResultCode(), 304);
  // A redirect without a Location is an answer like any other.
  EXPECT_EQ(TextOf(http->Get(Url("/respond?code=302&hex=" + HexOf("no location")))), "no location");
  EXPECT_EQ(http->GetResultCode(), 302);
}

TEST_F(HttpTest, RelativeLocationsAreResolvedAgainstTheRequest) {
  struct Case {
    std::string location;
    std::string requestLine;
  };
  const Case cases[] = {
      {"echo?sibling", "GET /echo?sibling"},
      {"/echo?rooted", "GET /echo?rooted"},
      {"./x/../echo?dots", "GET /echo?dots"},
      {"//localhost:" + std::to_string(server_->Port()) + "/echo?authority", "GET /echo?authority"},
  };
  for (const Case& c : cases) {
    Ref<THttp> http = NewHttp();
    std::string query;
    for (char ch : c.location) query += std::isalnum(static_cast<unsigned char>(ch)) ? std::string(1, ch) : "%" + HexOf(std::string(1, ch));
    const std::string body = TextOf(http->Get(Url("/redirect?code=302&to=" + query)));
    EXPECT_TRUE(body.starts_with(c.requestLine + "\n")) << c.location << " gave " << body.substr(0, 60);
  }
}

TEST_F(HttpTest, RedirectLoopsStopAfterTwentyRedirects) {
  Ref<THttp> http = NewHttp();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TextOf(http->Get(Url("/chain/0"))), "chain 20");
  EXPECT_EQ(http->GetResultCode(), 302);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(HttpTest, CookiesGoOnlyToTheHostAndPathThatSetThem) {
  Ref<THttp> http = NewHttp();
  ASSERT_EQ(TextOf(http->Get(Url("/setcookie?name=site&value=one&path=/"))), "set");
  ASSERT_EQ(TextOf(http->Get(Url("/setcookie?name=deep&value=two&path=/private"))), "set");
  EXPECT_TRUE(Contains(TextOf(http->Get(Url("/echo"))), "Cookie: site=one\n"));
  EXPECT_TRUE(Contains(TextOf(http->Get(Url("/private/page"))), "deep=two"));
  EXPECT_FALSE(Contains(TextOf(http->Get(Url("/echo", "localhost"))), "Cookie:")) << "sent to another host";
  // Through a redirect to the other host name, too.
  const std::string redirected = TextOf(http->Get(Url("/redirect?to=" + Origin("localhost") + "/echo")));
  EXPECT_TRUE(redirected.starts_with("GET /echo\n")) << redirected;
  EXPECT_FALSE(Contains(redirected, "Cookie:")) << redirected;
  // Each object keeps its own.
  EXPECT_FALSE(Contains(TextOf(NewHttp()->Get(Url("/echo"))), "Cookie:"));
}

TEST_F(HttpTest, UserAgentAndCredentialsInTheUrlAreSent) {
  Ref<THttp> http = NewHttp();
  EXPECT_TRUE(Contains(TextOf(http->Get(Url("/echo"))), "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)\n"));
  http->SetUserAgent(u"UlkaTest/1.0");
  const std::string origin = Origin();
  const std::string body = TextOf(http->Get(Wide("http://user:pw@" + origin.substr(7) + "/echo")));
  EXPECT_TRUE(Contains(body, "User-Agent: UlkaTest/1.0\n")) << body;
  EXPECT_TRUE(Contains(body, "Authorization: Basic dXNlcjpwdw==\n")) << body;
}

TEST_F(HttpTest, MimeTypeFollowsEachResponse) {
  Ref<THttp> http = NewHttp();
  EXPECT_EQ(http->GetMimeType(), u"text/html");
  http->Get(Url("/respond?type=application/json&hex=" + HexOf("{}")));
  EXPECT_EQ(http->GetMimeType(), u"application/json");
  // The next post sends the type the last response had.
  EXPECT_TRUE(Contains(Utf8(http->PostString(Url("/echo"), u"{}")), "Content-Type: application/json\n"));
  EXPECT_EQ(http->GetMimeType(), u"text/plain");  // the echo's own type
  http->Get(Url("/respond?hex=" + HexOf("untyped")));
  EXPECT_EQ(http->GetMimeType(), u"text/html");
}

TEST_F(HttpTest, TextIsDecodedByTheDocumentThenTheHeaderThenTheDefault) {
  struct Case {
    const char* name;
    std::string type;
    std::string body;
    std::string text;  // UTF-8
  };
  const Case cases[] = {
      {"the page's head wins over the header",
       "text/html; charset=windows-1251",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>\xC3\xA9</html>",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>\xC3\xA9</html>"},
      {"the XML declaration", "text/xml; charset=utf-8", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xE9</a>",
       "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xC3\xA9</a>"},
      {"the header's charset", "text/plain; charset=windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"a quoted charset", "text/plain; charset=\"koi8-r\"", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"no charset: the system's (UTF-8)", "text/plain", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"an unknown charset: the system's", "text/plain; charset=x-unknown", "ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},
  };
  Ref<THttp> http = NewHttp();
  for (const Case& c : cases) {
    std::string type;
    for (char ch : c.type) type += std::isalnum(static_cast<unsigned char>(ch)) ? std::string(1, ch) : "%" + HexOf(std::string(1, ch));
    const WideString text = http->GetString(Url("/respond?type=" + type + "&hex=" + HexOf(c.body)));
    EXPECT_EQ(Utf8(text), c.text) << c.name;
  }
}

TEST_F(HttpTest, ErrorStatusesAreAnswers) {
  Ref<THttp> http = NewHttp();
  EXPECT_EQ(TextOf(http->Get(Url("/respond?code=404&hex=" + HexOf("missing")))), "missing");
  EXPECT_EQ(http->GetResultCode(), 404);
  EXPECT_EQ(Utf8(http->GetString(Url("/respond?code=500&hex=" + HexOf("broken")))), "broken");
  EXPECT_EQ(http->GetResultCode(), 500);
}

TEST_F(HttpTest, FailuresAnswerNullOrEmptyAndKeepTheLastStatus) {
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"refused", "http://127.0.0.1:1/"},
      {"garbage status line", Origin() + "/garbage"},
      {"endless headers", Origin() + "/endless-headers"},
      {"a scheme that is not http", "ftp://127.0.0.1:" + std::to_string(server_->Port()) + "/"},
      {"an empty URL", ""},
  };
  for (const Case& c : cases) {
    Ref<THttp> http = NewHttp();
    http->Get(Url("/respond?code=203"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(http->Get(Wide(c.url)).IsNull()) << c.name;
    EXPECT_EQ(http->GetString(Wide(c.url)), u"") << c.name;
    EXPECT_TRUE(http->Post(Wide(c.url), BytesOf("x")).IsNull()) << c.name;
    EXPECT_EQ(http->GetResultCode(), 203) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
  }
}

TEST_F(HttpTest, RedirectsGoNowhereButHttp) {
  Ref<THttp> http = NewHttp();
  EXPECT_TRUE(http->Get(Url("/redirect?to=file:///etc/passwd")).IsNull());
  EXPECT_EQ(http->GetResultCode(), 302);  // the last response read
}

TEST_F(HttpTest, StalledServersTimeOut) {
  Ref<THttp> http = NewHttp();
  http->SetTimeout(1000);
  for (const char* path : {"/stall?seconds=20", "/stall-body?seconds=20"}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(http->Get(Url(path)).IsNull()) << path;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(900)) << path;
    EXPECT_LT(took, std::chrono::seconds(5)) << path;
  }
}

TEST_F(HttpTest, BodiesBeyondTheLimitFail) {
  Ref<THttp> http = NewHttp();
  http->SetMaxBodyBytes(1 << 20);
  EXPECT_TRUE(http->Get(Url("/endless-body")).IsNull());
  EXPECT_TRUE(http->Get(Url("/big?size=2000000")).IsNull());
  EXPECT_EQ(http->Get(Url("/big?size=1000000")).ByteSpan().size(), 1000000u);
}

TEST_F(HttpTest, RequestsGoThroughTheProxyWithItsCredentials) {
  Ref<THttp> http = NewHttp();
  const std::string proxy = "http://proxyuser:proxypw@127.0.0.1:" + std::to_string(server_->Port());
  http->SetProxy(Wide(proxy));
  EXPECT_EQ(http->GetProxy(), Wide(proxy));
  const std::string body = TextOf(http->Get(u"http://example.invalid/some/page"));
  EXPECT_TRUE(body.starts_with("GET http://example.invalid/some/page\n")) << body;
  EXPECT_TRUE(Contains(body, "Proxy-Authorization: Basic cHJveHl1c2VyOnByb3h5cHc=\n")) << body;
  http->SetProxy(u"");
  EXPECT_TRUE(http->Get(u"http://127.0.0.1:1/").IsNull());
}

TEST(ProxyTest, ProxyTextIsParsed) {
  struct Case {
    std::string text, url, user, password;
  };
  const Case cases[] = {
      {"http://u:p@proxy.example:8080/ignored", "http://proxy.example:8080", "u", "p"},
      {"proxy.example", "http://proxy.example:80", "", ""},
      {"proxy.example:3128", "http://proxy.example:3128", "", ""},
      {"https://proxy.example", "https://proxy.example:443", "", ""},
      {"socks5://proxy.example", "socks5://proxy.example:1080", "", ""},
      {"gopher://proxy.example:70", "http://proxy.example:70", "", ""},
      {"[::1]:3128", "http://[::1]:3128", "", ""},
      {"user@proxy.example:1", "http://proxy.example:1", "user", ""},
      {"", "", "", ""},
      {"http://", "", "", ""},
  };
  for (const Case& c : cases) {
    const ProxySettings proxy = ParseProxy(c.text);
    EXPECT_EQ(proxy.url, c.url) << c.text;
    EXPECT_EQ(proxy.user, c.user) << c.text;
    EXPECT_EQ(proxy.password, c.password) << c.text;
  }
}

TEST(ProxyTest, NewObjectsTakeTheSystemProxy) {
  ClearProxyEnvironment();
  EXPECT_EQ(MakeRef<THttp>()->GetProxy(), u"");  // a machine without a proxy
  setenv("http_proxy", "http://10.1.2.3:3128", 1);
  EXPECT_EQ(MakeRef<THttp>()->GetProxy(), u"http://10.1.2.3:3128");
  unsetenv("http_proxy");
  setenv("ALL_PROXY", "socks5://10.1.2.3:1080", 1);
  EXPECT_EQ(MakeRef<THttp>()->GetProxy(), u"socks5://10.1.2.3:1080");
  unsetenv("ALL_PROXY");
}

TEST(WireUrlTest, SpacesControlsAndNonAsciiArePercentEncoded) {
  EXPECT_EQ(WireUrl(u"http://h/a b?c=\u00e9&d=%41"), "http://h/a%20b?c=%C3%A9&d=%41");
  EXPECT_EQ(WireUrl(u"http://h/\t\x7f"), "http://h/%09%7F");
}

// --- https -------------------------------------------------------------------------------------

class HttpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ClearProxyEnvironment();
    const std::string& certs = test::TestCertificates();
    for (const char* name : {"good", "wronghost", "expired", "selfsigned"})
      servers_.emplace_back(std::make_unique<ServerProcess>("http_server.py",
                                                            std::vector<std::string>{"--tls", certs + "/" + name + ".pem", certs + "/" + name + ".key"}));
  }
  static void TearDownTestSuite() { servers_.clear(); }

  static WideString Url(size_t server, const std::string& host = "127.0.0.1") {
    return Wide("https://" + host + ":" + std::to_string(servers_[server]->Port()) + "/echo");
  }
  static Ref<THttp> NewHttp(bool trustTestCa) {
    Ref<THttp> http = MakeRef<THttp>();
    http->SetProxy(u"");
    http->SetTimeout(5000);
    if (trustTestCa) http->SetCAFile(Wide(test::TestCertificates() + "/ca.pem"));
    return http;
  }

  enum { kGood, kWrongHost, kExpired, kSelfSigned };
  static std::vector<std::unique_ptr<ServerProcess>> servers_;
};

std::vector<std::unique_ptr<ServerProcess>> HttpsTest::servers_;

TEST_F(HttpsTest, CertificatesFromTheTrustedAuthorityAreAccepted) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    Ref<THttp> http = NewHttp(true);
    EXPECT_TRUE(TextOf(http->Get(Url(kGood, host))).starts_with("GET /echo\n")) << host;
    EXPECT_EQ(http->GetResultCode(), 200);
  }
}

TEST_F(HttpsTest, UntrustedWrongAndExpiredCertificatesFail) {
  EXPECT_TRUE(NewHttp(false)->Get(Url(kGood)).IsNull()) << "an authority the system does not know";
  EXPECT_TRUE(NewHttp(true)->Get(Url(kWrongHost)).IsNull()) << "a certificate for another host";
  EXPECT_TRUE(NewHttp(true)->Get(Url(kExpired)).IsNull()) << "an expired certificate";
  EXPECT_TRUE(NewHttp(true)->Get(Url(kSelfSigned)).IsNull()) << "a self-signed certificate";
  Ref<THttp> http = NewHttp(true);
  http->SetCAFile(u"/nonexistent/ca.pem");
  EXPECT_TRUE(http->Get(Url(kGood)).IsNull()) << "a CA file that is not there";
}

TEST_F(HttpsTest, TheEnvironmentNamesTheDefaultCaFile) {
  const std::string ca = test::TestCertificates() + "/ca.pem";
  setenv("ULKA_CA_FILE", ca.c_str(), 1);
  Ref<THttp> http = MakeRef<THttp>();
  unsetenv("ULKA_CA_FILE");
  http->SetProxy(u"");
  EXPECT_EQ(http->GetCAFile(), Wide(ca));
  EXPECT_TRUE(TextOf(http->Get(Url(kGood))).starts_with("GET /echo\n"));
  // Switching back to the system's store on the same object refuses the test authority again.
  http->SetCAFile(u"");
  EXPECT_TRUE(http->Get(Url(kGood)).IsNull());
}

}  // namespace
}  // namespace ulka
