#include "xlsx/zip_part.h"

#include <zip.h>

#include <vector>

namespace xlsx::internal {

namespace {

std::string MiB(uint64_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

ZipParts::~ZipParts() {
  if (zip_) zip_discard(static_cast<zip_t*>(zip_));
}

toolkit::Error ZipParts::Open(const std::string& path, uint64_t max_entries, uint64_t max_total_bytes) {
  path_ = path;
  max_total_ = max_total_bytes;
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) {
      return toolkit::Error("xlsx: \"" + path + "\" is not a workbook (not a zip container: " + why + ")");
    }
    return toolkit::Error("xlsx: cannot open \"" + path + "\": " + why);
  }
  zip_ = z;
  zip_int64_t n = zip_get_num_entries(z, 0);
  if (n < 0 || static_cast<uint64_t>(n) > max_entries) {
    return toolkit::Error("xlsx: \"" + path + "\" holds " + std::to_string(n) + " entries, more than the " +
                          std::to_string(max_entries) + " accepted");
  }
  return toolkit::Error();
}

int64_t ZipParts::Locate(const std::string& name) const {
  if (!zip_) return -1;
  auto* z = static_cast<zip_t*>(zip_);
  zip_int64_t i = zip_name_locate(z, name.c_str(), 0);
  if (i < 0) i = zip_name_locate(z, name.c_str(), ZIP_FL_NOCASE);
  return i;
}

bool ZipParts::Has(const std::string& name) const { return Locate(name) >= 0; }

toolkit::Error ZipParts::Stream(const std::string& name, uint64_t max_bytes,
                                const std::function<toolkit::Error(const char*, size_t)>& sink) {
  int64_t idx = Locate(name);
  if (idx < 0) return toolkit::Error("xlsx: \"" + path_ + "\" has no part " + name);
  auto* z = static_cast<zip_t*>(zip_);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, static_cast<zip_uint64_t>(idx), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
      st.size > max_bytes) {
    return toolkit::Error("xlsx: part " + name + " of \"" + path_ + "\" expands to more than " + MiB(max_bytes) +
                          " (refused as a possible zip bomb)");
  }
  zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(idx), 0);
  if (!f) {
    return toolkit::Error("xlsx: cannot read part " + name + " of \"" + path_ + "\": " + zip_strerror(z));
  }
  std::vector<char> chunk(64 * 1024);
  uint64_t got = 0;
  toolkit::Error err;
  while (true) {
    zip_int64_t r = zip_fread(f, chunk.data(), chunk.size());
    if (r < 0) {
      err = toolkit::Error("xlsx: cannot read part " + name + " of \"" + path_ + "\": " + zip_file_strerror(f));
      break;
    }
    if (r == 0) break;
    got += static_cast<uint64_t>(r);
    total_ += static_cast<uint64_t>(r);
    if (got > max_bytes) {
      err = toolkit::Error("xlsx: part " + name + " of \"" + path_ + "\" expands to more than " + MiB(max_bytes) +
                           " (refused as a possible zip bomb)");
      break;
    }
    if (total_ > max_total_) {
      err = toolkit::Error("xlsx: the parts of \"" + path_ + "\" expand to more than " + MiB(max_total_) +
                           " (refused as a possible zip bomb)");
      break;
    }
    err = sink(chunk.data(), static_cast<size_t>(r));
    if (err) break;
  }
  zip_fclose(f);
  return err;
}

std::pair<std::string, toolkit::Error> ZipParts::ReadAll(const std::string& name, uint64_t max_bytes) {
  std::string out;
  toolkit::Error err = Stream(name, max_bytes, [&](const char* d, size_t n) {
    out.append(d, n);
    return toolkit::Error();
  });
  if (err) return {std::string(), err};
  return {std::move(out), toolkit::Error()};
}

}  // namespace xlsx::internal
