#include "toolkit/sealing.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "toolkit/checksum.h"

namespace toolkit {

namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)>;

const EVP_CIPHER* CipherFor(const std::string& key, Error* err) {
  switch (key.size()) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default:
      *err = Error("invalid AES key size " + std::to_string(key.size()) + " (want 16, 24 or 32 bytes)");
      return nullptr;
  }
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* Bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }


int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Error Unhex(const std::string& text, std::string* out) {
  if (text.size() % 2 != 0) return Error("invalid hexadecimal text: odd length");
  out->resize(text.size() / 2);
  for (size_t i = 0; i < out->size(); ++i) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      size_t at = hi < 0 ? 2 * i : 2 * i + 1;
      return Error("invalid hexadecimal character at offset " + std::to_string(at));
    }
    (*out)[i] = static_cast<char>(hi << 4 | lo);
  }
  return Error();
}

}  // namespace

std::pair<std::string, Error> EncryptAES(const std::string& text, const std::string& key) {
  Error err;
  const EVP_CIPHER* cipher = CipherFor(key, &err);
  if (!cipher) return {"", err};
  std::string sealed(kNonceSize + text.size() + kTagSize, '\0');
  if (RAND_bytes(Bytes(sealed), kNonceSize) != 1) return {"", Error("random source failed")};
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  unsigned char* body = Bytes(sealed) + kNonceSize;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(key), Bytes(sealed)) != 1 ||
      (!text.empty() && EVP_EncryptUpdate(ctx.get(), body, &len, Bytes(text), static_cast<int>(text.size())) != 1) ||
      EVP_EncryptFinal_ex(ctx.get(), body + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + text.size()) != 1)
    return {"", Error("AES-GCM sealing failed")};
  return {Hex(sealed), Error()};
}

std::pair<std::string, Error> DecryptAES(const std::string& text, const std::string& key) {
  std::string raw;
  if (Error err = Unhex(text, &raw)) return {"", err};
  Error err;
  const EVP_CIPHER* cipher = CipherFor(key, &err);
  if (!cipher) return {"", err};
  if (raw.size() < static_cast<size_t>(kNonceSize)) return {"", Error("sealed text too short")};
  if (raw.size() < static_cast<size_t>(kNonceSize + kTagSize))
    return {"", Error("message authentication failed")};
  const size_t bodyLen = raw.size() - kNonceSize - kTagSize;
  std::string plain(bodyLen, '\0');
  unsigned char* nonce = Bytes(raw);
  unsigned char* body = nonce + kNonceSize;
  unsigned char* tag = body + bodyLen;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0, fin = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(key), nonce) != 1 ||
      (bodyLen > 0 && EVP_DecryptUpdate(ctx.get(), Bytes(plain), &len, body, static_cast<int>(bodyLen)) != 1) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1)
    return {"", Error("AES-GCM opening failed")};
  if (EVP_DecryptFinal_ex(ctx.get(), Bytes(plain) + len, &fin) != 1)
    return {"", Error("message authentication failed")};
  return {plain, Error()};
}

}  // namespace toolkit
