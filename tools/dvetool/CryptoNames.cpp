// The names of the engine's database ciphers and modes as the subcommands
// take and print them.
#include <string>

#include "engine/foundation/DVECrypUtil.h"
#include "engine/foundation/DVECryptoParams.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/Dvetool.h"

namespace dvetool {
namespace {

// Read in both directions: CryptoInfoFromNames goes from name to value, CryptoAlgorithmName from
// value to name. An algorithm without an entry is refused as an argument and printed as a number.
const Named<dve::TDVECryptoAlgorithm> kAlgorithms[] = {
    {"craNone", dve::craNone},
    {"craRijndael_128", dve::craRijndael_128},
    {"craRijndael_256", dve::craRijndael_256},
    {"craBlowfish", dve::craBlowfish},
    {"craTwofish_128", dve::craTwofish_128},
    {"craTwofish_256", dve::craTwofish_256},
    {"craSquare", dve::craSquare},
    {"craDES_Single_8", dve::craDES_Single_8},
    {"craDES_Double_8", dve::craDES_Double_8},
    {"craDES_Double_16", dve::craDES_Double_16},
    {"craDES_Triple_8", dve::craDES_Triple_8},
    {"craDES_Triple_16", dve::craDES_Triple_16},
    {"craDES_Triple_24", dve::craDES_Triple_24},
};

// Also read both ways, by CryptoInfoFromNames and CryptoModeName.
const Named<dve::TDVECryptoMode> kModes[] = {
    {"acmCTS", dve::acmCTS},   {"acmCBC", dve::acmCBC},   {"acmCFB", dve::acmCFB},
    {"acmOFB", dve::acmOFB},   {"acmCFS", dve::acmCFS},   {"acmECB", dve::acmECB},
    {"acmCFB8", dve::acmCFB8}, {"acmOFB8", dve::acmOFB8}, {"acmCFS8", dve::acmCFS8},
};

}  // namespace

dve::TDVECryptoInfo CryptoInfoFromNames(const std::string& algorithmName, const std::string& modeName,
                                        const std::string& password) {
  const dve::TDVECryptoAlgorithm algorithm = Lookup(kAlgorithms, algorithmName, "algorithm");
  // craNone stays in the table so that info can print it for an unencrypted database, but as an
  // argument it is refused.
  if (algorithm == dve::craNone) throw UsageError("craNone does not encrypt");
  const dve::TDVECryptoMode mode = Lookup(kModes, modeName, "mode");
  if (password.empty()) throw UsageError("PASSWORD must not be empty");
  // The password goes from UTF-8 through UTF-16 to Windows-1252. Both steps are strict and yield
  // no value on failure, so a character that does not fit is reported, not replaced by another.
  const auto wide = platform::Utf8ToUtf16Strict(password);
  if (!wide) throw UsageError("PASSWORD is not UTF-8");
  auto ansi = platform::WideToAnsiStrict(*wide);
  if (!ansi) throw UsageError("PASSWORD has a character outside Windows-1252");
  dve::TDVECryptoParamsEditor params;
  params.SetCryptoAlgorithm(algorithm);
  params.SetCryptoMode(mode);
  params.SetPassword(*ansi);
  // Wiped only after the editor has been given the password; wiping earlier would set a password
  // of overwritten bytes.
  dve::WipeString(*ansi);
  return params.GetCryptoParams();
}

// Takes the raw byte, not the enumeration, so that a value outside the table can still be shown:
// it comes back as its decimal number.
std::string CryptoAlgorithmName(uint8_t algorithm) {
  for (const auto& a : kAlgorithms)
    if (a.value == algorithm) return a.name;
  return std::to_string(algorithm);
}

// Falls back to the decimal number in the same way as CryptoAlgorithmName.
std::string CryptoModeName(uint8_t mode) {
  for (const auto& m : kModes)
    if (m.value == mode) return m.name;
  return std::to_string(mode);
}

}  // namespace dvetool
