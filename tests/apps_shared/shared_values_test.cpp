// The small shared helpers: configuration lines and secrets, the older answer map, JSON into values,
// the failure guard, the answer envelope and the rights rule.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/config_lines.h"
#include "apps/shared/create_result.h"
#include "apps/shared/deserialize.h"
#include "apps/shared/result_info.h"
#include "apps/shared/rights.h"
#include "apps_shared/temp_folder.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {
namespace {

using testing::TempFolder;

// Runs the reader over a real file, since it takes an open stream. The folder object must live
// until the reading is done.
std::vector<std::string> Lines(const std::string& content) {
  TempFolder dir;
  std::string path = dir.Write("lines", content);
  // Binary mode keeps each carriage return and line feed as written, which the cases below depend
  // on.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<std::string> lines;
  toolkit::Error err = ForEachConfigLine(f, [&](const std::string& l) { lines.push_back(l); });
  // The stream belongs to the caller: ForEachConfigLine leaves it open, and it is closed before
  // the error is checked.
  std::fclose(f);
  EXPECT_FALSE(err) << err.Text();
  return lines;
}

TEST(ConfigLines, LineEndsAndLongLines) {
  // Longer than one piece, so it arrives in two calls: 4096 characters and then the remaining 904.
  // A callback cannot take each call for a whole line.
  const std::string big(5000, 'x');
  const std::string piece(kConfigLinePiece, 'y');
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"a\rb\n", {"a\rb"}},         // a lone carriage return is content
      {"a\r", {"a\r"}},             // ... also at the end of the file
      {big + "\n", {big.substr(0, 4096), big.substr(4096)}},
      {piece + "\n" + "z", {piece, "z"}},     // exactly one piece: no extra empty line
      {piece + "\r\nz", {piece, "z"}},         // the "\r\n" right after a full piece is the line end
      {piece + "\r", {piece, "\r"}},
  };
  // Compares the number of lines as well as their text: an empty file gives none, while two bare
  // line feeds give two empty ones. The content's size tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(Lines(c.content), c.lines) << c.content.size();
}


TEST(ConfigSecretTest, EachApplicationReadsItsOwnPrefix) {
  // The value from the configuration file, which counts only while the application's own variable
  // is not set.
  toolkit::M config{{"password", "from-file"}};
  EXPECT_EQ(SecretEnvironmentName("password", "PXQ_WEBCB_"), "PXQ_WEBCB_PASSWORD");
  // The key is put in capitals as it is, with no underscore between the words of a camel-case
  // name.
  EXPECT_EQ(SecretEnvironmentName("defaultUserPassword", "PXQ_DUVEV_"), "PXQ_DUVEV_DEFAULTUSERPASSWORD");
  ::unsetenv("PXQ_WEBCB_PASSWORD");
  ::setenv("PXQ_DUVEV_PASSWORD", "duv-ev's", 1);
  // The other application's variable is set at this point and must not be picked up; the file's
  // value is used.
  EXPECT_EQ(ConfigSecret(config, "password", "PXQ_WEBCB_"), "from-file");
  ::setenv("PXQ_WEBCB_PASSWORD", "web-cb's", 1);
  // Once its own variable exists, it wins over the file.
  EXPECT_EQ(ConfigSecret(config, "password", "PXQ_WEBCB_"), "web-cb's");
  EXPECT_EQ(ConfigSecret(config, "password", "PXQ_DUVEV_"), "duv-ev's");
  ::unsetenv("PXQ_WEBCB_PASSWORD");
  ::unsetenv("PXQ_DUVEV_PASSWORD");
}

TEST(CreateResultTest, PrintsFailuresAndAlwaysHasThreeKeys) {
  ::testing::internal::CaptureStdout();
  // Both calls run under one capture, so the exact comparison below also shows that a success
  // prints nothing.
  toolkit::M bad = CreateResult(false, toolkit::Value(), "x");
  toolkit::M good = CreateResult(true, toolkit::Value(42), "");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ERROR!  x\n");
  EXPECT_EQ(toolkit::Jsonify(toolkit::Value(bad)), R"({"data":null,"message":"x","success":false})");
  EXPECT_EQ(toolkit::Jsonify(toolkit::Value(good)), R"({"data":42,"message":"","success":true})");
  // The map keeps its keys in the order they were set, while the JSON above has them sorted by
  // name: data, message, success.
  EXPECT_EQ(bad.KeyList(), (std::vector<std::string>{"data", "success", "message"}));
}

TEST(DeserializeTest, JsonIntoValues) {
  toolkit::M stage;
  ASSERT_FALSE(Deserialize(R"({"$match": {"year": 2020, "name": "x"}})", &stage));
  toolkit::M match = stage.Get("$match").AsM();
  ASSERT_FALSE(match.IsNil());
  // A whole number in JSON still becomes a Float64, so code that needs an integer has to convert
  // it.
  EXPECT_EQ(match.Get("year").Kind(), toolkit::Kind::Float64);
  EXPECT_EQ(match.Get("year").Float(), 2020);
  EXPECT_EQ(match.GetString("name"), "x");

  // With a vector as the target the text is a JSON array, and the stages keep their order.
  std::vector<toolkit::M> pipe;
  ASSERT_FALSE(Deserialize(R"([{"$limit": 5}, {"$skip": 1}])", &pipe));
  ASSERT_EQ(pipe.size(), 2u);
  EXPECT_EQ(pipe[1].Get("$skip").Float(), 1);

  toolkit::M untouched;
  // Text that breaks off is reported through the returned error, not by an exception.
  EXPECT_TRUE(Deserialize("{\"a\": ", &untouched));
}

