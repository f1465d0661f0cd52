#include "container/CFSKeys.h"

#include <exception>

#include "container/CFSCipher.h"
#include "container/CFSPassword.h"

namespace cfs {

bool CFSCodePageBuffer(uint8_t* data, int32_t size, const std::string& key, bool encode) {
  try {
    auto cipher = TCipher_Rijndael::Create(key);
    if (encode) {
      cipher->EncodeBuffer(data, data, size);
    } else {
      cipher->DecodeBuffer(data, data, size);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void CFSMakePasswordHeader(TPasswordHeaderBytes& header, const std::string& password, const std::string& question,
                           const std::string& answer) {
  MakePasswordHeader(header, password, question, answer);
}

bool CFSCheckPassword(const TPasswordHeaderBytes& header, const std::string& password, std::string& key) {
  crypto::SecretBytes secret;
  const bool ok = CheckPassword(header, password, secret);
  if (!password.empty()) key.assign(secret.view());
  return ok;
}

bool CFSRecoverPassword(const TPasswordHeaderBytes& header, const std::string& answer, std::string& password) {
  crypto::SecretBytes secret;
  const bool ok = RecoverPassword(header, answer, secret);
  if (!answer.empty()) password.assign(secret.view());
  return ok;
}

std::string CFSReadQuestion(const TPasswordHeaderBytes& header) {
  return ReadQuestion(header);
}

}  // namespace cfs
