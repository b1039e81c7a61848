// A standard MongoDB client (Debian's python3-pymongo) against the wire front: its results must be
// those of the same operations run in-process on the embedded store.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "docstore/store.h"
#include "docstore/wire_server.h"
#include "mongo/client_api_fixture.h"

namespace mongo_test {
namespace {

// Each output line is a tag, a tab and a JSON array, which the test splits and compares by tag.
// The order of the steps matters: the sorted find and the grouping see all 250 documents, while
// the batched find runs after the update and the delete. With batch_size=10 the 166 documents left
// cannot fit in one reply, so the cursor has to fetch further batches.
const char* kScript = R"(
import sys
import pymongo
from bson import json_util
from bson.json_util import CANONICAL_JSON_OPTIONS
port, dbname = int(sys.argv[1]), sys.argv[2]
client = pymongo.MongoClient("127.0.0.1", port, serverSelectionTimeoutMS=60000)
col = client[dbname]["items"]
def out(tag, docs):
    print(tag + "\t" + json_util.dumps(list(docs), json_options=CANONICAL_JSON_OPTIONS))
col.insert_many([{"_id": i, "g": i % 3, "name": "n%d" % i} for i in range(250)])
out("sorted", col.find({"g": 1}, sort=[("_id", -1)], limit=5))
out("agg", col.aggregate([{"$group": {"_id": "$g", "n": {"$sum": 1}}}, {"$sort": {"_id": 1}}]))
r = col.update_many({"g": 2}, {"$set": {"flag": True}})
print("updated\t[{\"matched\": %d, \"modified\": %d}]" % (r.matched_count, r.modified_count))
r = col.delete_many({"g": 0})
print("deleted\t[{\"n\": %d}]" % r.deleted_count)
out("batched", col.find({}, batch_size=10))
print("names\t[{\"names\": %s}]" % json_util.dumps(client[dbname].list_collection_names()))
)";

// Uses the same absolute interpreter path as the test's command, so a successful import here holds
// for the client run too.
bool HavePymongo() { return std::system("/usr/bin/python3 -c 'import pymongo' >/dev/null 2>&1") == 0; }

TEST(PymongoTest, StandardClientSeesWhatTheEmbeddedStoreAnswers) {
  if (!HavePymongo()) GTEST_SKIP() << "python3-pymongo is not installed";
  char tmpl[] = "/tmp/pxq-pymongo-XXXXXX";
  // mkdtemp replaces the X characters in place, hence the writable array.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::map<std::string, std::vector<std::string>> wire;
  {
    auto [store, err] = docstore::Store::Open(dir + "/wire");
    ASSERT_FALSE(err) << err.Text();
    auto [server, serr] = docstore::WireServer::Start(store);
    ASSERT_FALSE(serr) << serr.Text();
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before Python opens it.
    std::ofstream(dir + "/client.py") << kScript;
    // Merging stderr into the pipe puts a Python traceback into the failure message; timeout turns
    // a hung client into a nonzero exit.
    std::string cmd = "timeout 300 /usr/bin/python3 " + dir + "/client.py " + std::to_string(server->Port()) + " pydb 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // The pipe is drained to end of file first, so the client cannot block on a full pipe while
    // pclose waits for it.
    int rc = pclose(p);
    ASSERT_EQ(rc, 0) << text;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      // JSON escapes tabs inside strings, so the first tab is the separator.
      size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos) << line;
      wire[line.substr(0, tab)] = CanonicalOf(line.substr(tab + 1));
    }
  }

  // A separate directory keeps the two data sets apart.
  auto [s, err] = mongo::Session::Open("embedded:" + dir + "/local");
  ASSERT_FALSE(err) << err.Text();
  auto col = s.DB("pydb").C("items");
  std::vector<mongo::Document> docs;
  for (int i = 0; i < 250; ++i)
    docs.push_back(D("{\"_id\": " + std::to_string(i) + ", \"g\": " + std::to_string(i % 3) + ", \"name\": \"n" + std::to_string(i) + "\"}"));
  ASSERT_FALSE(col.InsertMany(docs).second);
  auto all = [](std::pair<mongo::Cursor, mongo::Error> c) { return Canonical(c.first.All().first); };
  mongo::FindOptions sorted;
  sorted.sort = D(R"({"_id": -1})");
  sorted.limit = 5;
  // A tag missing from the output yields an empty entry here, not a crash.
  EXPECT_EQ(wire["sorted"], all(col.Find(D(R"({"g": 1})"), sorted)));
  EXPECT_EQ(wire["agg"], all(col.Aggregate(Docs(R"([{"$group": {"_id": "$g", "n": {"$sum": 1}}}, {"$sort": {"_id": 1}}])"))));
  auto [up, uerr] = col.UpdateMany(D(R"({"g": 2})"), D(R"({"$set": {"flag": true}})"));
  EXPECT_EQ(wire["updated"], CanonicalOf("[{\"matched\": " + std::to_string(up.matched) + ", \"modified\": " + std::to_string(up.modified) + "}]"));
  auto [del, derr] = col.DeleteMany(D(R"({"g": 0})"));
  EXPECT_EQ(wire["deleted"], CanonicalOf("[{\"n\": " + std::to_string(del) + "}]"));
  auto batched = all(col.Find(mongo::Document()));
  // Of ids 0 to 249, 84 are divisible by 3 and were deleted, leaving 166. The fixed count catches
  // both sides being wrong in the same way.
  EXPECT_EQ(batched.size(), 166u);
  EXPECT_EQ(wire["batched"], batched);
  EXPECT_EQ(wire["names"], CanonicalOf(R"([{"names": ["items"]}])"));
  s.Close();
  s = mongo::Session();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mongo_test
