/*
 * Computes MD5 digests through OpenSSL's EVP interface as lower-case hexadecimal, for bytes in
 * memory or a file read in 64 KiB pieces. A failure throws for memory but gives an empty text for
 * a file.
 */
#include "toolkit/checksum.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace toolkit {

std::string Hex(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    // The unsigned value keeps both indexes within 0 to 15: byte 0xAF gives 10 and 15, hence "af".
    auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string Md5Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 digest failed");
  return Hex(std::string_view(reinterpret_cast<const char*>(md), len));
}

std::string FileChecksum(const std::string& fileLocation) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(fileLocation.c_str(), "rb"), &std::fclose);
  if (!f) return "";
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return "";
  unsigned char buf[65536];
  while (true) {
    size_t n = std::fread(buf, 1, sizeof buf, f.get());
    if (n > 0 && EVP_DigestUpdate(ctx.get(), buf, n) != 1) return "";
    // A short read means the end or an error, and ferror tells which. An empty file stops here at
    // once and yields the digest of no bytes.
    if (n < sizeof buf) {
      if (std::ferror(f.get())) return "";  // a directory or an unreadable file
      break;
    }
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return "";
  return Hex(std::string_view(reinterpret_cast<const char*>(md), len));
}

}  // namespace toolkit
