#include "toolkit/checksum.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace toolkit {

std::string FileChecksum(const std::string& fileLocation) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(fileLocation.c_str(), "rb"), &std::fclose);
  if (!f) return "";
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return "";
  unsigned char buf[65536];
  while (true) {
    size_t n = std::fread(buf, 1, sizeof buf, f.get());
    if (n > 0 && EVP_DigestUpdate(ctx.get(), buf, n) != 1) return "";
    if (n < sizeof buf) {
      if (std::ferror(f.get())) return "";  // a directory or an unreadable file
      break;
    }
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

}  // namespace toolkit
