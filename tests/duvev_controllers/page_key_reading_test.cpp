// The rule by which a request names its page key (WebContext::Single), and the JSON body read once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolkit/m.h"
#include "wefta/http.h"
#include "wefta/multipart.h"
#include "wefta/web_context.h"

namespace duvev_controllers_test {
namespace {

// One request and the reading expected of it. Together, text and refused tell the outcomes apart:
// a key was read (text set), no key was named (text null, refused false), or the request was
// refused (text null, refused true).
struct Case {
  const char* what;
  const char* query;
  const char* contentType;
  const char* body;
  const char* multipartKey;  // a plain multipart field "key" when not null
  const char* text;          // the key read; null for none
  bool refused;
  // The default of zero lets a row leave the count out, and then the size of Texts goes unchecked.
  size_t texts = 0;  // the texts kept, when more than one
};

TEST(PageKeyReading, OneKeyPerRequestByTheSameRuleInEveryPlace) {
  const Case cases[] = {
      {"none", "", "", "", nullptr, nullptr, false},
      {"query", "key=A", "", "", nullptr, "A", false},
      {"query in upper case", "KEY=A", "", "", nullptr, "A", false},
      {"query twice", "key=A&key=A", "", "", nullptr, nullptr, true},
      {"query in two letter cases", "key=A&Key=B", "", "", nullptr, nullptr, true},
      {"body", "", "application/json", R"({"Key":"A"})", nullptr, "A", false},
      {"body spelt the same twice", "", "application/json", R"({"key":"B","key":"A"})", nullptr, nullptr, true},
      {"body spelt the same twice with escapes", "", "application/json", R"({"k\u0065y":"B","key":"A"})", nullptr,
       nullptr, true},
      {"body in two letter cases", "", "application/json", R"({"Key":"junk","key":"A"})", nullptr, nullptr, true},
      {"body null and a text", "", "application/json", R"({"KEY":null,"key":"A"})", nullptr, nullptr, true},
      {"body key nested only", "", "application/json", R"({"Data":{"Key":"A","key":"B"}})", nullptr, nullptr, false},
      {"body null", "", "application/json", R"({"Key":null})", nullptr, "", false},
      {"body not a text", "", "application/json", R"({"Key":["A"]})", nullptr, nullptr, true},
      {"body no object", "", "application/json", R"(["Key","A"])", nullptr, nullptr, false},
      {"body not JSON", "", "application/json", R"({"Key":"A")", nullptr, nullptr, false},
      {"query and body agree", "key=A", "application/json", R"({"Key":"A"})", nullptr, "A", false, 2},
      // Texts of two places are all kept, the query's first: whether they agree is the caller's to judge.
      {"query and body differ", "key=B", "application/json", R"({"Key":"A"})", nullptr, "B", false, 2},
      {"empty query beside a body key", "key=", "application/json", R"({"Key":"A"})", nullptr, "A", false},
      {"form-encoded", "", "application/x-www-form-urlencoded", "Key=A&x=1", nullptr, "A", false},
      {"form-encoded twice", "", "application/x-www-form-urlencoded", "Key=A&key=A", nullptr, nullptr, true},
      {"form-encoded and query differ", "key=B", "application/x-www-form-urlencoded", "key=A", nullptr, "B", false,
       2},
      {"multipart field", "", "", "", "A", "A", false},
      {"multipart field and query differ", "key=B", "", "", "A", "B", false, 2},
  };
  for (const auto& c : cases) {
    wefta::HttpRequest req;
    req.RawQuery = c.query;
    // Rows with an empty type send no Content-Type header at all, rather than one with an empty
    // value.
    if (*c.contentType) req.Headers.Set("Content-Type", c.contentType);
    req.Body = c.body;
    // The form is handed over already parsed, so the multipart rows test how the key is chosen and
    // not how a multipart body is split.
    if (c.multipartKey) {
      req.Multipart = std::make_shared<wefta::MultipartForm>();
      req.Multipart->Value["key"] = {c.multipartKey};
    }
    // A fresh context for each row, because a context keeps the body it has parsed. It is given
    // the address of req, which is declared first and so outlives it.
    wefta::WebContext k(wefta::ResponseConfig(), nullptr, &req, nullptr);
    const wefta::SingleValue& key = k.Single("key");
    EXPECT_EQ(static_cast<bool>(key.Err), c.refused) << c.what << ": " << key.Err.Text();
    if (c.texts) {
      EXPECT_EQ(key.Texts.size(), c.texts) << c.what;
    }
    // The pointer is tested, not the characters: "body null" expects a key that is present but
    // empty, while "none" expects no key. For "query and body differ" the row passes with two
    // texts kept and Text equal to "B", the query's.
    if (c.text) {
      // Stops the whole test if the key is absent, since the next check dereferences the optional.
      ASSERT_TRUE(key.Text.has_value()) << c.what;
      EXPECT_EQ(*key.Text, c.text) << c.what;
    } else {
      EXPECT_FALSE(key.Text.has_value()) << c.what << ": " << key.Text.value_or("");
    }
  }
}

TEST(PageKeyReading, TheBodyIsParsedOnceAndEveryReaderDecodesThatTree) {
  wefta::HttpRequest req;
  req.Body = R"({"Key":"A","N":2})";
  wefta::WebContext k(wefta::ResponseConfig(), nullptr, &req, nullptr);
  // This first read makes the context parse the body, so it has to come before the body is
  // replaced below.
  ASSERT_EQ(k.Single("key").Text.value_or(""), "A");
  // The kept tree, not the text, is what the payload readers see from now on.
  req.Body = R"({"Key":"B","N":3})";
  toolkit::M m;
  ASSERT_FALSE(k.GetPayload(&m));
  EXPECT_EQ(m.GetString("Key"), "A");
  // The name is asked for in another letter case than the body's "Key" and still finds "A"; a
  // second parse would have given "B".
  EXPECT_EQ(k.Single("KEY").Text.value_or(""), "A");

  wefta::HttpRequest bad;
  // Cut off after the colon, so parsing fails at a point where the key's name has already been
  // seen.
  bad.Body = "{\"Key\":";
  wefta::WebContext kb(wefta::ResponseConfig(), nullptr, &bad, nullptr);
  toolkit::Error err = kb.GetPayload(&m);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().find("\"Key\""), std::string::npos) << err.Text();  // the body is never quoted
}

}  // namespace
}  // namespace duvev_controllers_test
