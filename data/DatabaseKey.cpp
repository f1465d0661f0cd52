/*
 * Copies the fixed cipher settings, the vector and the caller's key onto an editor; the loops and
 * the whole-array calls take their lengths from the same constants, so both cover 32 vector bytes
 * and 47 key bytes.
 */
#include "data/DatabaseKey.h"

#include "engine/foundation/DVECryptoParams.h"

namespace dovra {

void PutDatabaseCryptoParams(dve::TDVECryptoParamsEditor& params, const TDatabaseKey& key) {
  params.SetKeySize(static_cast<int32_t>(kDatabaseKeySize));
  params.SetCryptoAlgorithm(kDatabaseCryptoAlgorithm);
  params.SetCryptoMode(kDatabaseCryptoMode);
  for (size_t i = 0; i < kDatabaseInitVectorSize; ++i)
    params.SetInitVectorValue(static_cast<int32_t>(i), kDatabaseInitVector[i]);
  params.SetInitVector(kDatabaseInitVector.data(), static_cast<uint16_t>(kDatabaseInitVectorSize));
  for (size_t i = 0; i < kDatabaseKeySize; ++i) params.SetKeyValue(static_cast<int32_t>(i), key[i]);
  params.SetKey(key.data(), static_cast<int32_t>(kDatabaseKeySize));
}

}  // namespace dovra