TEST(AvoidPanic, GivesTheEmptyResult) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The return type is spelled out because a body that only throws would be deduced as void,
  // leaving no result type to give an empty value of.
  std::string s = AvoidPanic([]() -> std::string { throw std::runtime_error("x"); });
  auto pair = AvoidPanic(
      []() -> std::pair<std::string, std::string> { throw toolkit::Error("an error value"); });
  // An int is neither a standard exception nor an Error, so there is no text to take and the
  // general message is printed.
  int n = AvoidPanic([]() -> int { throw 42; });
  // Fetched before the checks, so that the messages of a failing check are not swallowed by the
  // capture.
  std::string out = ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(s, "");
  EXPECT_EQ(pair, std::make_pair(std::string(), std::string()));
  // The guard gives the default value of the result type: an empty string, a pair of empty
  // strings, and 0 for an int.
  EXPECT_EQ(n, 0);
  EXPECT_NE(out.find(" >>> x\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" >>> an error value\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" >>> Unknown panic\n"), std::string::npos) << out;
}


TEST(ResultInfoTest, JsonForm) {
  ResultInfo failed{true, "x", 0, toolkit::Value()};
  // The keys follow the order of the fields and are not sorted, unlike those of CreateResult.
  // Absent data is written as null, so the key is there in a failure too.
  EXPECT_EQ(toolkit::Jsonify(toolkit::Value(failed)), R"({"IsError":true,"Message":"x","Total":0,"Data":null})");
  ResultInfo page{false, "", 3, toolkit::Value(toolkit::M{{"a", 1}})};
  EXPECT_EQ(toolkit::Jsonify(toolkit::Value(page)), R"({"IsError":false,"Message":"","Total":3,"Data":{"a":1}})");
}

// An absent argument leaves its scope out of the map, so the cases cover a scope that is missing
// as well as one whose flags are false.
toolkit::M Scopes(const toolkit::Value& global, const toolkit::Value& region, const toolkit::Value& country) {
  toolkit::M m;
  if (!global.IsAbsent()) m.Set("Global", global);
  if (!region.IsAbsent()) m.Set("Region", region);
  if (!country.IsAbsent()) m.Set("Country", country);
  return m;
}

TEST(RightsRule, AFlagInAnyOneScopeHolds) {
  const toolkit::Value none;
  const toolkit::Value owned(toolkit::M{{"Owned", true}});
  // The flags are present but false: a key that merely exists must not count as a right.
  const toolkit::Value readFalse(toolkit::M{{"Read", false}, {"Owned", false}});
  struct Case {
    const char* what;
    toolkit::M access;
    std::vector<Right> rights;
    bool holds;
  } cases[] = {
      {"global", Scopes(owned, none, none), {Right::Owned}, true},
      {"region", Scopes(none, owned, none), {Right::Owned}, true},
      {"country", Scopes(readFalse, none, owned), {Right::Owned}, true},
      {"another flag", Scopes(none, owned, none), {Right::Read}, false},
      {"false everywhere", Scopes(readFalse, readFalse, readFalse), {Right::Read}, false},
      {"read or owned, owned held", Scopes(none, owned, none), {Right::Read, Right::Owned}, true},
      {"read or owned, neither", Scopes(readFalse, none, none), {Right::Read, Right::Owned}, false},
      {"each of the seven",
       Scopes(toolkit::Value(toolkit::M{{"Create", true}, {"Read", true}, {"Update", true}, {"Delete", true}}), none,
              toolkit::Value(toolkit::M{{"Curtain", true}, {"Upload", true}, {"Owned", true}})),
       {Right::Create, Right::Read, Right::Update, Right::Delete, Right::Owned, Right::Curtain, Right::Upload}, true},
      {"a scope that is no map", Scopes(toolkit::Value("Owned"), toolkit::Value(true), none), {Right::Owned}, false},
      {"a scope that is a list", Scopes(toolkit::Value(toolkit::List{toolkit::Value(true)}), none, none),
       {Right::Owned}, false},
      {"a flag that is no boolean",
       Scopes(toolkit::Value(toolkit::M{{"Owned", "true"}}), toolkit::Value(toolkit::M{{"Owned", 1}}), none),
       {Right::Owned}, false},
      {"lower-case names are not the rule's", Scopes(toolkit::Value(toolkit::M{{"owned", true}}), none, none),
       {Right::Owned}, false},
      {"no rights asked", Scopes(owned, owned, owned), {}, false},
      {"no map", toolkit::M::Nil(), {Right::Owned}, false},
  };
  // One true flag in one scope is enough. For Read or Owned with only Owned in Region the answer
  // is true, though Read is nowhere. An empty list of rights gives false even for an owner in all
  // scopes, because there is nothing to hold. The text \"true\" and the number 1 are not taken as
  // true.
  for (const Case& c : cases) {
    EXPECT_EQ(HoldsAnyRight(c.access, c.rights), c.holds) << c.what;
    // A case with a single right must get the same answer from HoldsRight. The size check also
    // keeps front() off the empty list.
    if (c.rights.size() == 1) {
      EXPECT_EQ(HoldsRight(c.access, c.rights.front()), c.holds) << c.what;
    }
  }
}

TEST(RightsRule, NamesAsTheAccessReaderWritesThem) {
  // The names are the keys looked up in the access map, letter case included, so changing one here
  // would leave stored rights unfound.
  std::vector<std::string> names;
  for (Right r : {Right::Create, Right::Read, Right::Update, Right::Delete, Right::Owned, Right::Curtain, Right::Upload})
    names.emplace_back(RightName(r));
  EXPECT_EQ(names, (std::vector<std::string>{"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Upload"}));
}

}  // namespace
}  // namespace appshared
