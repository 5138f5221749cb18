// The client against an in-memory socket stack: request bytes, classification, framings,
// early closes, limits and progress, each from a table of named cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "http/HttpClient.h"
#include "tests/http/FakeSocketStack.h"

namespace varnel {
namespace {

using test::FakeSocketStack;

const std::string kUserAgent =
    "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 6.1; de; rv:1.9.0.16) Gecko/2009120208 "
    "Firefox/3.0.16\r\n";

std::string Head(const std::string& requestLine, const std::string& host) {
  return requestLine + "\r\nHost: " + host +
         "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n" + kUserAgent + "\r\n";
}

// What a Get left behind: "ok" or the exception's class, its message, and the target.
struct Outcome {
  std::string result;
  std::string message;
  std::string target;
  int statusCode = 0;
  std::string errorBody;
};

Outcome Fetch(FakeSocketStack& stack, const std::string& url, TMemoryStream& target) {
  Outcome outcome{"ok", "", "", 0, ""};
  THttpClient client(stack);
  try {
    client.Get(url, target);
  } catch (const EHttpProtocolException& e) {
    outcome = {e.ClassName(), e.Message(), "", e.StatusCode(), e.ErrorBody()};
  } catch (const Exception& e) {
    outcome = {e.ClassName(), e.Message(), "", 0, ""};
  }
  outcome.target = target.Text();
  return outcome;
}

Outcome Fetch(const std::string& response, const std::string& url = "http://h/f",
              size_t sliceSize = 1 << 20) {
  FakeSocketStack stack(response, sliceSize);
  TMemoryStream target;
  return Fetch(stack, url, target);
}

TEST(UriTest, SplitsUrlsAsTheClientReadsThem) {
  struct Case {
    const char* url;
    const char* protocol;
    const char* host;
    const char* port;
    const char* path;
    const char* lastSegment;
    const char* query;
    const char* fragment;
    const char* username;
    const char* password;
    TIPVersion ipVersion;
  } cases[] = {
      {"http://h/a/b.zip", "http", "h", "", "/a/", "b.zip", "", "", "", "", ipV4},
      {"http://u:p@h:8080\\a\\b.zip?x=1#f", "http", "h", "8080", "/a/", "b.zip", "x=1#f", "", "u",
       "p", ipV4},
      {"http://h/dl=5", "http", "h", "", "/", "dl", "5", "", "", "", ipV4},
      {"http://h/x/a#frag", "http", "h", "", "/x/", "a", "", "frag", "", "", ipV4},
      {"http://[::1]:81/x", "http", "::1", "81", "/", "x", "", "", "", "", ipV6},
      {"http://:secret@h/", "http", "h", "", "/", "", "", "", "", "", ipV4},
      {"http://h", "http", "h", "", "/", "", "", "", "", "", ipV4},
      {"ftp://h:21/file", "ftp", "h", "21", "/", "file", "", "", "", "", ipV4},
      {"rel/x.zip?q", "", "", "", "rel/", "x.zip", "q", "", "", "", ipV4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TUri uri(c.url);
    EXPECT_EQ(uri.Protocol, c.protocol);
    EXPECT_EQ(uri.Host, c.host);
    EXPECT_EQ(uri.Port, c.port);
    EXPECT_EQ(uri.Path, c.path);
    EXPECT_EQ(uri.LastSegment, c.lastSegment);
    EXPECT_EQ(uri.Query, c.query);
    EXPECT_EQ(uri.Fragment, c.fragment);
    EXPECT_EQ(uri.Username, c.username);
    EXPECT_EQ(uri.Password, c.password);
    EXPECT_EQ(uri.IPVersion, c.ipVersion);
  }
}

TEST(HttpRequestTest, SendsTheExactHeadAndConnectsToTheNamedEndpoint) {
  struct Case {
    const char* url;
    std::string head;
    const char* lookup;  // empty: no name lookup
    const char* endpoint;
  } cases[] = {
      {"http://host/tools/software.zip", Head("GET /tools/software.zip HTTP/1.1", "host"), "host/4",
       "192.0.2.1 80"},
      {"http://host:8080/a/b.zip", Head("GET /a/b.zip HTTP/1.1", "host:8080"), "host/4",
       "192.0.2.1 8080"},
      {"http://host:80/x", Head("GET /x HTTP/1.1", "host"), "host/4", "192.0.2.1 80"},
      {"http://h/a b.zip", Head("GET /a b.zip HTTP/1.1", "h"), "h/4", "192.0.2.1 80"},
      {"http://h/\xE4\xB8\xAD.zip", Head("GET /?.zip HTTP/1.1", "h"), "h/4", "192.0.2.1 80"},
      {"http://h/dl=5", Head("GET /dl?5 HTTP/1.1", "h"), "h/4", "192.0.2.1 80"},
      {"http://h/a#frag", Head("GET /a HTTP/1.1", "h"), "h/4", "192.0.2.1 80"},
      {"ftp://h:21/file", Head("GET /file HTTP/1.1", "h:21"), "h/4", "192.0.2.1 21"},
      {"http://[::1]:81/x", Head("GET /x HTTP/1.1", "::1:81"), "::1/6", "::1 81"},
      {"http://LocalHost/x", Head("GET /x HTTP/1.1", "LocalHost"), "", "127.0.0.1 80"},
      {"http://10.1.2.3:8/x", Head("GET /x HTTP/1.1", "10.1.2.3:8"), "", "10.1.2.3 8"},
      {"http://10.1.2.300/x", Head("GET /x HTTP/1.1", "10.1.2.300"), "10.1.2.300/4",
       "192.0.2.1 80"},
      // Leading zeros are decimal, not octal: the socket layer gets the plain numbers.
      {"http://127.000.000.010/x", Head("GET /x HTTP/1.1", "127.000.000.010"), "", "127.0.0.10 80"},
      {"http://10.01.2.09/x", Head("GET /x HTTP/1.1", "10.01.2.09"), "", "10.1.2.9 80"},
      {"http://h:abc/x", Head("GET /x HTTP/1.1", "h:abc"), "h/4", "192.0.2.1 80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    FakeSocketStack stack("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    TMemoryStream target;
    EXPECT_EQ(Fetch(stack, c.url, target).result, "ok");
    EXPECT_EQ(stack.sent, c.head);
    EXPECT_EQ(stack.resolved, std::vector<std::string>(*c.lookup ? 1 : 0, c.lookup));
    EXPECT_EQ(stack.connected, std::vector<std::string>{c.endpoint});
  }
}

TEST(HttpRequestTest, RefusedUrlsFailBeforeAnyNetworkActivity) {
  struct Case {
    const char* url;
    const char* exception;
    const char* message;
  } cases[] = {
      {"https://h/x.zip", "EIOHandlerPropInvalid", "IOHandler value is not valid"},
      {"HTTPS://h:8443/x.zip", "EIOHandlerPropInvalid", "IOHandler value is not valid"},
      {"ftp://h/file", "EUnknownProtocol", "Unknown Protocol"},
      {"rel/x.zip", "EUnknownProtocol", "Unknown Protocol"},
      {"http:///x.zip", "EHostRequired", ""},
      {"http://h:0/x.zip", "EPortRequired", ""},
      {"http://h:70000/x.zip", "ERangeError", "Range check error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    FakeSocketStack stack("HTTP/1.1 200 OK\r\n\r\nbody");
    TMemoryStream target;
    Outcome outcome = Fetch(stack, c.url, target);
    EXPECT_EQ(outcome.result, c.exception);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_TRUE(stack.resolved.empty());
    EXPECT_TRUE(stack.connected.empty());
    EXPECT_EQ(stack.sent, "");
  }
}

TEST(HttpResponseTest, ClassifiesEveryStatusRow) {
  const std::string basic = "WWW-Authenticate: Basic realm=\"r\"\r\n";
  struct Case {
    const char* name;
    std::string response;
    const char* url;
    const char* result;  // "ok" or the exception class
    const char* message;
    const char* target;
    int statusCode;
    const char* errorBody;
  } cases[] = {
      {"200 body", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", "http://h/f", "ok", "", "abc",
       0, ""},
      {"404 body kept out of target", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope",
       "http://h/f", "EHttpProtocolException", "HTTP/1.1 404 Not Found", "", 404, "nope"},
      {"301 not followed",
       "HTTP/1.1 301 Moved Permanently\r\nLocation: http://h/g\r\nContent-Length: 2\r\n\r\nmv",
       "http://h/f", "EHttpProtocolException", "HTTP/1.1 301 Moved Permanently", "", 301, "mv"},
      {"302 not followed", "HTTP/1.1 302 Found\r\nLocation: /g\r\n\r\n", "http://h/f",
       "EHttpProtocolException", "HTTP/1.1 302 Found", "", 302, ""},
      {"200 with Location is a redirect",
       "HTTP/1.1 200 OK\r\nLocation: /g\r\nContent-Length: 2\r\n\r\nhi", "http://h/f",
       "EHttpProtocolException", "HTTP/1.1 200 OK", "", 200, "hi"},
      {"204 leaves target empty", "HTTP/1.1 204 No Content\r\n\r\n", "http://h/f", "ok", "", "", 0,
       ""},
      {"304 fails", "HTTP/1.1 304 Not Modified\r\n\r\n", "http://h/f", "EHttpProtocolException",
       "HTTP/1.1 304 Not Modified", "", 304, ""},
      {"100 Continue skipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "http://h/f",
       "ok", "", "ok", 0, ""},
      {"101 fails", "HTTP/1.1 101 Switching Protocols\r\n\r\n", "http://h/f",
       "EHttpProtocolException", "HTTP/1.1 101 Switching Protocols", "", 101, ""},
      {"401 without user information",
       "HTTP/1.1 401 Unauthorized\r\n" + basic + "Content-Length: 6\r\n\r\ndenied", "http://h/f",
       "EHttpProtocolException", "HTTP/1.1 401 Unauthorized", "", 401, "denied"},
      {"401 with user information writes its body",
       "HTTP/1.1 401 Unauthorized\r\n" + basic + "Content-Length: 6\r\n\r\ndenied",
       "http://u:pw@h/f", "ok", "", "denied", 0, ""},
      {"401 with a blank password",
       "HTTP/1.1 401 Unauthorized\r\n" + basic + "Content-Length: 6\r\n\r\ndenied",
       "http://u:%20@h/f", "ok", "", "denied", 0, ""},
      {"401 with an unknown scheme",
       "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Bearer\r\nContent-Length: 1\r\n\r\nx",
       "http://u:pw@h/f", "EHttpProtocolException", "HTTP/1.1 401 Unauthorized", "", 401, "x"},
      {"407 fails",
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n",
       "http://u:pw@h/f", "EHttpProtocolException", "HTTP/1.1 407 Proxy Authentication Required",
       "", 407, ""},
      {"500 fails", "HTTP/1.1 500 Internal Server Error\r\n\r\noops", "http://h/f",
       "EHttpProtocolException", "HTTP/1.1 500 Internal Server Error", "", 500, "oops"},
      {"unreadable status", "garbage\r\n\r\n", "http://h/f", "EHttpProtocolException", "garbage",
       "", -1, ""},
      {"latin-1 error body",
       "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n\r\n\xE9",
       "http://h/f", "EHttpProtocolException", "HTTP/1.1 403 Forbidden", "", 403, "\xC3\xA9"},
      {"utf-8 error body",
       "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; Charset=UTF-8\r\n"
       "Content-Length: 2\r\n\r\n\xC3\xA9",
       "http://h/f", "EHttpProtocolException", "HTTP/1.1 403 Forbidden", "", 403, "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = Fetch(c.response, c.url);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.target, c.target);
    EXPECT_EQ(outcome.statusCode, c.statusCode);
    EXPECT_EQ(outcome.errorBody, c.errorBody);
  }
}

TEST(HttpResponseTest, ErrorBodiesKeepTheirFirstMebibyteOnly) {
  const std::string page(3 << 20, 'e');
  Outcome counted = Fetch("HTTP/1.1 500 Oops\r\nContent-Length: " + std::to_string(page.size()) +
                          "\r\n\r\n" + page);
  EXPECT_EQ(counted.errorBody, page.substr(0, 1 << 20));
  Outcome untilClose = Fetch("HTTP/1.1 500 Oops\r\n\r\n" + page);
  EXPECT_EQ(untilClose.errorBody, page.substr(0, 1 << 20));
  // An announced length near 2 GiB is not reserved in memory up front.
  Outcome huge = Fetch("HTTP/1.1 500 Oops\r\nContent-Length: 2147483647\r\n\r\nshort");
  EXPECT_EQ(huge.result, "EHttpProtocolException");
  EXPECT_EQ(huge.errorBody, "short");
}

TEST(HttpBodyTest, ReadsEachFramingInAnySliceSize) {
  const std::string az = "abcdefghijklmnopqrstuvwxyz";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    std::string response;
    std::string body;
  } cases[] = {
      {"chunked", chunked + "5\r\nhello\r\n0\r\n\r\n", "hello"},
      {"two chunks", chunked + "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde"},
      {"size 1a", chunked + "1a\r\n" + az + "\r\n0\r\n\r\n", az},
      {"size 1A then text", chunked + "1A xyz\r\n" + az + "\r\n0\r\n\r\n", az},
      {"size with extension", chunked + "1a;x=y\r\n" + az + "\r\n0\r\n\r\n", az},
      {"size, tab and extension", chunked + "1a\t;x=y\r\n" + az + "\r\n0\r\n\r\n", az},
      {"chunk-size-not-hex ends the body", chunked + "zz\r\nabc\r\n0\r\n\r\n", ""},
      {"chunk-size-over-32-bits ends the body", chunked + "100000000\r\nabc\r\n", ""},
      {"chunk-size-negative ends the body", chunked + "FFFFFFFF\r\nabc\r\n", ""},
      {"chunked wins over Content-Length",
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: Chunked\r\n\r\n"
       "5\r\nhello\r\n0\r\n\r\n",
       "hello"},
      {"Content-Length 0 reads nothing", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nextra", ""},
      {"negative Content-Length reads nothing",
       "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nextra", ""},
      {"counted body stops at its length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef",
       "abc"},
      {"no blank after the colon", "HTTP/1.1 200 OK\r\nContent-Length:3\r\n\r\nabcdef", "abc"},
      {"Content-Length beyond 63 bits counts as absent",
       "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nabcdef", "abcdef"},
      {"until close", "HTTP/1.1 200 OK\r\n\r\n" + az + az, az + az},
      {"gzip stored as received",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\n" +
           std::string("\x1f\x8b\x08\x00", 4),
       std::string("\x1f\x8b\x08\x00", 4)},
      {"status line ends in a bare LF", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", "ok"},
      {"folded header value",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip,\r\n chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", "ok"},
  };
  for (size_t slice : {size_t{1}, size_t{7}, size_t{1} << 20}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " / slice " + std::to_string(slice));
      Outcome outcome = Fetch(c.response, "http://h/f", slice);
      EXPECT_EQ(outcome.result, "ok") << outcome.message;
      EXPECT_EQ(outcome.target, c.body);
    }
  }
}

// Counts what the client asks of its target.
class CountingStream : public TMemoryStream {
 public:
  int64_t Write(const void* buffer, int64_t count) override {
    ++writes;
    return TMemoryStream::Write(buffer, count);
  }
  void SetSize(int64_t newSize) override {
    ++resizes;
    TMemoryStream::SetSize(newSize);
  }
  int writes = 0;
  int resizes = 0;
};

TEST(HttpBodyTest, SmallChunksReachTheTargetInSlicesAndItsTailIsCut) {
  std::string response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string body;
  auto chunk = [&](size_t size, char fill) {
    char line[16];
    std::snprintf(line, sizeof line, "%zx\r\n", size);
    response += line + std::string(size, fill) + "\r\n";
    body += std::string(size, fill);
  };
  for (int i = 0; i < 3000; ++i) chunk(64, static_cast<char>('a' + i % 26));
  chunk(40000, 'L');
  for (int i = 0; i < 5; ++i) chunk(3, 's');
  FakeSocketStack stack(response + "0\r\n\r\n", 1 << 20);
  CountingStream target;
  target.WriteBuffer("previous contents that run past the body", 40);
  target.SetPosition(0);
  target.writes = target.resizes = 0;
  EXPECT_EQ(Fetch(stack, "http://h/f", target).target, body);
  // 3,000 small chunks make 6 slices; the large chunk is one presized copy.
  EXPECT_LE(target.writes, 12);
  EXPECT_LE(target.resizes, 4);

  // A body with no chunk leaves the target as it was.
  FakeSocketStack empty("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
  TMemoryStream untouched;
  untouched.WriteBuffer("kept", 4);
  untouched.SetPosition(1);
  EXPECT_EQ(Fetch(empty, "http://h/f", untouched).target, "kept");
}

TEST(HttpBodyTest, EarlyClosesAndResetsKeepExactlyTheBytesReceived) {
  const std::string closed = "Connection Closed Gracefully.";
  struct Case {
    const char* name;
    std::string response;
    bool reset;
    const char* result;
    const char* message;
    const char* target;
  } cases[] = {
      {"nothing at all", "", false, "EConnClosedGracefully", closed.c_str(), ""},
      {"inside the status line", "HTTP/1.1 200", false, "EConnClosedGracefully", closed.c_str(),
       ""},
      {"inside the header block keeps the headers read", "HTTP/1.1 200 OK\r\nServer: x\r\n", false,
       "ok", "", ""},
      {"counted header then close inside the block",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Par", false, "EConnClosedGracefully",
       closed.c_str(), ""},
      {"counted body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", false,
       "EConnClosedGracefully", closed.c_str(), "abcd"},
      {"inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n8\r\nde",
       false, "EConnClosedGracefully", closed.c_str(), "abcde"},
      {"before the last chunk line",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", false,
       "EConnClosedGracefully", closed.c_str(), "abc"},
      {"reset inside a counted body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", true,
       "ESocketError", "Socket Error # 10054\r\nConnection reset by peer.", "abcd"},
      {"reset inside a body read until close", "HTTP/1.1 200 OK\r\n\r\nabcd", true, "ESocketError",
       "Socket Error # 10054\r\nConnection reset by peer.", "abcd"},
      {"404 cut short still reports the status",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\nab", false, "EHttpProtocolException",
       "HTTP/1.1 404 Not Found", ""},
  };
  for (size_t slice : {size_t{1}, size_t{1} << 20}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " / slice " + std::to_string(slice));
      FakeSocketStack stack(c.response, slice);
      stack.resetAtEnd = c.reset;
      TMemoryStream target;
      Outcome outcome = Fetch(stack, "http://h/f", target);
      EXPECT_EQ(outcome.result, c.result);
      EXPECT_EQ(outcome.message, c.message);
      EXPECT_EQ(outcome.target, c.target);
      EXPECT_EQ(target.Size(), static_cast<int64_t>(std::string(c.target).size()));
    }
  }
}

TEST(HttpBodyTest, WritesFromTheTargetPositionAndCutsOnlyWhatWasReserved) {
  FakeSocketStack stack("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab");
  TMemoryStream target;
  target.WriteBuffer("XYZZZ", 5);
  target.SetPosition(2);
  EXPECT_EQ(Fetch(stack, "http://h/f", target).result, "ok");
  EXPECT_EQ(target.Text(), "XYab");
}

// Lengths are 64-bit counts; past 63 bits or unreadable they count as absent. A 204 drains
// its body into nothing, so no huge length is reserved anywhere.
TEST(HttpBodyTest, ReadsContentLengthAsA63BitCount) {
  struct Case {
    const char* value;
    bool present;
    int64_t length;
  } cases[] = {
      {"2147483648", true, int64_t{1} << 31},
      {"5368709120", true, int64_t{5} << 30},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, -1},
      {"-9223372036854775808", true, INT64_MIN},
      {"99999999999999999999", false, -1},
      {"12x", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    FakeSocketStack stack(std::string("HTTP/1.1 204 No Content\r\nContent-Length: ") + c.value +
                          "\r\n\r\n");
    THttpClient client(stack);
    TMemoryStream target;
    client.Get("http://h/f", target);
    EXPECT_EQ(client.Response().HasContentLength, c.present);
    EXPECT_EQ(client.Response().ContentLength, c.length);
  }
}

TEST(HttpLimitsTest, BoundsLineLengthAndHeaderCount) {
  auto withHeader = [](const std::string& line) {
    return "HTTP/1.1 200 OK\r\n" + line + "Content-Length: 2\r\n\r\nok";
  };
  auto headers = [](int count) {
    std::string block;
    for (int i = 0; i < count; ++i) block += "X-H" + std::to_string(i) + ": v\r\n";
    return "HTTP/1.1 200 OK\r\n" + block + "\r\nbody";
  };
  const std::string tooLong = "Max line length exceeded.";
  struct Case {
    const char* name;
    std::string response;
    const char* result;
    const char* message;
  } cases[] = {
      {"16383 characters and CR LF", withHeader("X: " + std::string(16380, 'a') + "\r\n"), "ok",
       ""},
      {"16384 characters and CR LF", withHeader("X: " + std::string(16381, 'a') + "\r\n"),
       "EReadLnMaxLineLengthExceeded", tooLong.c_str()},
      {"16384 characters and a bare LF", withHeader("X: " + std::string(16381, 'a') + "\n"), "ok",
       ""},
      {"endless status line without LF", std::string(40000, 'H'), "EReadLnMaxLineLengthExceeded",
       tooLong.c_str()},
      {"255 header lines", headers(255), "ok", ""},
      {"256 header lines", headers(256), "ENetException", "Too many header lines (more than 255)."},
  };
  for (size_t slice : {size_t{1000}, size_t{1} << 20}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " / slice " + std::to_string(slice));
      Outcome outcome = Fetch(c.response, "http://h/f", slice);
      EXPECT_EQ(outcome.result, c.result);
      EXPECT_EQ(outcome.message, c.message);
    }
  }
}

TEST(HttpSocketErrorTest, ReportsNumberAndTextForEachFailure) {
  struct Case {
    const char* name;
    int resolveError;
    int connectError;
    bool bindFails;
    const char* result;
    const char* message;
  } cases[] = {
      {"unknown host", 11001, 0, false, "ESocketError", "Socket Error # 11001\r\nHost not found."},
      {"resolver busy", 11002, 0, false, "ESocketError", "Socket Error # 11002\r\n"},
      {"no address of the family", 11004, 0, false, "ESocketError", "Socket Error # 11004\r\n"},
      {"refused", 0, 10061, false, "ESocketError", "Socket Error # 10061\r\nConnection refused."},
      {"timed out", 0, 10060, false, "ESocketError",
       "Socket Error # 10060\r\nConnection timed out."},
      {"no route", 0, 10065, false, "ESocketError", "Socket Error # 10065\r\nNo route to host."},
      {"not a socket", 0, 10038, false, "ENotASocket",
       "Socket Error # 10038\r\nSocket operation on non-socket."},
      {"text without a full stop", 0, 10066, false, "ESocketError",
       "Socket Error # 10066\r\nDirectory not empty"},
      {"bind", 0, 0, true, "ECouldNotBindSocket",
       "Could not bind socket. Address and port are already in use."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSocketStack stack("HTTP/1.1 200 OK\r\n\r\n");
    stack.resolveError = c.resolveError;
    stack.connectError = c.connectError;
    stack.bindFails = c.bindFails;
    TMemoryStream target;
    Outcome outcome = Fetch(stack, "http://name/f", target);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(stack.sent, "");
  }
}

TEST(HttpProgressTest, ReportsReadWorkPerBodyReadAndNothingForTheHead) {
  struct Case {
    const char* name;
    std::string response;
    std::vector<std::string> events;
  } cases[] = {
      {"counted",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
       {"begin 5", "work 5", "end"}},
      {"chunked: one begin and end per chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n1\r\nd\r\n0\r\n\r\n",
       {"begin 3", "work 3", "end", "begin 1", "work 1", "end"}},
      {"until close", "HTTP/1.1 200 OK\r\n\r\nabc", {"begin 0", "work 3", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSocketStack stack(c.response, 2);
    THttpClient client(stack);
    std::vector<std::string> events;
    client.OnWorkBegin = [&](THttpClient& sender, TWorkMode mode, int64_t max) {
      EXPECT_EQ(&sender, &client);
      events.push_back((mode == wmRead ? "begin " : "write begin ") + std::to_string(max));
    };
    // Running totals grow; only the last one before each end is compared.
    client.OnWork = [&](THttpClient&, TWorkMode mode, int64_t count) {
      std::string event = (mode == wmRead ? "work " : "write work ") + std::to_string(count);
      if (events.back().rfind("work ", 0) == 0) {
        EXPECT_GT(count, std::stoll(events.back().substr(5)));
        events.back() = event;
      } else {
        events.push_back(event);
      }
    };
    client.OnWorkEnd = [&](THttpClient&, TWorkMode mode) {
      events.push_back(mode == wmRead ? "end" : "write end");
    };
    TMemoryStream target;
    client.Get("http://h/f", target);
    EXPECT_EQ(events, c.events);
  }
}

TEST(HttpConnectionTest, ClosesUnlessTheServerKeepsTheConnectionAlive) {
  struct Case {
    const char* name;
    std::string response;
    bool keepAlive;
  } cases[] = {
      {"peer closed", "HTTP/1.1 200 OK\r\n\r\nabc", false},
      {"Connection: close", "HTTP/1.1 200 OK\r\nConnection:  CLOSE \r\nContent-Length: 1\r\n\r\nab",
       false},
      {"open and unread byte", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nab", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSocketStack stack(c.response);
    THttpClient client(stack);
    TMemoryStream target;
    client.Get("http://h/f", target);
    EXPECT_EQ(client.Response().KeepAlive, c.keepAlive);
  }
}

// A reset noticed only by the closing check after a complete response neither fails the
// download nor replaces the status the server sent.
TEST(HttpConnectionTest, AResetAfterTheResponseChangesNothing) {
  struct Case {
    const char* name;
    std::string response;
    const char* result;
    const char* message;
    const char* target;
  } cases[] = {
      {"200", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok", "", "ok"},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno", "EHttpProtocolException",
       "HTTP/1.1 404 Not Found", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSocketStack stack(c.response);
    stack.resetAtEnd = true;
    TMemoryStream target;
    Outcome outcome = Fetch(stack, "http://h/f", target);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.target, c.target);
  }
}

TEST(ProxyParamsTest, ReadsTheEnvironmentAsCurlDoes) {
  // The variables set ("NAME=value ..."), then what is read: "http proxy|https proxy|no proxy".
  const char* const cases[][2] = {
      {"", "||"},
      {"HTTP_PROXY=a", "||"},
      {"http_proxy=a", "a||"},
      {"HTTPS_PROXY=B https_proxy=b", "|b|"},
      {"HTTPS_PROXY=B", "|B|"},
      {"ALL_PROXY=C http_proxy=a", "a|C|"},
      {"all_proxy=c ALL_PROXY=C", "c|c|"},
      {"https_proxy= all_proxy=c", "c|c|"},  // an empty value counts as unset
      {"NO_PROXY=X no_proxy=x", "||x"},
      {"NO_PROXY=X", "||X"},
  };
  for (const auto& [variables, expected] : cases) {
    SCOPED_TRACE(variables);
    std::map<std::string, std::string> env;
    std::istringstream words(variables);
    for (std::string word; words >> word;)
      env[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
    TProxyParams params = ProxyParamsFromEnvironment([&](const char* name) -> const char* {
      return env.count(name) ? env[name].c_str() : nullptr;
    });
    EXPECT_EQ(params.HttpProxy + "|" + params.HttpsProxy + "|" + params.NoProxy, expected);
  }
}

TEST(ProxyParamsTest, ReadsProxyAddressesAndTheHostsThatGoDirect) {
  const std::string malformed = "The http proxy setting is not a proxy address.";
  struct Case {
    const char* setting;
    const char* noProxy;
    const char* host;
    std::string selected;  // "host port family user/password", "direct" or the failure
  } cases[] = {
      {"proxy", "", "h", "proxy 1080 4 /"},
      {" http://u%40x:p%3Ass@proxy.lan:3128/path ", "", "h", "proxy.lan 3128 4 u@x/p:ss"},
      {"HTTP://[::1]:8080", "", "h", "::1 8080 6 /"},
      {"p:1", "*", "h", "direct"},
      {"p:1", "example.org", "www.Example.ORG.", "direct"},
      {"p:1", " .example.org ,x", "example.org", "direct"},
      {"p:1", "example.org", "badexample.org", "p 1 4 /"},
      {"p:1", "10.0.0.7, [::1]", "10.0.0.7", "direct"},
      {"p:1", "10.0.0.7, [::1]", "::1", "direct"},
      {"p:1", "0.0.7", "10.0.0.7", "p 1 4 /"},  // an address never matches by its tail
      {"socks5://p:1", "", "h",
       "The http proxy's scheme \"socks5\" is not supported; only http proxies are."},
      {"p:99999", "", "h", malformed},
      {"p:", "", "h", malformed},
      {"u:pw@:8080", "", "h", malformed},
      {"[::1", "", "h", malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " / " + c.noProxy + " / " + c.host);
    TProxyParams params;
    params.HttpProxy = c.setting;
    params.NoProxy = c.noProxy;
    std::string selected;
    try {
      TProxyServer proxy = SelectProxy(params, "http", c.host);
      selected = proxy.Host.empty() ? "direct"
                                    : proxy.Host + " " + std::to_string(proxy.Port) +
                                          (proxy.IPVersion == ipV6 ? " 6 " : " 4 ") +
                                          proxy.Username + "/" + proxy.Password;
    } catch (const EProxyError& e) {
      selected = e.Message();
    }
    EXPECT_EQ(selected, c.selected);
  }
}

// Passes the bytes through as they are and records the host of each handshake.
class PlainTls : public ITlsIOHandler {
 public:
  explicit PlainTls(std::vector<std::string>& hosts) : hosts_(hosts) {}
  std::unique_ptr<ISocketConnection> StartTls(std::unique_ptr<ISocketConnection> socket,
                                              const std::string& host, int) override {
    hosts_.push_back(host);
    return socket;
  }

 private:
  std::vector<std::string>& hosts_;
};

TEST(HttpProxyTest, SendsEachRequestWhereItsSchemeAndHostSay) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  const std::string credentials = "Proxy-Authorization: Basic dTpwdw==\r\n";
  auto viaProxy = [&](const std::string& requestLine, const std::string& host) {
    std::string head = Head(requestLine, host);
    return head.insert(head.size() - 2, credentials);
  };
  const std::string connect = "CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\n" + credentials + "\r\n";
  const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
  const size_t whole = 1 << 20;
  struct Case {
    const char* url;
    std::string response;
    size_t slice;  // bytes per receive
    std::string sent;
    const char* endpoint;
    const char* tlsHost;  // empty: no handshake
    const char* result;   // "ok" or the failure
  } cases[] = {
      {"http://h:8080/a?x", ok, whole, viaProxy("GET http://h:8080/a?x HTTP/1.1", "h:8080"),
       "192.0.2.1 3128", "", "ok"},
      {"http://[::1]/x", ok, whole, viaProxy("GET http://[::1]/x HTTP/1.1", "::1"),
       "192.0.2.1 3128", "", "ok"},
      {"http://direct.example/a", ok, whole, Head("GET /a HTTP/1.1", "direct.example"),
       "192.0.2.1 80", "", "ok"},
      // The server's bytes come only after the handshake, so they arrive on their own.
      {"https://h/a", established + ok, established.size(),
       connect + Head("GET /a HTTP/1.1", "h:443"), "192.0.2.1 8443", "h", "ok"},
      // Bytes that came with the proxy's answer are not the server's: nothing reads them.
      {"https://h/a", established + ok, whole, connect, "192.0.2.1 8443", "",
       "Unexpected data before the TLS handshake with h"},
      {"https://h/a", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", whole, connect,
       "192.0.2.1 8443", "",
       "The proxy p refused the tunnel to h:443: HTTP/1.1 407 Proxy Authentication Required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + std::string(" / ") + c.result);
    FakeSocketStack stack(c.response, c.slice);
    std::vector<std::string> handshakes;
    THttpClient client(stack);
    client.IOHandler = std::make_unique<PlainTls>(handshakes);
    client.ProxyParams = {"u:pw@p:3128", "http://u:pw@p:8443", "direct.example"};
    TMemoryStream target;
    std::string result = "ok";
    try {
      client.Get(c.url, target);
    } catch (const ENetException& e) {
      result = e.Message();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(target.Text(), result == "ok" ? "ok" : "");
    EXPECT_EQ(stack.sent, c.sent);
    EXPECT_EQ(stack.connected, std::vector<std::string>{c.endpoint});
    EXPECT_EQ(handshakes, std::vector<std::string>(*c.tlsHost ? 1 : 0, c.tlsHost));
  }
}

}  // namespace
}  // namespace varnel
