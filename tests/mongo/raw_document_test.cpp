// Reading and writing BSON in place: the writer gives libbson's bytes for the same elements, the reader
// walks every kind of element and copies them back unchanged, and stops at bytes that are no element.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mongo/document.h"
#include "mongo/document_writer.h"
#include "mongo/element_reader.h"

namespace {

// Parses extended JSON through FromJson, so the expected documents come from a path separate from
// the writer under test. A parse error is recorded with EXPECT because ASSERT needs a function
// that returns void; the test goes on with whatever document came back.
mongo::Document Json(const std::string& json) {
  auto [doc, err] = mongo::Document::FromJson(json);
  EXPECT_FALSE(err) << err.Text();
  return doc;
}

TEST(RawDocument, TheWriterGivesLibbsonsBytes) {
  mongo::DocumentWriter w;
  for (int round = 0; round < 2; ++round) {  // a writer starts afresh after each document
    w.Int32("n", -7);
    // The length is given because a plain C string would end at the zero. In UTF-8 "é" takes two
    // bytes, so with the zero and "x" the text is 4 bytes.
    w.Text("t", std::string_view("é\0x", 4));
    w.Text("", "");
    w.DateTime("d", -62135596800000);
    w.BeginArray("list");
    // Eleven elements take the array keys "0" to "10", so the keys reach two digits. The empty
    // array that follows the loop takes "11".
    for (int k = 0; k < 11; ++k) {
      w.BeginDocument(w.ArrayKey());
      w.Text("k", std::to_string(k));
      w.End();
    }
    w.BeginArray(w.ArrayKey());
    w.End();
    w.End();
    w.BeginDocument("empty");
    w.End();
    w.BeginDocument("open");  // ended by Finish
    w.Int32("x", 1);
    std::string list;
    // Each round ends with a comma, also the last one, because the empty array "[]" still follows
    // in the expected list.
    for (int k = 0; k < 11; ++k) list += R"({"k": ")" + std::to_string(k) + R"("}, )";
    const mongo::Document want =
        Json(R"({"n": {"$numberInt": "-7"}, "t": "é\u0000x", "": "", "d": {"$date": {"$numberLong": "-62135596800000"}},
                 "list": [)" + list + R"([]], "empty": {}, "open": {"x": {"$numberInt": "1"}}})");
    // Comparing bytes also covers the lengths, key order and end bytes, which a comparison of
    // values could miss.
    EXPECT_EQ(w.Finish().Bytes(), want.Bytes()) << round;
  }
}

TEST(RawDocument, TheReaderWalksEveryKindAndCopiesItBack) {
  // The raw string needs the delimiter J because its text holds a parenthesis followed by a quote,
  // as in "f()", which would end a plain raw string.
  const mongo::Document doc = Json(
      R"J({"_id": {"$oid": "5f0000000000000000000001"}, "d": 1.5, "t": "text", "o": {"a": [1, "b"]}, "l": [],
          "bin": {"$binary": {"base64": "AQID", "subType": "80"}}, "u": {"$undefined": true}, "b": true,
          "when": {"$date": {"$numberLong": "1600000000123"}}, "z": null, "re": {"$regularExpression":
          {"pattern": "a+", "options": "i"}}, "ptr": {"$dbPointer": {"$ref": "c", "$id": {"$oid":
          "5f0000000000000000000002"}}}, "code": {"$code": "f()"}, "sym": {"$symbol": "s"}, "cws": {"$code": "g()",
          "$scope": {"v": 1}}, "i": {"$numberInt": "-3"}, "ts": {"$timestamp": {"t": 1, "i": 2}},
          "l64": {"$numberLong": "9"}, "dec": {"$numberDecimal": "1.5"}, "min": {"$minKey": 1}, "max": {"$maxKey": 1}})J");
  mongo::ElementReader r(doc.Bytes());
  mongo::DocumentWriter w;
  mongo::Element e;
  std::vector<std::string> keys;
  while (r.Next(&e)) {
    keys.emplace_back(e.key);
    w.Copy(e);
    if (e.key == "_id") {
      EXPECT_EQ(mongo::ObjectId::FromBytes(e.ObjectIdBytes()).Hex(), "5f0000000000000000000001");
    } else if (e.key == "t") {
      EXPECT_EQ(e.Text(), "text");
    } else if (e.key == "i") {
      EXPECT_EQ(e.Int32(), -3);
    } else if (e.key == "when") {
      EXPECT_EQ(e.DateTime(), 1600000000123);
    }
    if (e.key == "o") {
      EXPECT_TRUE(e.Is(mongo::Element::kDocument));
      // The value of a document element is itself a whole document, so a second reader can walk
      // it. Its single element is the array "a", and the next call must return false without
      // Failed, which tells a normal end from bad bytes.
      mongo::ElementReader inner(e.value);
      mongo::Element a;
      ASSERT_TRUE(inner.Next(&a));
      EXPECT_TRUE(a.Is(mongo::Element::kArray));
      EXPECT_FALSE(inner.Next(&a));
      EXPECT_FALSE(inner.Failed());
    }
  }
  // Next returns false both at the end and on bad bytes, so the loop alone doesn't show that the
  // whole document was read.
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(keys.size(), 21u);
  EXPECT_EQ(w.Finish().Bytes(), doc.Bytes());
}

TEST(RawDocument, TheReaderStopsAtBytesThatAreNoElement) {
  const std::string good(Json(R"({"a": {"$numberInt": "1"}, "s": "xy"})").Bytes());
  // good: length (0-3), 0x10 "a" 0 (4-6), int32 (7-10), 0x02 "s" 0 (11-13), length (14-17), "xy" 0, end byte
  auto with = [&](size_t at, char byte) {
    std::string b = good;
    b[at] = byte;
    return b;
  };
  // The document is 22 bytes long. Damage to its own length or end byte gives 0 elements, since
  // that is checked before the first element; damage inside "s" gives 1, since "a" was already
  // read. Text length 60 runs past the document, where the right value is 3 ("xy" and its zero).
  // In the last case the only zero after "ab" is the document's end byte, so it can't end the key.
  // That literal is split after \x10 because a hex escape would take in "ab" as further digits.
  const struct {
    const char* name;
    std::string bytes;
    size_t elements;  // read before the reader stops
    bool failed;
  } cases[] = {
      {"well formed", good, 2, false},
      {"too short", good.substr(0, 4), 0, true},
      {"length beyond the bytes", with(0, char(good.size() + 1)), 0, true},
      {"no end byte", with(good.size() - 1, 'x'), 0, true},
      {"text longer than its document", with(14, 60), 1, true},
      {"text without its zero", with(good.size() - 2, 'z'), 1, true},
      {"text length zero", with(14, 0), 1, true},
      {"unknown kind", with(4, 0x42), 0, true},
      {"key without its end", std::string("\x08\0\0\0\x10" "ab\0", 8), 0, true},
  };
  for (const auto& c : cases) {
    mongo::ElementReader r(c.bytes);
    mongo::Element e;
    size_t n = 0;
    while (r.Next(&e)) ++n;
    EXPECT_EQ(n, c.elements) << c.name;
    EXPECT_EQ(r.Failed(), c.failed) << c.name;
  }
}

}  // namespace
