// The store's folder and files are private to their owner and group whatever the umask: the folders
// it creates are 0750, its database files, their -wal and -shm and its lock file 0640.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "docstore/store.h"
#include "docstore/value.h"

namespace docstore {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat sb;
  if (lstat(path.c_str(), &sb) != 0) return static_cast<mode_t>(-1);
  return sb.st_mode & 07777;
}

// Sets the process's umask for the life of the guard.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(umask(mask)) {}
  ~Umask() { umask(old_); }

 private:
  mode_t old_;
};

TEST(FileModes, PrivateWhateverTheUmask) {
  for (mode_t mask : {mode_t{0}, mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    char tmpl[] = "/tmp/pxq-docstore-modes-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    {
      Umask guard(mask);
      auto [s, err] = Store::Open(root + "/webapp/data");
      ASSERT_FALSE(err) << err.Text();
      std::string doc = EncodeDocument(Value::Doc({{"_id", Value::Int32(1)}, {"password", Value::String("hash")}}));
      ASSERT_FALSE(s->Insert("pxq", "acl_users", {doc}, true, nullptr));
      ASSERT_FALSE(s->Insert("duvev", "acl_log", {doc}, true, nullptr));

      // The folder the store was given was already there: its mode stays.
      EXPECT_EQ(ModeOf(root), 0755u);
      for (const std::string folder : {"/webapp", "/webapp/data"}) EXPECT_EQ(ModeOf(root + folder), 0750u) << folder;
      // Checked while the store is open, so that the write-ahead files exist.
      for (const std::string file : {"pxq.db", "pxq.db-wal", "pxq.db-shm", "duvev.db", "duvev.db-wal",
                                     "duvev.db-shm", "docstore.lock"})
        EXPECT_EQ(ModeOf(root + "/webapp/data/" + file), 0640u) << file;
    }
    std::filesystem::remove_all(root);
  }
}

}  // namespace
}  // namespace docstore
